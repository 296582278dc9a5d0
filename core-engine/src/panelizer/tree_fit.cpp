/*
 * Walks a subdivision tree from the area's corner and stops at the first part that cannot be cut
 * or does not line up. The whole-tree check compares the total size first and settles one
 * orientation for all pieces, then descends through splits to leaves. Positions are passed down
 * because supports are counted from the area's corner, not from the parent split. A result of
 * false means the tree does not fit, while an error comes from the sheet test and is handed up
 * unchanged.
 */
#include "panelizer/tree_fit.hpp"

#include <cstdint>

#include "model/sheet_rules.hpp"
#include "panelizer/lay_axis.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

// A piece edge not on the area's border must lie on a support line.
bool edges_on_supports(const TargetArea& area, Mm x, Mm y, Mm w, Mm h) {
    if (!area.joist_spacing) return true;
    const std::uint64_t s = *area.joist_spacing;
    // A spacing of zero fails the piece and keeps the remainders below from dividing by zero.
    if (s == 0) return false;
    const bool vertical = area.joist_axis == CutAxis::VERTICAL;
    const std::uint64_t start = vertical ? x : y;
    const std::uint64_t end = start + (vertical ? w : h);
    const std::uint64_t extent = vertical ? area.width : area.height;
    // With supports every 400 in an extent of 1000, a piece 400..1000 passes because its end is
    // the border, while 0..500 fails because 500 is on no support.
    if (start != 0 && start % s != 0) return false;
    if (end < extent && end % s != 0) return false;
    return true;
}

EngineResult<bool> check_leaf_fits(const SubdivisionLeaf& leaf, Mm x, Mm y,
                                   const FitTarget& target) {
    const TargetArea& area = target.area;
    if (leaf.width < area.min_piece_width || leaf.height < area.min_piece_width) return false;
    const auto wanted = model::axis_of(target.orientation);
    for (const StockSheet& sheet : target.sheets) {
        auto fits = model::piece_fits_sheet_oriented(sheet, leaf.width, leaf.height, wanted);
        // Returns the error itself; a sheet that merely does not take the piece lets the loop go
        // on to the next.
        if (!fits) return fits;
        // The support test does not depend on the sheet, so trying further sheets could not change
        // its answer.
        if (*fits) return edges_on_supports(area, x, y, leaf.width, leaf.height);
    }
    return false;
}

EngineResult<bool> check_split_fits(const SubdivisionSplit& split, Mm x, Mm y,
                                    const FitTarget& target) {
    if (split.children.empty()) return false;
    const TreeSize size = subdivision_size(split);
    std::uint64_t cursor = split.along_x ? x : y;
    for (const SubdivisionNode& child : split.children) {
        const TreeSize c = subdivision_size(child);
        // A child without width or height would add nothing visible to the split, so it is refused
        // before its position is used.
        if (c.width == 0 || c.height == 0) return false;
        // subdivision_size takes the extent across from the first child alone, so the others are
        // compared here: a row with heights 1200 and 1100 fails.
        if (split.along_x ? c.height != size.height : c.width != size.width) return false;
        const Mm at = sat_mm(cursor);
        auto fits = split.along_x ? check_subtree_fits(child, at, y, target)
                                  : check_subtree_fits(child, x, at, target);
        // Passes on both an error and a plain false, so later children are not checked.
        if (!fits || !*fits) return fits;
        cursor = sat_add64(cursor, split.along_x ? c.width : c.height);
    }
    const std::uint64_t start = split.along_x ? x : y;
    return cursor == sat_add64(start, split.along_x ? size.width : size.height);
}

}  // namespace

EngineResult<bool> check_subtree_fits(const SubdivisionNode& node, Mm x, Mm y,
                                      const FitTarget& target) {
    if (const auto* leaf = node.as_leaf()) return check_leaf_fits(*leaf, x, y, target);
    // A node holds either a leaf or a split, so the pointer is set once the leaf test has failed.
    return check_split_fits(*node.as_split(), x, y, target);
}

EngineResult<bool> check_tree_fits_area(const SubdivisionNode& node,
                                        std::span<const StockSheet> sheets,
                                        const TargetArea& area) {
    // Settles the cheap conditions first, so tree_lay_axis is not called with an empty sheet list.
    if (sheets.empty() || !tree_has_size(node, area.width, area.height)) return false;
    return check_subtree_fits(
        node, 0, 0,
        {.sheets = sheets, .area = area, .orientation = tree_lay_axis(area, node, sheets)});
}

EngineResult<bool> check_tree_fits_area_one_sheet(const SubdivisionNode& node,
                                                  const StockSheet& sheet, const TargetArea& area) {
    // The span only borrows the sheet, which has to live just for this call.
    return check_tree_fits_area(node, std::span<const StockSheet>(&sheet, 1), area);
}

}  // namespace korva::panelizer
