#pragma once

#include "model/area.hpp"
#include "panelizer/min_partition/chord_lists.hpp"

namespace korva::min_partition {

// The grid an area's voids cut it into: every void side and the area's border give a line, and a
// cell is free (flag 1) unless one void covers it whole. Void sides beyond the area are held at
// its border, so no cell lies outside it. With a zero width or height a line list holds one value.
PartitionGrid build_region_grid(const TargetArea& area);

// Whether cell (row, column) exists and is free.
inline bool cell_is_free(const PartitionGrid& grid, std::size_t row, std::size_t column) {
    return row < grid.cells.size() && column < grid.cells[row].size() &&
           grid.cells[row][column] != 0;
}

}  // namespace korva::min_partition
