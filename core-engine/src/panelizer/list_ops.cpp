/*
 * Filters candidate layouts and voids, reshapes intervals and positions, and builds subdivision
 * nodes, course choices and panels from plain lists. No state is kept between calls: result lists
 * are new vectors, except that the layout filter erases in place. Several public functions only
 * forward to helpers in the unnamed namespace, so a change to such a helper reaches the functions
 * that share it. Lists taken by rvalue reference are emptied explicitly before the return, even
 * where their elements were only read.
 */
#include "panelizer/list_ops.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "json/result.hpp"

namespace korva::panelizer {

namespace {

// A piece edge meets the supports when it lies on the area's edge or on a support line.
bool on_support(std::uint64_t position, std::uint64_t spacing) {
    // Position 0 counts as a support line: with spacing 400, positions 0, 400 and 800 pass and 600
    // does not. The spacing must not be zero, which is_valid_piece rules out before it calls this.
    return position % spacing == 0;
}

// The minimum applies to both sides. With joists only one axis is tested, x for VERTICAL and y
// otherwise, and only the end of a piece may use the area's far edge instead of a support line.
// With spacing 400 in an area 1000 wide, a piece from 800 to 1000 passes, while one from 600 to
// 1000 fails at its start.
bool is_valid_piece(const Rect& r, const TargetArea& area) {
    const Mm p = area.min_piece_width;
    if (r.width < p || r.height < p) return false;
    if (!area.joist_spacing) return true;
    const std::uint64_t s = *area.joist_spacing;
    if (s == 0) return false;
    if (area.joist_axis == CutAxis::VERTICAL) {
        return on_support(r.x, s) && (r.right() == area.width || on_support(r.right(), s));
    }
    return on_support(r.y, s) && (r.top() == area.height || on_support(r.top(), s));
}

// A void copied into the frame of a strip that begins at `origin`.
VoidRect moved_void(const VoidRect& v, Mm origin, bool along_x) {
    VoidRect copy = v;
    if (along_x) {
        copy.x = sat_sub(v.x, origin);
    } else {
        copy.y = sat_sub(v.y, origin);
    }
    return copy;
}

// The part of lo..hi that a void edge from `start` over `length` covers, when not empty.
void keep_overlap(std::vector<Interval>& out, Mm lo, Mm hi, Mm start, Mm length) {
    const Mm s = std::max(lo, start);
    // The end is added in 64 bits and clipped to hi before it is narrowed to Mm. For lo 100, hi
    // 500, start 300 and length 400 the end is min(500, 700), so 300..500 is kept.
    const Mm e = sat_mm(std::min<std::uint64_t>(hi, static_cast<std::uint64_t>(start) + length));
    // The strict test drops an edge that misses lo..hi or only touches it at one point.
    if (s < e) out.emplace_back(s, e);
}

std::vector<SubdivisionNode> leaves_across(std::vector<Mm>&& lengths, Mm fixed,
                                           bool fixed_is_width) {
    std::vector<SubdivisionNode> out;
    out.reserve(lengths.size());
    for (Mm v : lengths) {
        out.push_back(fixed_is_width ? SubdivisionNode::leaf(fixed, v)
                                     : SubdivisionNode::leaf(v, fixed));
    }
    lengths.clear();
    return out;
}

// The rows of a grid: one per height, each a leaf per width.
std::vector<SubdivisionNode> fold_size_lists(const std::vector<Mm>& heights,
                                             const std::vector<Mm>& widths) {
    std::vector<SubdivisionNode> rows;
    rows.reserve(heights.size());
    for (Mm h : heights) {
        std::vector<SubdivisionNode> leaves;
        leaves.reserve(widths.size());
        for (Mm w : widths) leaves.push_back(SubdivisionNode::leaf(w, h));
        rows.push_back(SubdivisionNode::row(std::move(leaves)));
    }
    return rows;
}

// Takes widths first while fold_size_lists takes heights first; both are vectors of Mm, so the
// compiler would not notice a swapped pair.
std::vector<SubdivisionNode> fold_leaf_sizes(const std::vector<Mm>& widths,
                                             const std::vector<Mm>& heights) {
    std::vector<SubdivisionNode> out;
    out.push_back(SubdivisionNode::column(fold_size_lists(heights, widths)));
    return out;
}

// The clamp works per course, so a short course stays at its last alternative while longer ones
// advance: with k = 2, a course with two alternatives gives index 1 and one with five gives index
// 2. The first course without alternatives ends the call, and the choices gathered so far are
// dropped.
Result<std::vector<CourseChoice>> fold_course_rows(
    const std::vector<CourseAlternatives>& courses, std::size_t k) {
    std::vector<CourseChoice> out;
    out.reserve(courses.size());
    for (std::size_t i = 0; i < courses.size(); ++i) {
        const auto& alternatives = courses[i].alternatives;
        if (alternatives.empty()) {
            return std::unexpected(fmt::format("course {} has no alternatives", i));
        }
        // Relies on the empty test above, since size() - 1 would wrap around for an empty list.
        const std::size_t pick = std::min(k, alternatives.size() - 1);
        out.push_back(CourseChoice{courses[i].value, alternatives[pick]});
    }
    return out;
}

std::vector<PanelSpec> fold_tree_items(const std::map<PanelKey, PanelEntry>& pieces,
                                       bool grain_locked) {
    std::vector<PanelSpec> out;
    out.reserve(pieces.size());
    for (const auto& [key, entry] : pieces) {
        PanelSpec panel;
        panel.id = entry.id;
        panel.width = key.width;
        panel.height = key.height;
        panel.quantity = entry.quantity;
        panel.rotatable = !grain_locked;
        panel.cutouts = entry.cutouts;
        if (entry.cutouts.size() == 1) panel.cutout = entry.cutouts.front();
        out.push_back(std::move(panel));
    }
    return out;
}

}  // namespace

// ---- filters and reshaping ----------------------------------------------------------------

bool is_valid_layout(const CandidateLayout& layout, const TargetArea& area) {
    return std::all_of(layout.begin(), layout.end(),
                       [&](const Rect& r) { return is_valid_piece(r, area); });
}

void retain_valid_layouts(std::vector<CandidateLayout>& layouts, const TargetArea& area) {
    std::erase_if(layouts, [&](const CandidateLayout& l) { return !is_valid_layout(l, area); });
}

// A void that crosses lo or hi is left out whole, not clipped. With lo and origin 1000 and hi
// 2000, a void at x 1200 of width 300 is kept at x 200, while one at 1800 ends at 2100 and is
// dropped.
std::vector<VoidRect> collect_voids_in_span_x(const std::vector<VoidRect>& voids, Mm lo, Mm hi,
                                              Mm origin) {
    std::vector<VoidRect> out;
    for (const VoidRect& v : voids) {
        if (v.x >= lo && static_cast<std::uint64_t>(v.x) + v.width <= hi) {
            out.push_back(moved_void(v, origin, true));
        }
    }
    return out;
}

std::vector<VoidRect> collect_voids_in_span_y(const std::vector<VoidRect>& voids, Mm lo, Mm hi,
                                              Mm origin) {
    std::vector<VoidRect> out;
    for (const VoidRect& v : voids) {
        if (v.y >= lo && static_cast<std::uint64_t>(v.y) + v.height <= hi) {
            out.push_back(moved_void(v, origin, false));
        }
    }
    return out;
}

// Selects by index, not by value, so an equal rectangle at another position stays.
std::vector<Rect> collect_rects_except_pair(const std::vector<Rect>& rects, std::size_t a,
                                            std::size_t b) {
    std::vector<Rect> out;
    out.reserve(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (i != a && i != b) out.push_back(rects[i]);
    }
    return out;
}

// A void adds at most one interval, whichever of its edges is on the line. The result follows the
// order of the voids and is neither sorted nor merged, so intervals can overlap.
std::vector<Interval> void_edges_on_vertical_line(const std::vector<VoidRect>& voids, Mm line,
                                                  Mm lo, Mm hi) {
    std::vector<Interval> out;
    for (const VoidRect& v : voids) {
        if (v.x == line || static_cast<std::uint64_t>(v.x) + v.width == line) {
            keep_overlap(out, lo, hi, v.y, v.height);
        }
    }
    return out;
}

std::vector<Interval> void_edges_on_horizontal_line(const std::vector<VoidRect>& voids, Mm line,
                                                    Mm lo, Mm hi) {
    std::vector<Interval> out;
    for (const VoidRect& v : voids) {
        if (v.y == line || static_cast<std::uint64_t>(v.y) + v.height == line) {
            keep_overlap(out, lo, hi, v.x, v.width);
        }
    }
    return out;
}

// Mirroring swaps the ends of each interval and reverses their order, so walking backwards keeps
// an ascending list ascending. With length 1000, (100, 300), (500, 600) becomes (400, 500), (700,
// 900).
std::vector<Interval> mirror_intervals(std::vector<Interval>&& intervals, Mm length) {
    std::vector<Interval> out;
    out.reserve(intervals.size());
    for (auto it = intervals.rbegin(); it != intervals.rend(); ++it) {
        out.emplace_back(sat_sub(length, it->second), sat_sub(length, it->first));
    }
    intervals.clear();
    return out;
}

bool contains_positions(const std::vector<Mm>& positions,
                        const std::vector<std::vector<Mm>>& tried) {
    return std::find(tried.begin(), tried.end(), positions) != tried.end();
}

// ---- subdivision-tree nodes ---------------------------------------------------------------

std::vector<SubdivisionNode> collect_row_items(std::vector<Mm>&& lengths, Mm fixed,
                                               bool fixed_is_width) {
    return leaves_across(std::move(lengths), fixed, fixed_is_width);
}

std::vector<SubdivisionNode> collect_cut_items(std::vector<Mm>&& lengths, Mm fixed,
                                               bool fixed_is_width) {
    return leaves_across(std::move(lengths), fixed, fixed_is_width);
}

std::vector<SubdivisionNode> collect_grid_rows(const std::vector<Mm>& heights,
                                               const std::vector<Mm>& widths) {
    return fold_size_lists(heights, widths);
}

// Absent and empty widths differ: absent gives no node, while an empty list still gives a column
// whose rows have no leaves.
std::vector<SubdivisionNode> collect_area_pieces(std::optional<std::vector<Mm>>&& widths,
                                                 const std::vector<Mm>& heights) {
    if (!widths) return {};
    auto out = fold_leaf_sizes(*widths, heights);
    widths.reset();
    return out;
}

std::vector<SubdivisionNode> fold_row_pieces(const std::vector<Mm>& sizes,
                                             const std::vector<Mm>& inner_sizes, bool size_is_width,
                                             bool along_x) {
    std::vector<SubdivisionNode> out;
    out.reserve(sizes.size());
    for (Mm v : sizes) {
        std::vector<SubdivisionNode> leaves;
        leaves.reserve(inner_sizes.size());
        for (Mm w : inner_sizes) {
            leaves.push_back(size_is_width ? SubdivisionNode::leaf(v, w)
                                           : SubdivisionNode::leaf(w, v));
        }
        // A lone leaf is unwrapped, so no split with a single child is made here.
        if (leaves.size() == 1) {
            out.push_back(std::move(leaves.front()));
        } else {
            out.push_back(SubdivisionNode::split(std::move(leaves), along_x));
        }
    }
    return out;
}

std::vector<AreaOption> trees_to_options(std::vector<SubdivisionNode>&& trees) {
    std::vector<AreaOption> out;
    out.reserve(trees.size());
    for (SubdivisionNode& tree : trees) out.push_back(AreaOption::tree(std::move(tree)));
    trees.clear();
    return out;
}

Result<std::vector<CourseChoice>> pick_course_alternatives(
    const std::vector<CourseAlternatives>& courses, std::size_t k) {
    return fold_course_rows(courses, k);
}

// ---- panels, positions ---------------------------------------------------------------------

std::vector<PanelSpec> collect_panel_specs(const std::map<PanelKey, PanelEntry>& pieces,
                                           bool grain_locked) {
    return fold_tree_items(pieces, grain_locked);
}

std::vector<Mm> collect_candidates(PositionSet&& positions) {
    std::vector<Mm> out;
    out.reserve(positions.size());
    for (Mm p : positions) {
        if (p != 0) out.push_back(p);
    }
    positions.clear();
    return out;
}

std::vector<Mm> collect_joist_lines(PositionSet&& positions) {
    std::vector<Mm> out(positions.begin(), positions.end());
    positions.clear();
    return out;
}

std::vector<std::uint32_t> collect_index_range(std::uint32_t a, std::uint32_t b, bool exhausted) {
    std::vector<std::uint32_t> out;
    if (exhausted || b < a) return out;
    out.reserve(static_cast<std::size_t>(b - a) + 1);
    // The 64-bit counter can pass b even when b is the largest 32-bit value; a 32-bit one would
    // wrap to 0 and the loop would not end.
    for (std::uint64_t i = a; i <= b; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// The index counts parts of the whole split, so a caller can ask for a slice of it. For 1000 in
// three parts, q is 333 and r is 1: 0..3 gives 334, 333, 333 and 1..3 gives 333, 333.
std::vector<Mm> near_equal_lengths(std::size_t a, std::size_t b, Mm q, std::size_t r) {
    std::vector<Mm> out;
    if (b <= a) return out;
    out.reserve(b - a);
    for (std::size_t i = a; i < b; ++i) out.push_back(i < r ? sat_add(q, 1) : q);
    return out;
}

}  // namespace korva::panelizer
