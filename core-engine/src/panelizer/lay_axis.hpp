#pragma once

// The values a plan's materialisation derives from its stock and its areas: whether the stock
// has a grain and along which axis, and the axis each area's pieces are laid along (NONE: free).

#include <cstdint>
#include <span>

#include "model/area.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

using model::ResolvedGrain;

// Some sheet has a locked grain.
bool plan_is_grained(std::span<const StockSheet> sheets);
// The grain axis of the first sheet in order that has a grain; NONE when none has.
ResolvedGrain plan_grain_axis(std::span<const StockSheet> sheets);

// The axis an area's chosen option is laid along: the lay direction when it is fixed; with AUTO
// a layout's own orientation HORIZONTAL or VERTICAL, else across the joists, else (only when some
// sheet is narrow) the option's shape, else free.
ResolvedGrain area_lay_axis(const TargetArea& area, const AreaOption& option,
                            std::span<const StockSheet> sheets);
// The same for a whole-area tree.
ResolvedGrain tree_lay_axis(const TargetArea& area, const SubdivisionNode& root,
                            std::span<const StockSheet> sheets);

}  // namespace korva::panelizer
