/*
 * Covers the solid part of an area with rectangles and combines the ways each can be divided. The
 * greedy search sweeps a grid of cells and marks those it uses in a shared view, so its rectangles
 * cannot overlap. For a given layout, each rectangle becomes an area of its own, goes through
 * divide_solid_area and has its trees cut to a short list. The lists are then paired by index
 * instead of multiplied out, which keeps the number of combinations small. The first rectangle
 * that cannot be divided ends the call with its error.
 */
#include "panelizer/subregions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "panelizer/min_partition/region_grid.hpp"
#include "panelizer/solid_division.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using min_partition::PartitionGrid;

// The grid's cells seen along the rectangles' first growth: `lane` is a row for orientation 0
// (a column for 1), `step` the cell along it.
struct GreedyView {
    // Swapping row and column here lets the same loops serve both orientations. The grid is held
    // by reference and must outlive the view, and `taken` is indexed by row and column whichever
    // way the lanes run.
    const PartitionGrid& grid;
    bool wide;
    std::vector<std::vector<bool>> taken;

    // `xs` holds edges, one more than there are columns, so it must not be empty when this is
    // called.
    std::size_t lanes() const { return wide ? grid.cells.size() : grid.xs.size() - 1; }
    std::size_t steps() const { return wide ? grid.xs.size() - 1 : grid.cells.size(); }
    bool open(std::size_t lane, std::size_t step) const {
        const std::size_t row = wide ? lane : step;
        const std::size_t column = wide ? step : lane;
        return min_partition::cell_is_free(grid, row, column) && !taken[row][column];
    }
    void take(std::size_t lane, std::size_t step) {
        taken[wide ? lane : step][wide ? step : lane] = true;
    }
    // lane1 and step1 are exclusive as cells, yet as edge indexes they name the far edge of the
    // last cell. With xs = 0, 400, 1000, columns 0 to 2 give x = 0 and width 1000.
    Rect rect(std::size_t lane0, std::size_t lane1, std::size_t step0, std::size_t step1) const {
        const std::size_t r0 = wide ? lane0 : step0;
        const std::size_t r1 = wide ? lane1 : step1;
        const std::size_t c0 = wide ? step0 : lane0;
        const std::size_t c1 = wide ? step1 : lane1;
        return Rect{grid.xs[c0], grid.ys[r0], grid.xs[c1] - grid.xs[c0], grid.ys[r1] - grid.ys[r0]};
    }
};

// The rectangle from (lane, step): along its lane as far as the cells are open, then over the
// following lanes while the whole run is open.
Rect grow_rectangle(GreedyView& view, std::size_t lane, std::size_t step) {
    // The starting cell must be open, which the caller tests; otherwise the run would have no
    // length.
    std::size_t step_end = step;
    while (step_end < view.steps() && view.open(lane, step_end)) ++step_end;
    std::size_t lane_end = lane + 1;
    while (lane_end < view.lanes()) {
        // One closed cell rejects the whole lane, since a partly open lane would break the
        // rectangle.
        bool whole = true;
        for (std::size_t s = step; s < step_end && whole; ++s) whole = view.open(lane_end, s);
        if (!whole) break;
        ++lane_end;
    }
    // Marking the cells makes the sweep skip them and stops later rectangles from growing over
    // them.
    for (std::size_t l = lane; l < lane_end; ++l) {
        for (std::size_t s = step; s < step_end; ++s) view.take(l, s);
    }
    return view.rect(lane, lane_end, step, step_end);
}

}  // namespace

TargetArea subregion_area(const TargetArea& area, const Rect& rect) {
    TargetArea sub;
    // The corner is part of the id, so rectangles of one area that start at different places get
    // different ids.
    sub.id = fmt::format("{}-sub-{}-{}", area.id, rect.x, rect.y);
    sub.name = area.name;
    sub.quantity = area.quantity;
    sub.width = rect.width;
    sub.height = rect.height;
    sub.min_piece_width = area.min_piece_width;
    sub.allow_l_shapes = false;
    sub.joist_axis = area.joist_axis;
    sub.lay_direction = area.lay_direction;
    // A sub-region whose edge is off the joist grid is divided as if it had no joists.
    if (area.joist_spacing && *area.joist_spacing > 0) {
        // The sub-area counts joists from its own corner, so its lines match the real ones only if
        // that corner is on a line. With spacing 400, a start at 800 keeps the joists and a start
        // at 500 drops them.
        const Mm start = area.joist_axis == CutAxis::VERTICAL ? rect.x : rect.y;
        if (start % *area.joist_spacing == 0) sub.joist_spacing = area.joist_spacing;
    }
    return sub;
}

std::vector<SubdivisionNode> subregion_alternatives(const std::vector<SubdivisionNode>& trees) {
    std::vector<SubdivisionNode> simplest = trees;
    // A stable sort keeps the division's own order among trees that compare equal.
    std::stable_sort(simplest.begin(), simplest.end(), subdivision_sort_key);
    std::vector<SubdivisionNode> out;
    auto add = [&](const SubdivisionNode& tree) {
        if (!contains_node(tree, out)) out.push_back(tree);
    };
    // Trees A, B, C whose simplest order is C, A, B give C, A, B: the first round adds C and A,
    // the second finds A present and adds B.
    for (std::size_t i = 0; i < trees.size(); ++i) {
        add(simplest[i]);
        add(trees[i]);
        // Tested after both additions, so a round that starts with seven trees can end with nine.
        if (out.size() >= kMaxSubregionAlternatives) break;
    }
    return out;
}

std::vector<std::vector<PlacedTree>> combine_alternatives(
    const CandidateLayout& layout, const std::vector<std::vector<SubdivisionNode>>& alternatives) {
    if (layout.empty()) return std::vector<std::vector<PlacedTree>>(1);
    std::size_t longest = 0;
    for (const auto& own : alternatives) longest = std::max(longest, own.size());
    // A rectangle without any tree leaves nothing to combine.
    const bool each_has_one = alternatives.size() == layout.size() &&
                              std::none_of(alternatives.begin(), alternatives.end(),
                                           [](const auto& own) { return own.empty(); });
    // This is no combination at all, unlike the single empty one for an empty layout. It also
    // protects `own.size() - 1` below from wrapping on an empty list.
    if (!each_has_one) return {};
    // Lists of three and one alternatives give three combinations, the shorter list repeating its
    // last tree.
    const std::size_t count = std::min(longest, kMaxSubregionCombinations);
    std::vector<std::vector<PlacedTree>> combinations(count);
    for (std::size_t t = 0; t < count; ++t) {
        combinations[t].reserve(layout.size());
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const auto& own = alternatives[i];
            combinations[t].push_back(
                PlacedTree{layout[i].x, layout[i].y, own[std::min(t, own.size() - 1)]});
        }
    }
    return combinations;
}

CandidateLayout greedy_solid_rectangles(const TargetArea& area, std::uint8_t orientation) {
    const PartitionGrid grid = min_partition::build_region_grid(area);
    // Fewer than two edges in either direction enclose no cell, and the column count below relies
    // on this check.
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return {};
    GreedyView view{grid, orientation == 0, {}};
    view.taken.assign(grid.cells.size(), std::vector<bool>(grid.xs.size() - 1, false));
    CandidateLayout out;
    // Each free cell ends up in exactly one rectangle. On a 2 by 2 grid whose lower right cell is
    // void, orientation 0 gives the top row and then the lower left cell, while orientation 1
    // gives the left column and then the upper right cell.
    for (std::size_t lane = 0; lane < view.lanes(); ++lane) {
        for (std::size_t step = 0; step < view.steps(); ++step) {
            if (view.open(lane, step)) out.push_back(grow_rectangle(view, lane, step));
        }
    }
    return out;
}

EngineResult<std::vector<SubdivisionNode>> check_subregion(const StockSheet& sheet,
                                                           const TargetArea& area,
                                                           const Rect& rect) {
    const Mm m = area.min_piece_width;
    // Checked before dividing so that the error can name the rectangle's own size; a side equal to
    // the minimum passes.
    if (rect.width < m || rect.height < m) {
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format(fmt::runtime(kReasonSubregionTooSmall), rect.width, rect.height, m)));
    }
    return divide_solid_area(sheet, subregion_area(area, rect));
}

EngineResult<std::vector<std::vector<PlacedTree>>> combine_subregion_trees(
    const StockSheet& sheet, const TargetArea& area, const CandidateLayout& layout) {
    std::vector<std::vector<SubdivisionNode>> alternatives;
    alternatives.reserve(layout.size());
    // The alternatives must stay in layout order, because combine_alternatives matches them to
    // rectangles by index.
    for (const Rect& r : layout) {
        auto trees = check_subregion(sheet, area, r);
        if (!trees) return engine_failure(std::move(trees.error()));
        alternatives.push_back(subregion_alternatives(*trees));
    }
    return combine_alternatives(layout, alternatives);
}

}  // namespace korva::panelizer
