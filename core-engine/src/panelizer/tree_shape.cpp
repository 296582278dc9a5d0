/*
 * Measures, flattens, lists and builds subdivision trees, and tests cut positions and corner
 * voids. Nodes of a split store no size, so sizes are worked out recursively from the leaves, and
 * the leaf listing and the sort order build on that. Sums saturate in 64 bits instead of wrapping.
 * Normalizing changes the tree in place, while the measuring functions leave it untouched.
 */
#include "panelizer/tree_shape.hpp"

#include <utility>

namespace korva::panelizer {

TreeSize subdivision_size(const SubdivisionNode& node) {
    if (const auto* leaf = node.as_leaf()) return {leaf->width, leaf->height};
    return subdivision_size(*node.as_split());
}

// Only the extent along the split adds up; the one across is the first child's, and the others are
// not compared here. A row of 600x1200 and 400x1200 measures 1000x1200, and a split without
// children measures zero.
TreeSize subdivision_size(const SubdivisionSplit& split) {
    if (split.children.empty()) return {};
    const TreeSize first = subdivision_size(split.children.front());
    TreeSize size = first;
    for (std::size_t i = 1; i < split.children.size(); ++i) {
        const TreeSize child = subdivision_size(split.children[i]);
        if (split.along_x) {
            size.width = sat_add64(size.width, child.width);
        } else {
            size.height = sat_add64(size.height, child.height);
        }
    }
    return size;
}

bool tree_has_size(const SubdivisionNode& node, Mm width, Mm height) {
    // Compared as unnarrowed sums, so a total too large for Mm cannot be cut down to a false
    // match.
    return subdivision_size(node) == TreeSize{width, height};
}

void normalize_subdivision_tree(SubdivisionNode& node) {
    auto* split = node.as_split();
    if (split == nullptr) return;
    // Children go first, so one level of merging is enough. In row[A, column[row[B, C]]] the
    // column collapses to its only child, and the resulting row then merges into row[A, B, C].
    for (SubdivisionNode& child : split->children) normalize_subdivision_tree(child);
    std::vector<SubdivisionNode> flat;
    flat.reserve(split->children.size());
    for (SubdivisionNode& child : split->children) {
        auto* inner = child.as_split();
        if (inner != nullptr && inner->along_x == split->along_x) {
            for (SubdivisionNode& grandchild : inner->children)
                flat.push_back(std::move(grandchild));
        } else {
            flat.push_back(std::move(child));
        }
    }
    split->children = std::move(flat);
    if (split->children.size() == 1) {
        // The child is moved into a local first, because assigning to the node destroys the split
        // that owns the child.
        SubdivisionNode only = std::move(split->children.front());
        node = std::move(only);
    }
}

// x and y are copies that serve as a cursor, so moving them for one child's siblings does not
// affect the caller. Leaves come out depth first, in child order.
void collect_subdivision_leaves(const SubdivisionNode& node, Mm x, Mm y, std::vector<Rect>& out) {
    if (const auto* leaf = node.as_leaf()) {
        out.push_back(Rect{x, y, leaf->width, leaf->height});
        return;
    }
    const auto& split = *node.as_split();
    for (const SubdivisionNode& child : split.children) {
        collect_subdivision_leaves(child, x, y, out);
        const TreeSize size = subdivision_size(child);
        if (split.along_x) {
            x = sat_mm(sat_add64(x, size.width));
        } else {
            y = sat_mm(sat_add64(y, size.height));
        }
    }
}

std::uint64_t subdivision_leaf_count(const SubdivisionNode& node) {
    if (node.as_leaf() != nullptr) return 1;
    std::uint64_t count = 0;
    for (const SubdivisionNode& child : node.as_split()->children) {
        count += subdivision_leaf_count(child);
    }
    return count;
}

// Acts as a less-than test, not as a key: fewer leaves, then smaller width, then smaller height.
// Trees equal in all three are not less either way, as the standard sorts require.
bool subdivision_sort_key(const SubdivisionNode& a, const SubdivisionNode& b) {
    const std::uint64_t la = subdivision_leaf_count(a);
    const std::uint64_t lb = subdivision_leaf_count(b);
    if (la != lb) return la < lb;
    const TreeSize sa = subdivision_size(a);
    const TreeSize sb = subdivision_size(b);
    if (sa.width != sb.width) return sa.width < sb.width;
    return sa.height < sb.height;
}

std::vector<Mm> split_evenly(Mm length, Count n) {
    // Covers n = 0 as well, which would otherwise divide by zero.
    if (n <= 1) return {length};
    const Mm q = length / n;
    const Mm r = length % n;
    std::vector<Mm> parts;
    parts.reserve(n);
    // The first r parts take one unit more, so the sum is exact: 1000 in 3 parts gives 334, 333,
    // 333.
    for (Count i = 0; i < n; ++i) parts.push_back(i < r ? q + 1 : q);
    return parts;
}

SubdivisionNode build_strip_row(Mm thickness, const std::vector<Mm>& lengths, bool along_x) {
    auto strip = [&](Mm length) {
        return along_x ? SubdivisionNode::leaf(length, thickness)
                       : SubdivisionNode::leaf(thickness, length);
    };
    // A single length gives a bare leaf, the same form that normalizing would leave.
    if (lengths.size() == 1) return strip(lengths.front());
    std::vector<SubdivisionNode> leaves;
    leaves.reserve(lengths.size());
    for (Mm length : lengths) leaves.push_back(strip(length));
    return SubdivisionNode::split(std::move(leaves), along_x);
}

std::vector<Mm> collect_valid_cut_positions(const std::vector<Mm>& candidates,
                                            const CutWindow& window) {
    // Bound by position, so the order must follow CutWindow's fields.
    const auto& [lo, hi, greatest_first, least, joist_spacing, exempt_a, exempt_b] = window;
    std::vector<Mm> kept;
    for (Mm b : candidates) {
        // Must come before the next test, whose unsigned differences would wrap for a position
        // outside the window.
        if (b <= lo || b >= hi) continue;
        // The upper limit applies only to the piece before the joint, since what follows may be
        // cut again. With lo = 0, hi = 2500, limits 300 to 1200 and spacing 400, 1200 stays, 200
        // is too short, 1600 too long and 1000 off the grid.
        if (b - lo > greatest_first || b - lo < least || hi - b < least) continue;
        if (joist_spacing && *joist_spacing != 0 && b != exempt_a && b != exempt_b &&
            b % *joist_spacing != 0) {
            continue;
        }
        kept.push_back(b);
    }
    return kept;
}

bool is_corner_void(const VoidRect& v, Mm width, Mm height) {
    // The void must touch the left or right edge, and below likewise the top or bottom. In an area
    // of width 1000, a void of width 300 at x = 700 passes because 700 + 300 = 1000.
    if (v.x != 0 && static_cast<std::uint64_t>(v.x) + v.width != width) return false;
    if (v.y != 0 && static_cast<std::uint64_t>(v.y) + v.height != height) return false;
    // A void as wide or as high as the area would take a whole strip off it instead of a corner.
    return v.width != 0 && v.height != 0 && v.width < width && v.height < height;
}

}  // namespace korva::panelizer
