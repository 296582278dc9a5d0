#pragma once

// Reading and reshaping subdivision trees, and the small length rules the tree builders share.
// Every operation touches only its arguments.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/area.hpp"
#include "model/units.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// A tree's size. Sums are kept in 64 bits so that a tree too large for 32 bits never equals an
// area's size after wrapping.
struct TreeSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    friend bool operator==(const TreeSize&, const TreeSize&) = default;
};

// A leaf's size; a row sums the children's widths and takes the first child's height, a column
// the reverse; an empty split is (0, 0).
TreeSize subdivision_size(const SubdivisionNode& node);
TreeSize subdivision_size(const SubdivisionSplit& split);
// Whether the tree is exactly width x height.
bool tree_has_size(const SubdivisionNode& node, Mm width, Mm height);

// The normal form: a child split along the parent's axis is replaced by its own children, and a
// split left with one child becomes that child. Children first.
void normalize_subdivision_tree(SubdivisionNode& node);

// Appends one rectangle per leaf, depth first, children in order, with the tree's corner at
// (x, y). Offsets saturate at the top of the 32-bit range.
void collect_subdivision_leaves(const SubdivisionNode& node, Mm x, Mm y, std::vector<Rect>& out);

std::uint64_t subdivision_leaf_count(const SubdivisionNode& node);

// Fewer leaves first, then narrower, then lower. Meant for a stable sort.
bool subdivision_sort_key(const SubdivisionNode& a, const SubdivisionNode& b);

// n near-equal parts of `length`, the first `length mod n` one longer; [length] for n <= 1.
std::vector<Mm> split_evenly(Mm length, Count n);

// One length gives the leaf (length, thickness) when `along_x`, else (thickness, length);
// several give a split along `along_x` of those leaves in order.
SubdivisionNode build_strip_row(Mm thickness, const std::vector<Mm>& lengths, bool along_x);

// Where a cut b may fall: lo < b < hi, b - lo <= greatest_first, b - lo >= least and
// hi - b >= least, and, with a non-zero joist spacing, b on a joist line or equal to one of the
// exempt positions.
struct CutWindow {
    Mm lo = 0;
    Mm hi = 0;
    Mm greatest_first = 0;
    Mm least = 0;
    std::optional<Mm> joist_spacing = std::nullopt;
    Mm exempt_a = 0;
    Mm exempt_b = 0;
};

// The candidate cut positions inside the window, in order.
std::vector<Mm> collect_valid_cut_positions(const std::vector<Mm>& candidates,
                                            const CutWindow& window);

// A non-empty void smaller than the area both ways that touches a vertical and a horizontal
// side of a width x height area.
bool is_corner_void(const VoidRect& v, Mm width, Mm height);

}  // namespace korva::panelizer
