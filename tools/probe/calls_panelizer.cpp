// The panelizer: subdivision trees and area options, panel ids, the tree helpers and the
// materialisation of a plan.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/cover_area.hpp"
#include "panelizer/lay_axis.hpp"
#include "panelizer/materialize.hpp"
#include "panelizer/panel_catalogue.hpp"
#include "panelizer/panelize_area.hpp"
#include "panelizer/subdivision.hpp"
#include "panelizer/subregions.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"
#include "registry.hpp"

using namespace korva;
using namespace korva::panelizer;

// Exposes the panelizer's functions as calls that take JSON inputs and answer with text. A call
// reads its inputs one by one, returns the first failure, and only then runs the panelizer. Calls
// share no state: a function that edits a tree or an id set in place works on what that call
// parsed itself. Errors raised by the engine become JSON failures that carry only the message, and
// the calls that plan an area take their settings from one helper so that their defaults agree.
KORVA_PROBE_TYPE(SubdivisionNode);
KORVA_PROBE_TYPE(AreaOption);
KORVA_PROBE_TYPE(NotchedPiece);
KORVA_PROBE_TYPE(PlacedTree);

namespace {

// Parts a probe call may ask split_evenly for.
constexpr Mm kMaxEvenParts = 100000;

// Keeps three outcomes apart: an engine error fails the call, while true and false are both
// successful answers.
Result<std::string> engine_bool(const EngineResult<bool>& r) {
    if (!r) return json::failure(r.error().message());
    return std::string(*r ? "true" : "false");
}

// Borrows panel_key for its cutout conversion alone. The zero width and height are placeholders,
// and only the cutouts of the key are used, so ids made from them rest on the same cutout form
// that a key holds.
std::vector<CutoutRect> cutout_rects(const std::vector<VoidRect>& cutouts) {
    return panel_key(0, 0, cutouts).cutouts;
}

// A named function and not a lambda because two call names are registered to it further down.
Result<std::string> materialize(const json::Value& in) {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto areas = probe::input<std::vector<TargetArea>>(in, "areas");
    if (!areas) return json::failure(areas.error());
    auto options = probe::input<std::vector<AreaOption>>(in, "options");
    if (!options) return json::failure(options.error());
    // Takes the options as given and does not check here that they belong to the areas or match
    // them in number; a refusal by the builder is passed on as a failure.
    auto plan = build_subdivision_tree(*sheets, *areas, *options);
    if (!plan) return json::failure(plan.error().message());
    // Both parts are already JSON text. In the raw format string a doubled brace prints as one, so
    // the outer object needs {{ and }}.
    return fmt::format(R"({{"panels":{},"assembly_maps":{}}})", probe::write(plan->panels),
                       probe::write(plan->assembly_maps));
}

// The run settings panelize_area and cover_area_with_sheets share.
struct RunSettings {
    CuttingMode cutting_mode = CuttingMode::GUILLOTINE;
    // Has three states: true, false, and unset when the caller gave no choice. Unset is handed to
    // the panelizer as it is, so it must not be folded into false.
    std::optional<bool> allow_notched_panels;
    CourseAlignmentMode course_alignment = CourseAlignmentMode::NONE;
};

// Fills the settings from optional inputs, so a call that names none of them runs in guillotine
// mode with no course alignment. A value that is present but unreadable fails the call instead of
// falling back.
Result<RunSettings> run_settings(const json::Value& in) {
    RunSettings settings;
    auto mode = probe::input_or<CuttingMode>(in, "cutting_mode", CuttingMode::GUILLOTINE);
    if (!mode) return json::failure(mode.error());
    settings.cutting_mode = *mode;
    auto notched = probe::input_or<std::optional<bool>>(in, "allow_notched_panels", std::nullopt);
    if (!notched) return json::failure(notched.error());
    // One dereference strips the result wrapper and leaves the optional itself, which is empty if
    // the key was absent.
    settings.allow_notched_panels = *notched;
    auto alignment =
        probe::input_or<CourseAlignmentMode>(in, "course_alignment", CourseAlignmentMode::NONE);
    if (!alignment) return json::failure(alignment.error());
    settings.course_alignment = *alignment;
    return settings;
}

// Used by the two calls that return area options, so an engine refusal looks the same from both.
Result<std::string> options_output(const EngineResult<std::vector<AreaOption>>& options) {
    if (!options) return json::failure(options.error().message());
    return probe::write(*options);
}

}  // namespace

KORVA_PROBE_CALL(make_panel_id, [](const json::Value& in) -> Result<std::string> {
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    auto cutouts = probe::input_or<std::vector<VoidRect>>(in, "cutouts", {});
    if (!cutouts) return json::failure(cutouts.error());
    auto issued = probe::input_or<std::vector<std::string>>(in, "ids", {});
    if (!issued) return json::failure(issued.error());
    // The set drops repeated ids and sorts them: `b`, `a`, `b` given as issued comes back as `a`,
    // `b` before any change the call makes. The order of issue is lost.
    std::set<std::string> ids(issued->begin(), issued->end());
    // Made in a statement of its own, before the set is written, so the printed ids show the set
    // as the call left it.
    const std::string id = make_panel_id(*width, *height, cutout_rects(*cutouts), ids);
    return fmt::format(R"({{"id":{},"ids":{}}})", probe::write(id),
                       probe::write(std::vector<std::string>(ids.begin(), ids.end())));
});

// Two names for one function, so equal inputs give equal answers under either.
KORVA_PROBE_CALL(build_subdivision_tree, materialize);
KORVA_PROBE_CALL(materialize_plan, materialize);

KORVA_PROBE_CALL(subdivision_size, [](const json::Value& in) -> Result<std::string> {
    auto node = probe::input<SubdivisionNode>(in, "node");
    if (!node) return json::failure(node.error());
    const TreeSize size = subdivision_size(*node);
    return fmt::format(R"({{"width":{},"height":{}}})", size.width, size.height);
});

KORVA_PROBE_CALL(normalize_subdivision_tree, [](const json::Value& in) -> Result<std::string> {
    auto node = probe::input<SubdivisionNode>(in, "node");
    if (!node) return json::failure(node.error());
    // Changes the node in place, so the tree written next is the normalised one and the input form
    // is gone.
    normalize_subdivision_tree(*node);
    return probe::write(*node);
});

KORVA_PROBE_CALL(collect_subdivision_leaves, [](const json::Value& in) -> Result<std::string> {
    auto node = probe::input<SubdivisionNode>(in, "node");
    if (!node) return json::failure(node.error());
    // The origin is optional and starts at 0, 0. Giving the position of the tree inside an area
    // lets the caller shift the starting point of the walk.
    auto x = probe::input_or<Mm>(in, "x", 0);
    if (!x) return json::failure(x.error());
    auto y = probe::input_or<Mm>(in, "y", 0);
    if (!y) return json::failure(y.error());
    // Starts empty because the function fills a list the caller owns and returns nothing that is
    // used here.
    std::vector<Rect> leaves;
    collect_subdivision_leaves(*node, *x, *y, leaves);
    return probe::rects_text(leaves);
});

KORVA_PROBE_CALL(sort_subdivision_trees, [](const json::Value& in) -> Result<std::string> {
    auto trees = probe::input<std::vector<SubdivisionNode>>(in, "trees");
    if (!trees) return json::failure(trees.error());
    // A stable sort keeps trees that compare equal in their input order, so the answer is
    // repeatable; std::sort would give no such promise.
    std::stable_sort(trees->begin(), trees->end(), subdivision_sort_key);
    return probe::write(*trees);
});

KORVA_PROBE_CALL(check_tree_fits_area, [](const json::Value& in) -> Result<std::string> {
    auto node = probe::input<SubdivisionNode>(in, "node");
    if (!node) return json::failure(node.error());
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    // The fit check can itself fail, which is why its answer goes through engine_bool and not
    // straight to text.
    return engine_bool(check_tree_fits_area(*node, *sheets, *area));
});

KORVA_PROBE_CALL(split_evenly, [](const json::Value& in) -> Result<std::string> {
    auto length = probe::input<Mm>(in, "length");
    if (!length) return json::failure(length.error());
    auto n = probe::input<Mm>(in, "n");
    if (!n) return json::failure(n.error());
    // Refuses large counts before the split, since the list grows with `n`: 100000 is still
    // accepted and 100001 is not.
    if (*n > kMaxEvenParts) {
        return json::failure(fmt::format("input `n`: at most {} parts", kMaxEvenParts));
    }
    return probe::write(split_evenly(*length, *n));
});

KORVA_PROBE_CALL(is_corner_void, [](const json::Value& in) -> Result<std::string> {
    auto v = probe::input<VoidRect>(in, "void");
    if (!v) return json::failure(v.error());
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    return std::string(is_corner_void(*v, *width, *height) ? "true" : "false");
});

KORVA_PROBE_CALL(area_option_eq, [](const json::Value& in) -> Result<std::string> {
    auto a = probe::input<AreaOption>(in, "a");
    if (!a) return json::failure(a.error());
    auto b = probe::input<AreaOption>(in, "b");
    if (!b) return json::failure(b.error());
    // Reports the panelizer's own notion of equality, not a comparison of the two JSON texts.
    return std::string(area_option_eq(*a, *b) ? "true" : "false");
});

KORVA_PROBE_CALL(area_lay_axis, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto option = probe::input<AreaOption>(in, "option");
    if (!option) return json::failure(option.error());
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    // The axes are printed as the numbers behind their enums, so a reader of the output has to
    // know the enum values. Only the lay axis depends on the area and option; the other two fields
    // are worked out from the sheets alone.
    return fmt::format(R"({{"lay_axis":{},"grained":{},"grain_axis":{}}})",
                       std::to_underlying(area_lay_axis(*area, *option, *sheets)),
                       plan_is_grained(*sheets) ? "true" : "false",
                       std::to_underlying(plan_grain_axis(*sheets)));
});

KORVA_PROBE_CALL(greedy_solid_rectangles, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    // Read as a plain number and passed on unchanged, with 0 standing in when it is absent.
    auto orientation = probe::input_or<std::uint8_t>(in, "orientation", 0);
    if (!orientation) return json::failure(orientation.error());
    return probe::rects_text(greedy_solid_rectangles(*area, *orientation));
});

KORVA_PROBE_CALL(panelize_area, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto settings = run_settings(in);
    if (!settings) return json::failure(settings.error());
    // Plans one area from a single sheet; cover_area_with_sheets below takes the same settings but
    // a list of sheets.
    return options_output(panelize_area(*sheet, *area, settings->cutting_mode,
                                        settings->allow_notched_panels,
                                        settings->course_alignment));
});

KORVA_PROBE_CALL(fewest_cover_pieces, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto settings = run_settings(in);
    if (!settings) return json::failure(settings.error());
    // Written directly, without options_output, because this function's return value is not
    // unwrapped as an engine result.
    return probe::write(fewest_cover_pieces(*sheets, *area, settings->cutting_mode,
                                            settings->allow_notched_panels, settings->course_alignment));
});

KORVA_PROBE_CALL(cover_area_with_sheets, [](const json::Value& in) -> Result<std::string> {
    auto sheets = probe::input<std::vector<StockSheet>>(in, "sheets");
    if (!sheets) return json::failure(sheets.error());
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto settings = run_settings(in);
    if (!settings) return json::failure(settings.error());
    return options_output(cover_area_with_sheets(*sheets, *area, settings->cutting_mode,
                                                 settings->allow_notched_panels,
                                                 settings->course_alignment));
});
