#pragma once

// Whether a subdivision tree is a valid way to cut an area from the stock: every piece at least
// the area's minimum width, cut from some sheet in the wanted orientation, with its butt joints
// on the supports, and every split's children fitting together.

#include <span>

#include "model/area.hpp"
#include "model/engine_error.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// What a tree is checked against: the sheets in order (the first sheet that takes a piece
// decides its support check), the area, and the orientation its pieces are wanted in.
struct FitTarget {
    std::span<const StockSheet> sheets;
    const TargetArea& area;
    model::ResolvedGrain orientation = model::ResolvedGrain::NONE;
};

// The tree with its corner at (x, y) of the area. The sheet fit test's error is passed on.
EngineResult<bool> check_subtree_fits(const SubdivisionNode& node, Mm x, Mm y,
                                      const FitTarget& target);

// The whole tree from the area's corner: it must be the area's size, on at least one sheet,
// laid along the area's lay axis.
EngineResult<bool> check_tree_fits_area(const SubdivisionNode& node,
                                        std::span<const StockSheet> sheets, const TargetArea& area);
EngineResult<bool> check_tree_fits_area_one_sheet(const SubdivisionNode& node,
                                                  const StockSheet& sheet, const TargetArea& area);

}  // namespace korva::panelizer
