/*
 * Decides which axis the pieces of an area's option are laid along, and answers the related grain
 * questions for a plan's sheets. The sources are asked in a fixed order: the area's lay direction,
 * the layout's own orientation, the joists, and last the shape of the option itself. Shape counts
 * only if some sheet is narrow; otherwise the answer is NONE.
 */
#include "panelizer/lay_axis.hpp"

#include <algorithm>
#include <optional>

#include "model/sheet_rules.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

// Equal sides count as HORIZONTAL.
ResolvedGrain taller_than_wide(std::uint64_t width, std::uint64_t height) {
    return width < height ? ResolvedGrain::VERTICAL : ResolvedGrain::HORIZONTAL;
}

// Parts set side by side along x read as VERTICAL, whatever the proportions of each part.
ResolvedGrain split_axis(const SubdivisionSplit& split) {
    return split.along_x ? ResolvedGrain::VERTICAL : ResolvedGrain::HORIZONTAL;
}

ResolvedGrain node_shape_axis(const SubdivisionNode& node) {
    if (const auto* leaf = node.as_leaf()) return taller_than_wide(leaf->width, leaf->height);
    return split_axis(*node.as_split());
}

ResolvedGrain layout_shape_axis(const LayoutOption& layout) {
    // The first tree that is actually split decides, even when uncut trees come before it. Failing
    // that, the first notched piece is judged by its proportions, then the first uncut tree; an
    // empty layout gives NONE.
    for (const PlacedTree& tree : layout.placed_trees) {
        if (const auto* split = tree.node.as_split()) return split_axis(*split);
    }
    if (!layout.notched_pieces.empty()) {
        const NotchedPiece& first = layout.notched_pieces.front();
        return taller_than_wide(first.width, first.height);
    }
    if (!layout.placed_trees.empty()) {
        const TreeSize size = subdivision_size(layout.placed_trees.front().node);
        return taller_than_wide(size.width, size.height);
    }
    return ResolvedGrain::NONE;
}

// Steps 1 (a fixed lay direction) and 3 (across the joists); none with AUTO and no joists.
std::optional<ResolvedGrain> fixed_or_joist_axis(const TargetArea& area,
                                                 std::optional<ResolvedGrain> layout_axis) {
    if (area.lay_direction == LayDirection::VERTICAL) return ResolvedGrain::VERTICAL;
    if (area.lay_direction == LayDirection::HORIZONTAL) return ResolvedGrain::HORIZONTAL;
    // The layout's own axis comes before the joists, so the joist rule applies only to options
    // that name none.
    if (layout_axis) return layout_axis;
    if (area.joist_spacing) {
        return area.joist_axis == CutAxis::HORIZONTAL ? ResolvedGrain::VERTICAL
                                                      : ResolvedGrain::HORIZONTAL;
    }
    return std::nullopt;
}

bool any_narrow(std::span<const StockSheet> sheets) {
    return std::any_of(sheets.begin(), sheets.end(),
                       [](const StockSheet& s) { return model::is_narrow_sheet(s); });
}

}  // namespace

bool plan_is_grained(std::span<const StockSheet> sheets) {
    return std::any_of(sheets.begin(), sheets.end(),
                       [](const StockSheet& s) { return model::grain_is_locked(s); });
}

ResolvedGrain plan_grain_axis(std::span<const StockSheet> sheets) {
    // The first sheet with a grain decides, so the order of the sheets matters when their grains
    // differ.
    for (const StockSheet& sheet : sheets) {
        const ResolvedGrain grain = model::resolved_grain(sheet);
        if (grain != ResolvedGrain::NONE) return grain;
    }
    return ResolvedGrain::NONE;
}

ResolvedGrain area_lay_axis(const TargetArea& area, const AreaOption& option,
                            std::span<const StockSheet> sheets) {
    if (const auto* tree = option.as_tree()) return tree_lay_axis(area, tree->root, sheets);
    const LayoutOption& layout = *option.as_layout();
    std::optional<ResolvedGrain> own;
    // Any other orientation value leaves `own` empty, and the choice passes to the joists or the
    // shape.
    if (layout.orientation == 0 || layout.orientation == 1) {
        own = model::grain_of_code(layout.orientation);
    }
    if (auto axis = fixed_or_joist_axis(area, own)) return *axis;
    return any_narrow(sheets) ? layout_shape_axis(layout) : ResolvedGrain::NONE;
}

ResolvedGrain tree_lay_axis(const TargetArea& area, const SubdivisionNode& root,
                            std::span<const StockSheet> sheets) {
    // A tree carries no orientation of its own, so the joists come straight after the lay
    // direction.
    if (auto axis = fixed_or_joist_axis(area, std::nullopt)) return *axis;
    return any_narrow(sheets) ? node_shape_axis(root) : ResolvedGrain::NONE;
}

}  // namespace korva::panelizer
