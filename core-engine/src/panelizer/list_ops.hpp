#pragma once

// The panelizer's small list steps: filtering candidate layouts and voids, reshaping intervals,
// building subdivision-tree nodes, and turning the distinct pieces of an area into panels. Each is
// a pure function; a list taken by rvalue reference is given up by the caller.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/layout.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/panel_catalogue.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// The pieces of one way of covering an area, in area coordinates.
using CandidateLayout = std::vector<Rect>;
// A span (start, end) along one axis.
using Interval = std::pair<Mm, Mm>;
// Ascending distinct cut or joist positions.
using PositionSet = std::set<Mm>;

// ---- filters and reshaping ----------------------------------------------------------------

// Whether every piece of the layout is wide enough and, with supports, starts and ends on a
// support line or the area's edge. An empty layout passes.
bool is_valid_layout(const CandidateLayout& layout, const TargetArea& area);
// Drops the layouts that fail `is_valid_layout`; the others keep their order.
void retain_valid_layouts(std::vector<CandidateLayout>& layouts, const TargetArea& area);

// The voids lying wholly within lo..hi along x (edges included), moved so that `origin` is 0.
std::vector<VoidRect> collect_voids_in_span_x(const std::vector<VoidRect>& voids, Mm lo, Mm hi,
                                              Mm origin);
// The same along y.
std::vector<VoidRect> collect_voids_in_span_y(const std::vector<VoidRect>& voids, Mm lo, Mm hi,
                                              Mm origin);

// Every rectangle but those at positions a and b (a position past the end matches nothing).
std::vector<Rect> collect_rects_except_pair(const std::vector<Rect>& rects, std::size_t a,
                                            std::size_t b);

// The parts of lo..hi along y where a void's left or right edge lies on the line x = line.
std::vector<Interval> void_edges_on_vertical_line(const std::vector<VoidRect>& voids, Mm line,
                                                  Mm lo, Mm hi);
// The parts of lo..hi along x where a void's top or bottom edge lies on the line y = line.
std::vector<Interval> void_edges_on_horizontal_line(const std::vector<VoidRect>& voids, Mm line,
                                                    Mm lo, Mm hi);

// Intervals measured from the other end of a length: (L - end, L - start), in reverse order.
std::vector<Interval> mirror_intervals(std::vector<Interval>&& intervals, Mm length);

// Whether `tried` already holds exactly this list of positions.
bool contains_positions(const std::vector<Mm>& positions,
                        const std::vector<std::vector<Mm>>& tried);

// ---- subdivision-tree nodes ---------------------------------------------------------------

// One leaf per length: (fixed, v) as (width, height) when `fixed_is_width`, else (v, fixed).
std::vector<SubdivisionNode> collect_row_items(std::vector<Mm>&& lengths, Mm fixed,
                                               bool fixed_is_width);
// The span builder's form of `collect_row_items`, with the same rule.
std::vector<SubdivisionNode> collect_cut_items(std::vector<Mm>&& lengths, Mm fixed,
                                               bool fixed_is_width);

// One row per height, in order, of leaves (w, h) for every width w in order.
std::vector<SubdivisionNode> collect_grid_rows(const std::vector<Mm>& heights,
                                               const std::vector<Mm>& widths);
// Nothing without widths; otherwise one column holding the rows of `collect_grid_rows`.
std::vector<SubdivisionNode> collect_area_pieces(std::optional<std::vector<Mm>>&& widths,
                                                 const std::vector<Mm>& heights);

// One node per size v: the leaves (v, w) for every inner size w when `size_is_width`, else
// (w, v); a single leaf stands alone, none or several form a split along `along_x`.
std::vector<SubdivisionNode> fold_row_pieces(const std::vector<Mm>& sizes,
                                             const std::vector<Mm>& inner_sizes, bool size_is_width,
                                             bool along_x);

// Each tree as an option of the tree kind, in order.
std::vector<AreaOption> trees_to_options(std::vector<SubdivisionNode>&& trees);

// A course with its leading value and the nodes it may be laid as.
struct CourseAlternatives {
    std::uint64_t value = 0;
    std::vector<SubdivisionNode> alternatives;
};
struct CourseChoice {
    std::uint64_t value = 0;
    SubdivisionNode node;

    friend bool operator==(const CourseChoice&, const CourseChoice&) = default;
};
// For each course the alternative at min(k, last), copied whole. A course without any
// alternative has nothing to pick and fails.
Result<std::vector<CourseChoice>> pick_course_alternatives(
    const std::vector<CourseAlternatives>& courses, std::size_t k);

// ---- panels, positions ---------------------------------------------------------------------

// One panel per distinct piece, in the catalogue's key order. Panels may be turned only when no
// stock sheet has a locked grain.
std::vector<PanelSpec> collect_panel_specs(const std::map<PanelKey, PanelEntry>& pieces,
                                           bool grain_locked);

// The positions other than 0, ascending.
std::vector<Mm> collect_candidates(PositionSet&& positions);
// All positions, ascending.
std::vector<Mm> collect_joist_lines(PositionSet&& positions);

// a, a + 1, ..., b; empty when b < a or when the range is exhausted.
std::vector<std::uint32_t> collect_index_range(std::uint32_t a, std::uint32_t b,
                                               bool exhausted = false);

// For i in a..b (b excluded): q + 1 while i < r, q after; a length split into near-equal parts.
std::vector<Mm> near_equal_lengths(std::size_t a, std::size_t b, Mm q, std::size_t r);

}  // namespace korva::panelizer
