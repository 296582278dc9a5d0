#pragma once

// An area with voids cut into solid rectangles, each rectangle divided on its own like an area
// without voids, and the rectangles' alternative trees combined into placed-tree lists.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/list_ops.hpp"

namespace korva::panelizer {

// At most this many alternative trees of one rectangle, and this many combinations.
inline constexpr std::size_t kMaxSubregionAlternatives = 8;
inline constexpr std::size_t kMaxSubregionCombinations = 8;

// NoFeasiblePacking. {}: width, height, minimum piece width.
inline constexpr std::string_view kReasonSubregionTooSmall =
    "solid sub-region {}x{} mm is smaller than min_piece_width={} mm";

// The solid part of the area as rectangles found greedily on the grid of void edges: wide ones
// (each grown along x, then down) for orientation 0, tall ones (along y, then right) for 1.
// One rectangle, the whole area, without voids; empty when the area has no width or height.
CandidateLayout greedy_solid_rectangles(const TargetArea& area, std::uint8_t orientation);

// The rectangle of the area as an area of its own, "{id}-sub-{x}-{y}", without voids or L
// shapes, keeping the joists only when its edge across them lies on the joist grid.
TargetArea subregion_area(const TargetArea& area, const Rect& rect);

// The division of the rectangle's sub-area on the sheet, relative to the rectangle's corner; a
// rectangle below the minimum piece width fails first.
EngineResult<std::vector<SubdivisionNode>> check_subregion(const StockSheet& sheet,
                                                           const TargetArea& area,
                                                           const Rect& rect);

// The alternatives of one rectangle: the simplest trees (fewest leaves, narrowest, lowest) and
// the division's own order taken in turn, each tree once, stopping once more than seven are kept.
std::vector<SubdivisionNode> subregion_alternatives(const std::vector<SubdivisionNode>& trees);

// Combination t of n = min(longest alternative list, 8) places, for each rectangle in order, its
// alternative min(t, last) at the rectangle's corner. No rectangles give one empty combination.
std::vector<std::vector<PlacedTree>> combine_alternatives(
    const CandidateLayout& layout, const std::vector<std::vector<SubdivisionNode>>& alternatives);

// Up to eight placed-tree lists, one tree per rectangle in layout order; combination t takes
// each rectangle's alternative min(t, last). A rectangle that cannot be divided fails the call.
EngineResult<std::vector<std::vector<PlacedTree>>> combine_subregion_trees(
    const StockSheet& sheet, const TargetArea& area, const CandidateLayout& layout);

}  // namespace korva::panelizer
