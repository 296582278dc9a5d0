// The engine's list steps: Code 128 values, sheet usage and report rows, the search's generator,
// sheet orientation codes, usable sheet areas and offcut normalisation.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/labels/code128_values.hpp"
#include "export/report/report_rows.hpp"
#include "json/result.hpp"
#include "model/assembly.hpp"
#include "model/layout.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "registry.hpp"
#include "solver/random.hpp"
#include "solver/search_lists.hpp"
#include "verify/list_ops.hpp"

using namespace korva;

namespace {

// Draws a probe call may ask for at once.
constexpr std::uint64_t kMaxDraws = 100000;
// Used when `count` is left out of the input.
constexpr std::uint64_t kDefaultDraws = 8;

// The sheet usage of a template list: one entry per (source sheet id, sheet width, sheet height)
// of the templates not cut from offcuts, counting their repeats; the unit cost is the first such
// template's `sheet_cost`.
solver::SheetUsageMap usage_of_templates(const std::vector<CuttingTemplate>& templates) {
    solver::SheetUsageMap usage;
    for (const CuttingTemplate& t : templates) {
        // Skipped before the key is built, so a list made up of offcut templates alone gives an
        // empty map.
        if (t.is_offcut) continue;
        // Templates without a source sheet id share one fallback id but are still kept apart by
        // width and height.
        solver::SheetUsageKey key{t.source_sheet_id.value_or(""), t.sheet_width, t.sheet_height};
        // try_emplace leaves an existing entry alone, which is what keeps the first cost. The
        // tally starts at 0 because the line below adds the repeats for new and existing entries
        // alike: repeats 3 and 2 with costs 40 and 45 end as count 5, cost 40.
        auto [it, inserted] =
            usage.try_emplace(std::move(key), solver::SheetUsageTally{0, t.sheet_cost});
        it->second.count = sat_add(it->second.count, t.repeat_count);
    }
    return usage;
}

// A given `state` wins and `seed` is then not read, even if both are present. With neither, the
// read of `seed` decides the outcome.
Result<solver::Xoshiro256pp> generator_from(const json::Value& in) {
    if (in.find("state") != nullptr) {
        auto state = probe::input<std::vector<std::uint64_t>>(in, "state");
        if (!state) return json::failure(state.error());
        // Xoshiro256++ has 256 bits of state, which makes four 64-bit words. The check also guards
        // the four index accesses below.
        if (state->size() != 4) return json::failure("input `state`: expected 4 words");
        return solver::Xoshiro256pp::from_state(
            {(*state)[0], (*state)[1], (*state)[2], (*state)[3]});
    }
    auto seed = probe::input<std::uint64_t>(in, "seed");
    if (!seed) return json::failure(seed.error());
    return solver::Xoshiro256pp::from_seed(*seed);
}

std::string words_text(const solver::Xoshiro256pp::State& s) {
    return json::to_json_text(std::vector<std::uint64_t>(s.begin(), s.end()));
}

// Runs the solver's or the verifier's normalisation on identically parsed input, so the two
// results can be compared for the same offcuts and code.
Result<std::string> normalize_with(const json::Value& in, bool verifier) {
    auto offcuts = probe::input<std::vector<OffcutSheet>>(in, "offcuts");
    if (!offcuts) return json::failure(offcuts.error());
    auto code = probe::input<std::uint32_t>(in, "sheet_code");
    if (!code) return json::failure(code.error());
    // Must precede the narrowing cast: 256 would otherwise turn into 0 and pass as a valid code.
    if (*code > 2) return json::failure("input `sheet_code`: expected 0, 1 or 2");
    const model::ResolvedGrain c = model::grain_of_code(static_cast<std::uint8_t>(*code));
    return probe::write(verifier ? verify::normalize_offcuts(*offcuts, c)
                                 : solver::normalize_offcuts(*offcuts, c));
}

}  // namespace

KORVA_PROBE_CALL(code128_values, [](const json::Value& in) -> Result<std::string> {
    auto text = probe::input<std::string>(in, "text");
    if (!text) return json::failure(text.error());
    const auto values = labels::code128_values(*text);
    return probe::write(std::vector<std::uint32_t>(values.begin(), values.end()));
});

// Goes through two stages, from templates to usage summaries and from summaries to report rows,
// and returns both, so a wrong row can be traced to its stage. report_rows runs the second stage
// alone.
KORVA_PROBE_CALL(sheet_usage_rows, [](const json::Value& in) -> Result<std::string> {
    auto templates = probe::input<std::vector<CuttingTemplate>>(in, "templates");
    if (!templates) return json::failure(templates.error());
    const auto usage = solver::collect_sheet_usage(usage_of_templates(*templates));
    return fmt::format(R"({{"sheet_usage":{},"rows":{}}})", probe::write(usage),
                       probe::write(report::collect_rows(usage)));
});

KORVA_PROBE_CALL(report_rows, [](const json::Value& in) -> Result<std::string> {
    auto usage = probe::input<std::vector<SheetUsageSummary>>(in, "sheet_usage");
    if (!usage) return json::failure(usage.error());
    return probe::write(report::collect_rows(*usage));
});

KORVA_PROBE_CALL(random_draws, [](const json::Value& in) -> Result<std::string> {
    auto generator = generator_from(in);
    if (!generator) return json::failure(generator.error());
    auto count = probe::input_or<std::uint64_t>(in, "count", kDefaultDraws);
    if (!count) return json::failure(count.error());
    // Checked before drawing because the draws are collected in memory. Exactly 100000 is still
    // accepted.
    if (*count > kMaxDraws) {
        return json::failure(fmt::format("input `count`: at most {} draws", kMaxDraws));
    }
    auto draw = probe::input_or<std::string>(in, "draw", "next");
    if (!draw) return json::failure(draw.error());
    // Matters to `index_below` only; the other draws ignore it.
    auto n = probe::input_or<std::uint64_t>(in, "n", 0);
    if (!n) return json::failure(n.error());

    solver::Xoshiro256pp& g = *generator;
    // Taken before the first draw, because drawing advances the generator. The answer thus shows
    // the state the values started from, and those words can be passed back as `state`.
    const std::string state = words_text(g.state());
    std::string values;
    if (*draw == "next" || *draw == "index_below") {
        // The loop dereferences the result of index_below without testing it, so a bound of 0 has
        // to be turned away first. This applies even when `count` is 0.
        if (*draw == "index_below" && *n == 0)
            return json::failure("input `n`: must be at least 1");
        std::vector<std::uint64_t> out;
        for (std::uint64_t i = 0; i < *count; ++i) {
            // The conditional evaluates one branch, so each pass makes a single draw.
            out.push_back(*draw == "next" ? g.next() : *g.index_below(*n));
        }
        values = probe::write(out);
    } else if (*draw == "coin") {
        std::vector<bool> out;
        for (std::uint64_t i = 0; i < *count; ++i) out.push_back(g.coin());
        // The booleans are joined by hand: two draws may give [true,false], and a count of 0 gives
        // [].
        values = "[";
        for (std::size_t i = 0; i < out.size(); ++i)
            values += (i > 0 ? "," : "") + std::string(out[i] ? "true" : "false");
        values += "]";
    } else if (*draw == "unit_float") {
        std::vector<double> out;
        for (std::uint64_t i = 0; i < *count; ++i) out.push_back(g.unit_float());
        values = probe::write(out);
    } else {
        // Names are compared exactly, so `Next` ends up here too. The generator, `count` and `n`
        // have been read by now, so their errors are reported first.
        return json::failure(fmt::format(
            "input `draw`: unknown draw `{}`, expected one of `next`, `coin`, `index_below`, "
            "`unit_float`",
            *draw));
    }
    return fmt::format(R"({{"state":{},"values":{}}})", state, values);
});

KORVA_PROBE_CALL(sheet_orientation_code, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    // The answer is the enum's numeric value as a bare number, not its name.
    return std::to_string(std::to_underlying(model::resolved_grain(*sheet)));
});

KORVA_PROBE_CALL(usable_sheet_areas, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    std::string out = "[";
    // Puts a comma before each entry but the first, so no trailing comma can appear and an empty
    // list stays [].
    bool first = true;
    for (const auto& a : verify::collect_usable_sheet_areas(*sheets)) {
        out += fmt::format(R"({}{{"width":{},"height":{},"orientation":{}}})", first ? "" : ",",
                           a.width, a.height, std::to_underlying(a.orientation));
        first = false;
    }
    return out + "]";
});

KORVA_PROBE_CALL(solver_normalize_offcuts,
                 [](const json::Value& in) -> Result<std::string> { return normalize_with(in, false); });

KORVA_PROBE_CALL(verify_normalize_offcuts,
                 [](const json::Value& in) -> Result<std::string> { return normalize_with(in, true); });

KORVA_PROBE_CALL(panel_values, [](const json::Value& in) -> Result<std::string> {
    auto panels = probe::input<std::vector<PanelSpec>>(in, "panels");
    if (!panels) return json::failure(panels.error());
    // May be left out, in which case the solver gets an empty list of values.
    auto values = probe::input_or<std::vector<double>>(in, "values", {});
    if (!values) return json::failure(values.error());
    std::string out = "[";
    bool first = true;
    for (const auto& v : solver::collect_panel_values(*panels, *values)) {
        // The output key `density` carries the field `weight`. It goes through the JSON writer,
        // while width and height are formatted directly.
        out += fmt::format(R"({}{{"density":{},"width":{},"height":{}}})", first ? "" : ",",
                           json::to_json_text(v.weight), v.width, v.height);
        first = false;
    }
    return out + "]";
});
