/*
 * Writes a run's inputs as readable text: settings, weights, stock, offcuts and one line per area.
 * Each area line ends in a verdict, found by really asking the panelizer to cover the area with
 * the listed stock, so the text also tells which area cannot be laid. The active sheets feed both
 * the stock lines and the verdicts; sheets built from offcuts take their place in the verdicts
 * when no sheet is active. An area that fails is reported in its own line and the description goes
 * on.
 */
#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/run_text.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/cover_area.hpp"
#include "solver/engine.hpp"

namespace korva::solver {

namespace {

std::string bool_text(bool b) { return b ? "true" : "false"; }

// The description's own stock list: every sheet not switched off, duplicates kept.
std::vector<StockSheet> described_sheets(const StockSheet& sheet, const OptimizationConfig& config) {
    // The main sheet comes first and the extra sheets follow in config order, each with its
    // effective trim already worked out. An unset maximum compares unequal to 0, so only a sheet
    // limited to exactly 0 is left out.
    std::vector<StockSheet> out;
    auto take = [&](const StockSheet& s) {
        if (s.max_quantity != Mm{0}) out.push_back(model::effective_stock_sheet(s, config.apply_edge_trim));
    };
    take(sheet);
    for (const StockSheet& extra : config.extra_sheets) take(extra);
    return out;
}

std::string usable_text(const StockSheet& s) {
    // The trim is checked first because the subtraction below needs a width and height larger than
    // both trims together. A 1250x2500 sheet with a trim of 10 gives 1230x2480.
    if (!model::trim_is_valid(s.width, s.height, s.edge_trim)) {
        return "INVALID:" + model::invalid_stock_sheet_error(s).message();
    }
    return fmt::format("{}x{}", s.width - 2 * s.edge_trim, s.height - 2 * s.edge_trim);
}

// Used for the area verdicts only when no sheet is active: one sheet per distinct offcut.
std::vector<StockSheet> offcut_sheets(const StockSheet& sheet, const OptimizationConfig& config) {
    const StockSheet main = model::effective_stock_sheet(sheet, config.apply_edge_trim);
    const bool main_grained = main.grain_direction != GrainDirection::NONE;
    std::vector<StockSheet> out;
    std::vector<std::tuple<Mm, Mm, bool>> seen;
    for (const OffcutSheet& o : config.available_offcuts) {
        if (o.quantity == 0 || o.width == 0 || o.height == 0) continue;
        const bool grained = main_grained || o.has_grain;
        // Quantity is not part of the key and is not copied to the sheet: the verdict asks whether
        // a size works at all, not how many there are. 600x400 and 400x600 stay two entries, and
        // the first appearance sets the order.
        const std::tuple<Mm, Mm, bool> key{o.width, o.height, grained};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        StockSheet s;
        s.id = fmt::format("diag-offcut-{}x{}", o.width, o.height);
        s.width = o.width;
        s.height = o.height;
        s.kerf = main.kerf;
        // An offcut gets no trim of its own, so its full width and height count as usable, while
        // kerf and smallest usable offcut come from the main sheet.
        s.edge_trim = 0;
        s.has_grain = grained;
        s.cost = 0.0;
        s.min_usable_offcut = main.min_usable_offcut;
        s.grain_direction = GrainDirection::AUTO;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

std::string describe_run(const StockSheet& sheet, std::span<const TargetArea> areas,
                         const OptimizationConfig& config) {
    std::string out;
    fmt::format_to(std::back_inserter(out),
                   "engine={} | mode={} | usage_order={} | course_align={} | apply_trim={} | "
                   "allow_notched={} | max_time_ms={} | seed={}\n",
                   kEngineVersionLabel, model::enum_text(config.cutting_mode),
                   model::enum_text(config.stock_usage_order), model::enum_text(config.course_alignment),
                   bool_text(config.apply_edge_trim), model::optional_text(config.allow_notched_panels),
                   config.max_time_ms, model::optional_text(config.seed));
    const ScoreWeights& w = config.weights;
    // The weights are printed as configured, with no quantity scaling applied here. One decimal is
    // kept, so 0.01 and 0.04 both read 0.0.
    fmt::format_to(std::back_inserter(out),
                   "weights: sheet={:.1f}, waste={:.1f}, uniq_panel={:.1f}, uniq_tpl={:.1f}, "
                   "cuts={:.1f}, uncut_bonus={:.1f}\n",
                   w.sheet_count, w.waste_ratio, w.unique_panel_count, w.unique_template_count,
                   w.cut_count, w.uncut_sheet_bonus);

    const std::vector<StockSheet> active = described_sheets(sheet, config);
    fmt::format_to(std::back_inserter(out), "active_sheets ({}):\n", active.size());
    for (const StockSheet& s : active) {
        fmt::format_to(std::back_inserter(out),
                       "  - {} | raw={}x{} | eff_trim={} | usable={} | kerf={} | grain={} | qty={}\n",
                       s.id, s.width, s.height, s.edge_trim, usable_text(s), s.kerf,
                       model::enum_text(s.grain_direction), model::optional_text(s.max_quantity));
    }

    // Summed in 64 bits over the records as given, including those that offcut_sheets would skip
    // for a zero width or height.
    std::uint64_t pieces = 0;
    for (const OffcutSheet& o : config.available_offcuts) pieces += o.quantity;
    fmt::format_to(std::back_inserter(out), "available_offcuts: {} unique ({} total pcs)\n",
                   config.available_offcuts.size(), pieces);
    const std::vector<StockSheet> cover_sheets = active.empty() ? offcut_sheets(sheet, config) : active;

    fmt::format_to(std::back_inserter(out), "areas ({}):\n", areas.size());
    for (const TargetArea& area : areas) {
        const Mm effective_min =
            model::effective_min_piece_width(area, active, config.available_offcuts);
        // Stays in place when there is neither an active sheet nor a usable offcut.
        std::string verdict = "NO_SHEETS";
        if (!cover_sheets.empty()) {
            // This is a full covering computation for each area, so describing many areas costs
            // real time. Success reports the number of options found, failure the panelizer's own
            // message.
            auto options = panelizer::cover_area_with_sheets(cover_sheets, area, config.cutting_mode,
                                                             config.allow_notched_panels,
                                                             config.course_alignment);
            verdict = options ? fmt::format("OK: {} aday plan", options->size())
                              : fmt::format("HATA: {}", options.error().message());
        }
        fmt::format_to(std::back_inserter(out),
                       "  - {} ('{}') | {}x{} x{} | min_piece: {}->{} mm | dir={} | joist={} ({}) | "
                       "l_shape={} | voids={} | {}\n",
                       area.id, area.name, area.width, area.height, area.quantity,
                       area.min_piece_width, effective_min, model::enum_text(area.lay_direction),
                       model::optional_text(area.joist_spacing), model::enum_text(area.joist_axis),
                       bool_text(area.allow_l_shapes), area.voids.size(), verdict);
    }
    return out;
}

}  // namespace korva::solver
