#pragma once

// Plain rectangles that cover an area less its voids, laid as courses, and the tests of whether
// a piece side off the supports still runs along the border or along void sides.

#include <cstdint>
#include <vector>

#include "model/area.hpp"
#include "model/units.hpp"

namespace korva::panelizer {

// The free cells of the void grid grouped into strips: orientation 0 gives horizontal strips
// (rows top to bottom, each left to right), any other value vertical strips (columns left to
// right, each top to bottom). A strip keeps one extent, so a new one begins wherever a void
// begins or ends. Empty when the area has no width or height.
std::vector<Rect> free_region_strips(const TargetArea& area, std::uint8_t orientation);

// Whether the vertical side x from y0 to y1 lies on the area's border, or along void sides
// that cover it without a gap.
bool vertical_edge_supported(const TargetArea& area, Mm x, Mm y0, Mm y1);
// The same for the horizontal side y from x0 to x1.
bool horizontal_edge_supported(const TargetArea& area, Mm y, Mm x0, Mm x1);

}  // namespace korva::panelizer
