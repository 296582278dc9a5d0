// The DP guillotine packer, the simplex solver and column generation over stock sheet kinds.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "json/result.hpp"
#include "json/writer.hpp"
#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/stock.hpp"
#include "packer/dp_guillotine/column_generation.hpp"
#include "packer/dp_guillotine/dp_sheet_packer.hpp"
#include "registry.hpp"
#include "lp/simplex.hpp"

using namespace korva;

namespace dp_probe {

// The JSON forms of the programme's column and solution; the solver itself knows no JSON.
struct LpColumnInput {
    // Both coefficient lists are marked as defaulted in the field table, while cost is not, in
    // spite of its initial value here.
    std::vector<double> demand_coefs;
    std::vector<double> cap_coefs;
    double cost = 0.0;

    static constexpr std::string_view json_name = "LpColumn";
    static constexpr auto json_fields() {
        using S = LpColumnInput;
        return std::tuple{
            json::field("demand_coefs", &S::demand_coefs, json::defaulted),
            json::field("cap_coefs", &S::cap_coefs, json::defaulted),
            json::field("cost", &S::cost),
        };
    }
    KORVA_JSON_RECORD(LpColumnInput)
};
KORVA_JSON_RECORD_DEFINE(LpColumnInput)

struct LpSolutionOutput {
    // solve_simplex fills this struct by position, and the first three members have the same type.
    // Reordering them would still compile but would put the values under the wrong keys.
    std::vector<double> values;
    std::vector<double> demand_duals;
    std::vector<double> cap_duals;
    double objective = 0.0;
    bool feasible = true;

    static constexpr std::string_view json_name = "LpSolution";
    static constexpr auto json_fields() {
        using S = LpSolutionOutput;
        return std::tuple{
            json::field("values", &S::values),       json::field("demand_duals", &S::demand_duals),
            json::field("cap_duals", &S::cap_duals), json::field("objective", &S::objective),
            json::field("feasible", &S::feasible),
        };
    }
    KORVA_JSON_RECORD(LpSolutionOutput)
};
KORVA_JSON_RECORD_DEFINE(LpSolutionOutput)

}  // namespace dp_probe

using dp_probe::LpColumnInput;
using dp_probe::LpSolutionOutput;

namespace {

// The target's present value is handed over as the fallback, so a key that is absent keeps the
// default already in the target. On failure the target is left unchanged and the error is passed
// on.
template <class T>
Result<void> read_into(const json::Value& in, std::string_view key, T& target) {
    auto r = probe::input_or<T>(in, key, target);
    if (!r) return json::failure(r.error());
    target = std::move(*r);
    return {};
}

// {"template":…,"piece_counts":[…],"panel_counts":{id:n,…},"used_area":n,"score":x}, or null.
std::string dp_packed_text(const std::optional<packer::DpPackedSheet>& packed) {
    // No packed sheet is a valid answer, written as null, and not a failure of the call.
    if (!packed) return "null";
    std::string out = "{\"template\":";
    out += json::to_json_text(packed->cutting_template);
    out += ",\"piece_counts\":";
    out += json::to_json_text(packed->piece_counts);
    out += ",\"panel_counts\":{";
    bool first = true;
    // The object is written by hand because its keys are panel ids, known only at run time. The
    // comma goes before each entry but the first, so an empty map gives {}.
    for (const auto& [id, count] : packed->panel_counts) {
        if (!first) out.push_back(',');
        first = false;
        json::write_string(out, id);
        out.push_back(':');
        json::write_u64(out, count);
    }
    out += "},\"used_area\":";
    json::write_u64(out, packed->used_area);
    out += ",\"score\":";
    json::write_f64(out, packed->score);
    out.push_back('}');
    return out;
}

}  // namespace

// Demands and columns must be given, caps may be left out and then count as an empty list. An
// infeasible programme is no error here: it is answered through the feasible field.
KORVA_PROBE_CALL(solve_simplex, [](const json::Value& in) -> Result<std::string> {
    auto demands = probe::input<std::vector<double>>(in, "demands");
    if (!demands) return json::failure(demands.error());
    auto caps = probe::input_or<std::vector<double>>(in, "caps", {});
    if (!caps) return json::failure(caps.error());
    auto columns = probe::input<std::vector<LpColumnInput>>(in, "columns");
    if (!columns) return json::failure(columns.error());
    std::vector<simplex::LpColumn> lp_columns;
    // The coefficient lists are moved out of the parsed columns, which must not be read after this
    // loop.
    for (auto& c : *columns) {
        lp_columns.push_back({std::move(c.demand_coefs), std::move(c.cap_coefs), c.cost});
    }
    auto s = simplex::solve_simplex(*demands, *caps, lp_columns);
    return probe::write(LpSolutionOutput{std::move(s.values), std::move(s.demand_duals),
                                         std::move(s.cap_duals), s.objective, s.feasible});
});

// Only width, height and pieces are required. The remaining sheet settings fall back to the
// defaults of DpSheet and its frame, and values to an empty list.
KORVA_PROBE_CALL(pack_sheet_dp, [](const json::Value& in) -> Result<std::string> {
    packer::dp_guillotine::DpSheet sheet;
    // A reference into the sheet, so what is read into the frame below reaches the packer with it.
    model::SheetFrame& frame = sheet.frame;
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    frame.width = *width;
    frame.height = *height;
    // The braced list is evaluated in full, from left to right, before the loop starts. All eight
    // keys are therefore read even when an early one fails, and the error returned is the first in
    // list order. A new setting only needs another entry here.
    for (auto r : {read_into(in, "edge_trim", frame.edge_trim), read_into(in, "kerf", frame.kerf),
                   read_into(in, "min_usable_offcut", frame.min_usable_offcut),
                   read_into(in, "has_grain", frame.grained),
                   read_into(in, "source_sheet_id", frame.sheet_id),
                   read_into(in, "is_offcut", frame.is_offcut),
                   read_into(in, "sheet_cost", frame.cost),
                   read_into(in, "cut_penalty", sheet.cut_penalty)}) {
        if (!r) return json::failure(r.error());
    }
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    auto values = probe::input_or<std::vector<double>>(in, "values", {});
    if (!values) return json::failure(values.error());
    // Writes its own text instead of going through probe::write, because the result may be absent
    // and carries a map keyed by panel id.
    return dp_packed_text(packer::dp_guillotine::pack_sheet_dp(sheet, *pieces, *values));
});

// Sheets and pieces are required, and both weights are 0 when left out. Inputs are read one at a
// time, so the first bad one ends the call before the solver runs.
KORVA_PROBE_CALL(solve_with_column_generation, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    auto cut_weight = probe::input_or<double>(in, "cut_weight", 0.0);
    if (!cut_weight) return json::failure(cut_weight.error());
    auto uncut_weight = probe::input_or<double>(in, "uncut_weight", 0.0);
    if (!uncut_weight) return json::failure(uncut_weight.error());
    auto plan = packer::dp_guillotine::solve_with_column_generation(*sheets, *pieces, *cut_weight,
                                                                    *uncut_weight);
    // The solver's error is an object of its own, not a string as in the input errors above, so
    // its message is taken out for the reply.
    if (!plan) return json::failure(plan.error().message());
    return probe::write(*plan);
});
