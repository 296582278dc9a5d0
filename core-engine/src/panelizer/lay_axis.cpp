#include "panelizer/lay_axis.hpp"

#include <algorithm>
#include <optional>

#include "model/sheet_rules.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

OrientationCode taller_than_wide(std::uint64_t width, std::uint64_t height) {
    return width < height ? 1 : 0;
}

OrientationCode node_shape_axis(const SubdivisionNode& node) {
    if (const auto* leaf = node.as_leaf()) return taller_than_wide(leaf->width, leaf->height);
    return node.as_split()->along_x ? 1 : 0;
}

OrientationCode layout_shape_axis(const LayoutOption& layout) {
    for (const PlacedTree& tree : layout.placed_trees) {
        if (const auto* split = tree.node.as_split()) return split->along_x ? 1 : 0;
    }
    if (!layout.notched_pieces.empty()) {
        const NotchedPiece& first = layout.notched_pieces.front();
        return taller_than_wide(first.width, first.height);
    }
    if (!layout.placed_trees.empty()) {
        const TreeSize size = subdivision_size(layout.placed_trees.front().node);
        return taller_than_wide(size.width, size.height);
    }
    return model::kNoGrain;
}

// Steps 1 (a fixed lay direction) and 3 (across the joists); none with AUTO and no joists.
std::optional<OrientationCode> fixed_or_joist_axis(const TargetArea& area,
                                                   std::optional<OrientationCode> layout_axis) {
    if (area.lay_direction == LayDirection::VERTICAL) return 1;
    if (area.lay_direction == LayDirection::HORIZONTAL) return 0;
    if (layout_axis) return layout_axis;
    if (area.joist_spacing) return area.joist_axis == CutAxis::HORIZONTAL ? 1 : 0;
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

OrientationCode plan_grain_axis(std::span<const StockSheet> sheets) {
    for (const StockSheet& sheet : sheets) {
        const OrientationCode code = model::sheet_orientation_code(sheet);
        if (code != model::kNoGrain) return code;
    }
    return model::kNoGrain;
}

OrientationCode area_lay_axis(const TargetArea& area, const AreaOption& option,
                              std::span<const StockSheet> sheets) {
    if (const auto* tree = option.as_tree()) return tree_lay_axis(area, tree->root, sheets);
    const LayoutOption& layout = *option.as_layout();
    std::optional<OrientationCode> own;
    if (layout.orientation == 0 || layout.orientation == 1) own = layout.orientation;
    if (auto axis = fixed_or_joist_axis(area, own)) return *axis;
    return any_narrow(sheets) ? layout_shape_axis(layout) : model::kNoGrain;
}

OrientationCode tree_lay_axis(const TargetArea& area, const SubdivisionNode& root,
                              std::span<const StockSheet> sheets) {
    if (auto axis = fixed_or_joist_axis(area, std::nullopt)) return *axis;
    return any_narrow(sheets) ? node_shape_axis(root) : model::kNoGrain;
}

}  // namespace korva::panelizer
