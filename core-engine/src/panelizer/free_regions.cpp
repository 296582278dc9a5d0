/*
 * Turns an area with voids into plain strips and tests whether a piece side is backed by the
 * border or by void sides. The strips come from a greedy sweep over a grid of free cells, which a
 * small view transposes so that one sweep serves both orientations. Cells are marked as taken once
 * a strip claims them, so strips never overlap.
 */
#include "panelizer/free_regions.hpp"

#include <algorithm>

#include "panelizer/list_ops.hpp"
#include "panelizer/min_partition/region_grid.hpp"

namespace korva::panelizer {

namespace {

using min_partition::cell_is_free;
using min_partition::PartitionGrid;

// The grid seen along the strips' run: `lane` is the row of a horizontal strip (the column of a
// vertical one) and `step` the position along it.
struct StripView {
    // Held by reference, so the grid must outlive the view.
    const PartitionGrid& grid;
    bool horizontal;

    std::size_t lanes() const { return horizontal ? grid.cells.size() : grid.xs.size() - 1; }
    std::size_t steps() const { return horizontal ? grid.xs.size() - 1 : grid.cells.size(); }
    bool free(std::size_t lane, std::size_t step) const {
        return horizontal ? cell_is_free(grid, lane, step) : cell_is_free(grid, step, lane);
    }
};

// Cells taken by a strip, indexed [lane][step].
using Visited = std::vector<std::vector<bool>>;

bool open_cell(const StripView& view, const Visited& visited, std::size_t lane, std::size_t step) {
    return view.free(lane, step) && !visited[lane][step];
}

// A later lane joins the strip only with walls on both ends of the run and every cell of the run
// free and untaken.
bool lane_joins(const StripView& view, const Visited& visited, std::size_t lane, std::size_t from,
                std::size_t to) {
    // A free cell just beyond the run means the opening is wider in this lane, so the lane has to
    // start a strip of its own.
    if (from > 0 && view.free(lane, from - 1)) return false;
    if (to < view.steps() && view.free(lane, to)) return false;
    for (std::size_t s = from; s < to; ++s) {
        if (!open_cell(view, visited, lane, s)) return false;
    }
    return true;
}

bool covered_without_gap(std::vector<Interval> ranges, Mm from, Mm to) {
    if (ranges.empty()) return false;
    std::sort(ranges.begin(), ranges.end(),
              [](const Interval& a, const Interval& b) { return a.first < b.first; });
    // `covered` is the furthest point reached without a gap. For 0 to 700, the ranges 0-300 and
    // 300-700 pass, while 0-300 and 310-700 fail because 310 lies beyond 300.
    Mm covered = from;
    for (const Interval& r : ranges) {
        if (r.first > covered) return false;
        // Ranges may overlap or nest, so a shorter one must not pull the reach back.
        covered = std::max(covered, r.second);
        if (covered >= to) return true;
    }
    return covered >= to;
}

}  // namespace

std::vector<Rect> free_region_strips(const TargetArea& area, std::uint8_t orientation) {
    const PartitionGrid grid = min_partition::build_region_grid(area);
    std::vector<Rect> out;
    // Also protects the unsigned size() - 1 in the view from wrapping on an empty grid.
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return out;

    const StripView view{grid, orientation == 0};
    Visited visited(view.lanes(), std::vector<bool>(view.steps(), false));
    // The run is fixed along the first lane, then extended over later lanes. In a 1000 by 1000
    // area with a void at x 400-600 and y 300-700, horizontal strips come out as the full-width
    // top 1000 by 300, the left and right 400 by 400, and the full-width bottom 1000 by 300.
    for (std::size_t lane = 0; lane < view.lanes(); ++lane) {
        for (std::size_t step = 0; step < view.steps(); ++step) {
            if (!open_cell(view, visited, lane, step)) continue;
            std::size_t end = step + 1;
            while (end < view.steps() && open_cell(view, visited, lane, end)) ++end;
            std::size_t last = lane + 1;
            while (last < view.lanes() && lane_joins(view, visited, last, step, end)) ++last;
            for (std::size_t l = lane; l < last; ++l) {
                for (std::size_t s = step; s < end; ++s) visited[l][s] = true;
            }
            if (view.horizontal) {
                out.push_back(Rect{grid.xs[step], grid.ys[lane], grid.xs[end] - grid.xs[step],
                                   grid.ys[last] - grid.ys[lane]});
            } else {
                out.push_back(Rect{grid.xs[lane], grid.ys[step], grid.xs[last] - grid.xs[lane],
                                   grid.ys[end] - grid.ys[step]});
            }
        }
    }
    return out;
}

bool vertical_edge_supported(const TargetArea& area, Mm x, Mm y0, Mm y1) {
    // A side of no length counts as supported.
    if (y0 >= y1 || x == 0 || x == area.width) return true;
    return covered_without_gap(void_edges_on_vertical_line(area.voids, x, y0, y1), y0, y1);
}

bool horizontal_edge_supported(const TargetArea& area, Mm y, Mm x0, Mm x1) {
    if (x0 >= x1 || y == 0 || y == area.height) return true;
    return covered_without_gap(void_edges_on_horizontal_line(area.voids, y, x0, x1), x0, x1);
}

}  // namespace korva::panelizer
