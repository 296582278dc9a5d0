#pragma once

// Grids of an area without voids: every column one width and every row one height, so that the
// butt joints of a column line up and, with joists, fall on joist lines.

#include <vector>

#include "model/area.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// Only this many width lists and this many height lists are combined into grids.
inline constexpr std::size_t kMaxGridLengthLists = 10;
// Even splits of a side into more pieces than this are not tried.
inline constexpr Mm kMaxEvenSplitPieces = 64;

// Grids (a column of rows of leaves) from the candidate column widths and row heights of the
// area, each piece fitting the usable sheet. Fails on an invalid trim or when the joist splitter
// fails on the width or height across the joists.
EngineResult<std::vector<SubdivisionNode>> plain_area_courses(const StockSheet& sheet,
                                                              const TargetArea& area);

// Grids of whole sheet lengths with a remainder strip, for each way the sheet may lie: columns
// (not with horizontal joists), then rows (not with vertical joists). Normalised.
EngineResult<std::vector<SubdivisionNode>> plain_area_grids(const StockSheet& sheet,
                                                            const TargetArea& area);

}  // namespace korva::panelizer
