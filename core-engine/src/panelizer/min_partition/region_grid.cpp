/*
 * Turns an area with voids into a grid of free and blocked cells. Void sides are clipped to the
 * area and joined with its borders in sorted lists without duplicates, which serve both as grid
 * lines and as the lookup for the cells a void covers.
 */
#include "panelizer/min_partition/region_grid.hpp"

#include <algorithm>

namespace korva::min_partition {

namespace {

// A void's sides, held inside the area.
struct ClippedVoid {
    Mm x0, x1, y0, y1;
};

Mm clip(std::uint64_t v, Mm limit) {
    return v > limit ? limit : static_cast<Mm>(v);
}

std::vector<Mm> sorted_unique(std::vector<Mm> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace

PartitionGrid build_region_grid(const TargetArea& area) {
    std::vector<ClippedVoid> voids;
    voids.reserve(area.voids.size());
    std::vector<Mm> xs{0, area.width};
    std::vector<Mm> ys{0, area.height};
    for (const VoidRect& v : area.voids) {
        // The far side is widened to 64 bits before the addition, then clipped: in an area 1000
        // wide, a void at 900 of width 300 ends at 1200 and is held at 1000.
        const ClippedVoid c{
            clip(v.x, area.width), clip(static_cast<std::uint64_t>(v.x) + v.width, area.width),
            clip(v.y, area.height), clip(static_cast<std::uint64_t>(v.y) + v.height, area.height)};
        voids.push_back(c);
        xs.push_back(c.x0);
        xs.push_back(c.x1);
        ys.push_back(c.y0);
        ys.push_back(c.y1);
    }
    PartitionGrid grid{sorted_unique(std::move(xs)), sorted_unique(std::move(ys)), {}};
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return grid;

    const std::size_t rows = grid.ys.size() - 1;
    const std::size_t columns = grid.xs.size() - 1;
    grid.cells.assign(rows, std::vector<std::uint8_t>(columns, 1));
    // Each void blocks the cells between its own lines, found by search on the sorted lists.
    for (const ClippedVoid& v : voids) {
        // A void wholly outside the area clips to equal sides and blocks nothing.
        if (v.x0 >= v.x1 || v.y0 >= v.y1) continue;
        // The sides are in the lists, so the search lands on the exact line. With xs 0, 200, 500,
        // 1000, a void from 200 to 500 gives c0 = 1 and c1 = 2, blocking column 1.
        const auto c0 = static_cast<std::size_t>(
            std::lower_bound(grid.xs.begin(), grid.xs.end(), v.x0) - grid.xs.begin());
        const auto c1 = static_cast<std::size_t>(
            std::lower_bound(grid.xs.begin(), grid.xs.end(), v.x1) - grid.xs.begin());
        const auto r0 = static_cast<std::size_t>(
            std::lower_bound(grid.ys.begin(), grid.ys.end(), v.y0) - grid.ys.begin());
        const auto r1 = static_cast<std::size_t>(
            std::lower_bound(grid.ys.begin(), grid.ys.end(), v.y1) - grid.ys.begin());
        for (std::size_t r = r0; r < r1; ++r) {
            for (std::size_t c = c0; c < c1; ++c) grid.cells[r][c] = 0;
        }
    }
    return grid;
}

}  // namespace korva::min_partition
