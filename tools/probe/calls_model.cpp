// The engine's shared rules: request validation, sheet and fit rules, the cut tally and the
// geometry of pieces with cut-outs.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/geometry.hpp"
#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/stock.hpp"
#include "model/validation.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

// The command whose argument entries validate_request reads its inputs through.
constexpr std::string_view kOptimizationCommand = "run_optimization";

// Separates two outcomes: an engine error becomes a failure carrying its message, while a plain
// `false` is a successful answer. Callers must not treat `false` as an error.
Result<std::string> engine_output(const EngineResult<bool>& r) {
    if (!r) return json::failure(r.error().message());
    return std::string(*r ? "true" : "false");
}

// Writes each point as an [x,y] pair in the order given, for example [[0,0],[600,0]]. No points
// give [].
std::string outline_text(const std::vector<model::OutlinePoint>& points) {
    std::string out = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        out += fmt::format("{}[{},{}]", i ? "," : "", points[i].x, points[i].y);
    }
    return out + "]";
}

// A piece as the geometry call needs it: its position, its size and its cut-outs. The four numbers
// share one type, so the compiler won't notice if two are swapped.
struct PieceInput {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    std::vector<VoidRect> cutouts;
};

// Width and height have no fallback. Cut-outs fall back to an empty list and the position to (0,
// 0), so a plain rectangle needs just its two sizes.
Result<PieceInput> piece_input(const json::Value& in) {
    PieceInput p;
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    auto cutouts = probe::input_or<std::vector<VoidRect>>(in, "cutouts", {});
    if (!cutouts) return json::failure(cutouts.error());
    auto x = probe::input_or<Mm>(in, "x", 0);
    if (!x) return json::failure(x.error());
    auto y = probe::input_or<Mm>(in, "y", 0);
    if (!y) return json::failure(y.error());
    // The values follow the order of the struct's fields, not the order they were read in above.
    // Reordering the fields means changing this line as well.
    return PieceInput{*x, *y, *width, *height, std::move(*cutouts)};
}

}  // namespace

KORVA_PROBE_CALL(validate_request, [](const json::Value& in) -> Result<std::string> {
    // Reads through the deserialiser with the command's name instead of probe::input, so the
    // inputs are handled as that command's arguments. Sheet, areas and config are read in turn,
    // and the first that can't be read ends the call before any rule is checked.
    auto sheet = json::deserialize_value<StockSheet>(kOptimizationCommand, "sheet", in);
    if (!sheet) return json::failure(sheet.error());
    auto areas = json::deserialize_value<std::vector<TargetArea>>(kOptimizationCommand, "areas", in);
    if (!areas) return json::failure(areas.error());
    auto config = json::deserialize_value<OptimizationConfig>(kOptimizationCommand, "config", in);
    if (!config) return json::failure(config.error());
    // Input that parses but breaks a rule fails here with the engine's message. Success carries no
    // data, so the answer is the bare word ok.
    auto valid = model::validate_request(*sheet, *areas, *config);
    if (!valid) return json::failure(valid.error().message());
    return std::string("ok");
});

KORVA_PROBE_CALL(effective_stock_sheet, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    // Trimming applies unless the caller turns it off. Passing `false` still goes through
    // effective_stock_sheet, so that branch of the rule can be tried too.
    auto apply = probe::input_or<bool>(in, "apply_edge_trim", true);
    if (!apply) return json::failure(apply.error());
    return probe::write(model::effective_stock_sheet(*sheet, *apply));
});

KORVA_PROBE_CALL(effective_min_piece_width, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    // Sheets and offcuts may both be left out. The rule is then called with empty lists, not
    // skipped.
    auto sheets = probe::input_or<std::vector<StockSheet>>(in, "sheets", {});
    if (!sheets) return json::failure(sheets.error());
    auto offcuts = probe::input_or<std::vector<OffcutSheet>>(in, "offcuts", {});
    if (!offcuts) return json::failure(offcuts.error());
    return fmt::format("{}", model::effective_min_piece_width(*area, *sheets, *offcuts));
});

KORVA_PROBE_CALL(piece_fits_sheet, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    // The presence of the key picks the rule, not its value. Without `wanted_axis` the plain fit
    // rule runs; once the key is there, the call either fails to read it or uses the oriented
    // rule, and it doesn't fall back to the plain one.
    if (in.find("wanted_axis") == nullptr) {
        return engine_output(model::piece_fits_sheet(*sheet, *width, *height));
    }
    // Read as an optional because the oriented rule takes the axis as one.
    auto axis = probe::input<std::optional<CutAxis>>(in, "wanted_axis");
    if (!axis) return json::failure(axis.error());
    return engine_output(model::piece_fits_sheet_oriented(*sheet, *width, *height, *axis));
});

KORVA_PROBE_CALL(is_narrow_sheet, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    // This rule returns a plain value with no error case, so it needs no engine_output.
    return std::string(model::is_narrow_sheet(*sheet) ? "true" : "false");
});

KORVA_PROBE_CALL(piece_geometry, [](const json::Value& in) -> Result<std::string> {
    auto piece = piece_input(in);
    if (!piece) return json::failure(piece.error());
    // The rectangles and the net area are worked out from size and cut-outs alone. The position is
    // passed to drawing_layout only, so changing `x` or `y` can affect the outline but not the
    // other two results.
    const auto rects = model::piece_geometry(piece->width, piece->height, piece->cutouts);
    const auto outline =
        model::drawing_layout(piece->x, piece->y, piece->width, piece->height, piece->cutouts);
    return fmt::format("{{\"rects\":{},\"net_area\":{},\"outline\":{}}}", probe::rects_text(rects),
                       model::net_area(piece->width, piece->height, piece->cutouts),
                       outline_text(outline));
});

KORVA_PROBE_CALL(piece_net_area, [](const json::Value& in) -> Result<std::string> {
    auto panel = probe::input<PanelSpec>(in, "panel");
    if (!panel) return json::failure(panel.error());
    return fmt::format("{}", model::piece_net_area(*panel));
});

// The input keys `cut_count` and `cut_length_mm` match the output keys, so the answer for one tree
// can be fed in as the starting totals for the next. Left out, both start at 0.
KORVA_PROBE_CALL(tally_tree_cuts, [](const json::Value& in) -> Result<std::string> {
    auto tree = probe::input<GuillotineNode>(in, "tree");
    if (!tree) return json::failure(tree.error());
    auto count = probe::input_or<Count>(in, "cut_count", 0);
    if (!count) return json::failure(count.error());
    auto length = probe::input_or<std::uint64_t>(in, "cut_length_mm", 0);
    if (!length) return json::failure(length.error());
    // tally_tree_cuts updates its last two arguments in place, so it gets named variables that
    // hold the starting totals and afterwards the results.
    Count c = *count;
    std::uint64_t l = *length;
    model::tally_tree_cuts(*tree, c, l);
    return fmt::format("{{\"cut_count\":{},\"cut_length_mm\":{}}}", c, l);
});

// Unlike tally_tree_cuts, this takes no starting totals and returns its figures as a value. It
// also needs the sheet's width and height, while the trim falls back to 0 and the offcut flag to
// false.
KORVA_PROBE_CALL(tree_cut_stats, [](const json::Value& in) -> Result<std::string> {
    auto tree = probe::input<GuillotineNode>(in, "tree");
    if (!tree) return json::failure(tree.error());
    auto trim = probe::input_or<Mm>(in, "edge_trim", 0);
    if (!trim) return json::failure(trim.error());
    auto width = probe::input<Mm>(in, "sheet_width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "sheet_height");
    if (!height) return json::failure(height.error());
    auto offcut = probe::input_or<bool>(in, "is_offcut", false);
    if (!offcut) return json::failure(offcut.error());
    const auto stats = model::tree_cut_stats(*tree, *trim, *width, *height, *offcut);
    return fmt::format("{{\"cut_count\":{},\"cut_length_mm\":{}}}", stats.count, stats.length_mm);
});

KORVA_PROBE_CALL(tree_kerf_area, [](const json::Value& in) -> Result<std::string> {
    auto tree = probe::input<GuillotineNode>(in, "tree");
    if (!tree) return json::failure(tree.error());
    // The answer is a bare number, as in the other single-value calls here, not an object with a
    // key.
    return fmt::format("{}", model::tree_kerf_area(*tree));
});

KORVA_PROBE_CALL(template_cut_waste_area, [](const json::Value& in) -> Result<std::string> {
    auto tpl = probe::input<CuttingTemplate>(in, "template");
    if (!tpl) return json::failure(tpl.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    // Needs the sheet as well as the template, and both are read before the rule runs. A missing
    // sheet is reported as an input error instead of being replaced by a default.
    return fmt::format("{}", model::template_cut_waste_area(*tpl, *sheet));
});
