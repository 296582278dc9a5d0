#pragma once

// The values a plan's materialisation derives from its stock and its areas: whether the stock
// has a grain and along which axis, and the axis each area's pieces are laid along.
// Orientation codes: 0 horizontal, 1 vertical, 2 free.

#include <cstdint>
#include <span>

#include "model/area.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

using model::OrientationCode;

// Some sheet has a locked grain.
bool plan_is_grained(std::span<const StockSheet> sheets);
// The grain axis of the first sheet in order that has a grain; 2 when none has.
OrientationCode plan_grain_axis(std::span<const StockSheet> sheets);

// The axis an area's chosen option is laid along: the lay direction when it is fixed; with AUTO
// a layout's own orientation 0 or 1, else across the joists, else (only when some sheet is
// narrow) the option's shape, else free.
OrientationCode area_lay_axis(const TargetArea& area, const AreaOption& option,
                              std::span<const StockSheet> sheets);
// The same for a whole-area tree.
OrientationCode tree_lay_axis(const TargetArea& area, const SubdivisionNode& root,
                              std::span<const StockSheet> sheets);

}  // namespace korva::panelizer
