/*
 * Turns the chosen option of each area into placed pieces and into entries of one shared panel
 * catalogue, then lists that catalogue as sorted panels. build_subdivision_tree walks the areas in
 * order, works out the lay axis and sends the option down the tree path or the layout path. Both
 * paths check pieces against the stock before filing them, and both fill the area's placements,
 * which become its assembly map. The catalogue lives for the whole run, so areas can share a
 * panel. The first failure ends the run without a partial plan.
 */
#include "panelizer/materialize.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/lay_axis.hpp"
#include "panelizer/list_ops.hpp"
#include "panelizer/panel_catalogue.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

// {}: area id.
constexpr std::string_view kReasonInvalidTree = "invalid subdivision tree for area '{}'";
// {}: piece width, piece height, area id.
constexpr std::string_view kReasonInvalidNotchedPiece = "notched piece {}x{} invalid for area '{}'";
// {}: leaf width, leaf height, area id.
constexpr std::string_view kReasonInvalidSubregionPiece =
    "sub-region piece {}x{} invalid for area '{}'";

// The patterns are formatted as runtime strings, so the compiler does not match them to the
// arguments; each call must pass the values in the order noted at the constant.
template <class... Args>
std::unexpected<EngineError> infeasible(std::string_view reason, const Args&... args) {
    return engine_failure(
        EngineError::no_feasible_packing(fmt::format(fmt::runtime(reason), args...)));
}

// The running state of one materialisation: every area files its panels into one catalogue.
struct PlanContext {
    std::span<const StockSheet> sheets;
    // Decides how notched pieces are turned and whether the finished panels may be rotated; it is
    // derived separately from grain_axis.
    bool grained = false;
    ResolvedGrain grain_axis = ResolvedGrain::NONE;
    PanelCatalogue catalogue;
};

struct AreaContext {
    const TargetArea& area;
    ResolvedGrain lay_axis = ResolvedGrain::NONE;
    std::vector<AssemblyPlacement> placements;
};

// Does no checking of its own: both callers test the leaves first, so a piece that no sheet can
// give is refused before it is filed.
void file_leaves(PlanContext& plan, AreaContext& at, const std::vector<Rect>& leaves) {
    const LeafFiling filing{.grain = plan.grain_axis,
                            .lay_axis = at.lay_axis,
                            .quantity = at.area.quantity,
                            .catalogue = plan.catalogue,
                            .placements = at.placements};
    for (const Rect& leaf : leaves) register_leaf_panel(filing, leaf);
}

EngineResult<void> materialize_tree(PlanContext& plan, AreaContext& at,
                                    const SubdivisionNode& root) {
    const TargetArea& area = at.area;
    if (plan.sheets.empty() || !tree_has_size(root, area.width, area.height)) {
        return infeasible(kReasonInvalidTree, area.id);
    }
    auto fits = check_subtree_fits(
        root, 0, 0, {.sheets = plan.sheets, .area = area, .orientation = at.lay_axis});
    // An error from the check is passed on unchanged, while a plain no becomes the invalid-tree
    // reason. The error test comes first because *fits may be read only when there is a value.
    if (!fits) return engine_failure(std::move(fits.error()));
    if (!*fits) return infeasible(kReasonInvalidTree, area.id);
    std::vector<Rect> leaves;
    collect_subdivision_leaves(root, 0, 0, leaves);
    file_leaves(plan, at, leaves);
    return {};
}

// A sheet takes the panel when its trim is valid and the panel fits its usable area, turned only
// on a sheet without grain.
bool some_sheet_takes(std::span<const StockSheet> sheets, Mm width, Mm height) {
    return std::any_of(sheets.begin(), sheets.end(), [&](const StockSheet& sheet) {
        auto fits = model::piece_fits_sheet(sheet, width, height);
        // A sheet whose check gives an error counts as not taking the panel, and the search goes
        // on to the next sheet.
        return fits && *fits;
    });
}

// Turning affects only the catalogued panel, its size and its cutouts. The placement keeps the
// piece's size and cutouts as laid in the area and records the turn in its rotated flag.
EngineResult<void> materialize_notched(PlanContext& plan, AreaContext& at,
                                       const NotchedPiece& piece) {
    bool turned = false;
    // Without a locked grain a piece taller than wide is turned, so 400x900 and 900x400 both
    // become 900 wide. With one, a piece is turned only when the lay axis and the grain axis are
    // both set and differ.
    if (!plan.grained) {
        turned = piece.width < piece.height;
    } else {
        const bool both_fixed =
            at.lay_axis != ResolvedGrain::NONE && plan.grain_axis != ResolvedGrain::NONE;
        turned = both_fixed && at.lay_axis != plan.grain_axis;
    }
    std::vector<VoidRect> cutouts = piece.cutouts;
    model::sort_by(cutouts, model::by_rect_position{});
    Mm panel_width = piece.width;
    Mm panel_height = piece.height;
    std::vector<VoidRect> panel_cutouts = cutouts;
    if (turned) {
        std::swap(panel_width, panel_height);
        for (VoidRect& c : panel_cutouts) {
            // A quarter turn: the new x is the distance from the cutout's far y edge to the
            // piece's height, and the new y is the old x. In a 400x900 piece, a 120x200 cutout at
            // (50, 100) moves to x = 900 - 300 = 600, y = 50 and becomes 200x120.
            const Mm x = sat_sub(piece.height, sat_mm(static_cast<std::uint64_t>(c.y) + c.height));
            c = VoidRect{c.id, x, c.x, c.height, c.width};
        }
        // The turn can change which cutout comes first, so the list is sorted again before the key
        // is built from it.
        model::sort_by(panel_cutouts, model::by_rect_position{});
    }
    // The sheets are asked about the panel as turned, but the failure names the piece's size as
    // laid.
    if (!some_sheet_takes(plan.sheets, panel_width, panel_height)) {
        return infeasible(kReasonInvalidNotchedPiece, piece.width, piece.height, at.area.id);
    }

    PanelKey key = panel_key(panel_width, panel_height, panel_cutouts);
    auto it = plan.catalogue.panels.find(key);
    if (it == plan.catalogue.panels.end()) {
        // An id is made only for a panel not yet filed, and key.cutouts is read before the key is
        // moved into the map. The quantity starts at 0 because the addition below serves new and
        // known panels alike.
        PanelEntry entry{make_panel_id(panel_width, panel_height, key.cutouts, plan.catalogue.ids),
                         panel_cutouts, 0};
        it = plan.catalogue.panels.emplace(std::move(key), std::move(entry)).first;
    }
    it->second.quantity = sat_add(it->second.quantity, at.area.quantity);

    AssemblyPlacement placement;
    placement.panel_id = it->second.id;
    placement.x = piece.x;
    placement.y = piece.y;
    placement.width = piece.width;
    placement.height = piece.height;
    placement.rotated = turned;
    if (cutouts.size() == 1) placement.cutout = cutouts.front();
    placement.cutouts = std::move(cutouts);
    at.placements.push_back(std::move(placement));
    return {};
}

// Leaves are tested one by one at the tree's offset in the area, and none is filed until the last
// has passed. A leaf below min_side fails with the same reason as one that no sheet can give.
EngineResult<void> materialize_placed_tree(PlanContext& plan, AreaContext& at,
                                           const PlacedTree& tree, Mm min_side) {
    std::vector<Rect> leaves;
    collect_subdivision_leaves(tree.node, tree.x, tree.y, leaves);
    const auto wanted = model::axis_of(at.lay_axis);
    for (const Rect& leaf : leaves) {
        const bool wide_enough = leaf.width >= min_side && leaf.height >= min_side;
        const bool cuttable =
            wide_enough &&
            std::any_of(plan.sheets.begin(), plan.sheets.end(), [&](const StockSheet& sheet) {
                auto fits =
                    model::piece_fits_sheet_oriented(sheet, leaf.width, leaf.height, wanted);
                return fits && *fits;
            });
        if (!cuttable) {
            return infeasible(kReasonInvalidSubregionPiece, leaf.width, leaf.height, at.area.id);
        }
    }
    file_leaves(plan, at, leaves);
    return {};
}

// Notched pieces go first, so their placements precede those of the trees. A failure may leave
// earlier pieces in the catalogue, which the caller then drops with the whole plan.
EngineResult<void> materialize_layout(PlanContext& plan, AreaContext& at,
                                      const LayoutOption& layout) {
    for (const NotchedPiece& piece : layout.notched_pieces) {
        if (auto r = materialize_notched(plan, at, piece); !r) return r;
    }
    // Course-aligned pieces were sized by their courses; only a real piece is asked for.
    const Mm min_side = layout.course_aligned ? 1 : at.area.min_piece_width;
    for (const PlacedTree& tree : layout.placed_trees) {
        if (auto r = materialize_placed_tree(plan, at, tree, min_side); !r) return r;
    }
    return {};
}

AssemblyMap assembly_map_of(const TargetArea& area, std::vector<AssemblyPlacement>&& placements) {
    AssemblyMap map;
    map.area_id = area.id;
    map.area_name = area.name;
    map.width = area.width;
    map.height = area.height;
    map.quantity = area.quantity;
    map.placements = std::move(placements);
    map.voids = area.voids;
    return map;
}

}  // namespace

EngineResult<MaterializedPlan> build_subdivision_tree(std::span<const StockSheet> sheets,
                                                      std::span<const TargetArea> areas,
                                                      std::span<const AreaOption> options) {
    PlanContext plan{sheets, plan_is_grained(sheets), plan_grain_axis(sheets), {}};
    MaterializedPlan out;
    const std::size_t count = std::min(areas.size(), options.size());
    out.assembly_maps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TargetArea& area = areas[i];
        const AreaOption& option = options[i];
        AreaContext at{area, area_lay_axis(area, option, sheets), {}};
        EngineResult<void> done = option.as_tree() != nullptr
                                      ? materialize_tree(plan, at, option.as_tree()->root)
                                      : materialize_layout(plan, at, *option.as_layout());
        if (!done) return engine_failure(std::move(done.error()));
        out.assembly_maps.push_back(assembly_map_of(area, std::move(at.placements)));
    }
    // Panels are listed only after the last area, since a later area can still raise the quantity
    // of a panel filed earlier.
    out.panels = collect_panel_specs(plan.catalogue.panels, plan.grained);
    model::sort_by(out.panels, by_net_area_desc{});
    return out;
}

}  // namespace korva::panelizer
