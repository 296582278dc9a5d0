#pragma once

#include <vector>

#include "model/layout.hpp"

namespace korva::dxf {

// Copies of the placements of one template that have a cut-out (a `cutout` or a non-empty
// `cutouts`); the writer draws their outlines.
std::vector<PlacedPiece> collect_layout_items(const std::vector<PlacedPiece>& placements);

}  // namespace korva::dxf
