/*
 * Turns the waste leaves of a guillotine tree into pieces and remainders, and reads a finished
 * tree back as placements and offcuts. Both ways of placing a piece go through split_leaf, whose
 * small subtree is assigned over the leaf's own node, so the rest of the tree stays as it was. A
 * leaf is reached either by counting along a walk or through a kept list, and both follow the same
 * depth-first order, so position n means the same leaf in each. The walks share one explicit-stack
 * routine, and a waste leaf with a side of 0 is passed over.
 */
#include "packer/guillotine/cut_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace korva::guillotine {

namespace {

// The nodes of a tree in depth-first order, first before second, without recursion: trees grow
// one level per placed piece and may come from outside.
template <class Node, class Visit>
void walk_depth_first(Node& tree, Visit&& visit) {
    // The second child is pushed before the first because the stack hands back the last one
    // pushed. The visitor sees a node before its children are looked up, and a false from it ends
    // the whole walk, not just that branch.
    std::vector<Node*> stack{&tree};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) return;
        if (auto* split = node->as_split()) {
            stack.push_back(split->second.get());
            stack.push_back(split->first.get());
        }
    }
}

// A remainder eaten whole by the kerf stays in the tree as a leaf with a side of 0. Counting it
// would shift the leaf positions and offer room that is not there.
bool is_usable_waste(const WasteNode& w) {
    return w.width > 0 && w.height > 0;
}

// Piece in the leaf's corner, beside it the remainder(s); the kerf may eat a remainder whole.
GuillotineNode split_leaf(const Rect& leaf, const LeafPiece& placed) {
    const Mm x = leaf.x;
    const Mm y = leaf.y;
    const Mm W = leaf.width;
    const Mm H = leaf.height;
    const Mm w = placed.width;
    const Mm h = placed.height;
    const Mm k = placed.kerf;
    auto piece =
        GuillotineNode::piece(Rect{x, y, w, h}, std::string(placed.panel_id), placed.rotated);
    // An exact fit needs no cut: no split and no empty waste leaf is made, and the kerf goes
    // unused.
    if (w == W && h == H) return piece;

    // Remainder above a part of height h (and width span_w), and right of a part of width w.
    const auto below = [&](Mm span_w) {
        // With H = 1000, h = 600 and k = 4 the remainder starts at y + 604 and is 396 high. With h
        // = 998 the kerf would reach past the leaf, so the start is held at y + 1000 and the
        // height becomes 0 instead of wrapping.
        return GuillotineNode::waste(
            Rect{x, sat_add(y, std::min(sat_add(h, k), H)), span_w, sat_sub(H, sat_add(h, k))});
    };
    const auto beside = [&](Mm span_h) {
        return GuillotineNode::waste(
            Rect{sat_add(x, std::min(sat_add(w, k), W)), y, sat_sub(W, sat_add(w, k)), span_h});
    };
    if (w == W) {
        return GuillotineNode::split(leaf, CutAxis::HORIZONTAL, sat_add(y, h), k, std::move(piece),
                                     below(W));
    }
    if (h == H) {
        return GuillotineNode::split(leaf, CutAxis::VERTICAL, sat_add(x, w), k, std::move(piece),
                                     beside(H));
    }
    // Example: a 700 x 200 piece in a 1000 x 600 leaf leaves 300 beside it and 400 below. Mode 0
    // cuts vertically first as 1000 > 600, mode 1 horizontally as 300 is not above 400, mode 2
    // vertically. When the leftovers are equal, mode 1 cuts horizontally first and mode 2
    // vertically.
    bool vertical_first = false;
    switch (placed.split_mode) {
        case 0:
            vertical_first = W > H;
            break;
        case 1:
            vertical_first = W - w > H - h;
            break;
        default:
            vertical_first = W - w <= H - h;
            break;
    }
    if (vertical_first) {
        // The piece shares a column of width w with the remainder under it, so the remainder
        // beside it keeps the full height H. Depth-first, the one in the column comes before the
        // one beside it.
        auto column = GuillotineNode::split(Rect{x, y, w, H}, CutAxis::HORIZONTAL, sat_add(y, h), k,
                                            std::move(piece), below(w));
        return GuillotineNode::split(leaf, CutAxis::VERTICAL, sat_add(x, w), k, std::move(column),
                                     beside(H));
    }
    // The mirror case: the row is only h high, and the remainder past the horizontal cut keeps the
    // full width W.
    auto row = GuillotineNode::split(Rect{x, y, W, h}, CutAxis::VERTICAL, sat_add(x, w), k,
                                     std::move(piece), beside(h));
    return GuillotineNode::split(leaf, CutAxis::HORIZONTAL, sat_add(y, h), k, std::move(row),
                                 below(W));
}

}  // namespace

namespace {

// Splits the n-th usable Waste leaf (depth-first, counted on from `counter`) around the piece;
// the node that now holds the piece and its remainders, or none when there is no such leaf or
// the piece does not fit it.
GuillotineNode* split_waste_leaf(GuillotineNode& tree, std::uint64_t n, std::uint64_t& counter,
                                 const LeafPiece& piece) {
    GuillotineNode* target = nullptr;
    walk_depth_first(tree, [&](GuillotineNode& node) {
        const WasteNode* waste = node.as_waste();
        if (waste == nullptr || !is_usable_waste(*waste)) return true;
        // The leaf that matches is not counted, so the counter rests at n. The tree is changed
        // only after the walk has ended, when no node pointer on the stack is needed any more.
        if (counter == n) {
            target = &node;
            return false;
        }
        ++counter;
        return true;
    });
    if (target == nullptr) return nullptr;
    const Rect leaf = target->rect();
    // A misfit would wrap the remainders' sizes; the cascade calls this with its own trees.
    if (piece.width > leaf.width || piece.height > leaf.height) return nullptr;
    *target = split_leaf(leaf, piece);
    return target;
}

}  // namespace

bool place_in_waste_leaf(GuillotineNode& tree, std::uint64_t n, std::uint64_t& counter,
                         const LeafPiece& piece) {
    return split_waste_leaf(tree, n, counter, piece) != nullptr;
}

bool place_in_waste_leaf(std::vector<WasteLeaf>& leaves, std::size_t n, const LeafPiece& piece) {
    if (n >= leaves.size()) return false;
    const Rect leaf = leaves[n].rect;
    if (piece.width > leaf.width || piece.height > leaf.height) return false;
    GuillotineNode& node = *leaves[n].node;
    node = split_leaf(leaf, piece);
    // The remainders take the old leaf's position: splitting B in [A, B, C] gives [A, B1, B2, C],
    // or [A, C] when the piece fills B exactly. They are gathered after the assignment to the
    // node, so their pointers lead into the tree itself.
    std::vector<WasteLeaf> remainders;
    collect_waste_leaves(node, remainders);
    const auto at = leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(n));
    leaves.insert(at, remainders.begin(), remainders.end());
    return true;
}

void collect_waste_leaves(GuillotineNode& tree, std::vector<WasteLeaf>& out) {
    walk_depth_first(tree, [&](GuillotineNode& node) {
        if (const WasteNode* waste = node.as_waste(); waste != nullptr && is_usable_waste(*waste)) {
            out.push_back(WasteLeaf{waste->rect(), &node});
        }
        return true;
    });
}

void collect_waste_rects(const GuillotineNode& tree, std::vector<Rect>& out) {
    walk_depth_first(tree, [&](const GuillotineNode& node) {
        if (const WasteNode* waste = node.as_waste(); waste != nullptr && is_usable_waste(*waste)) {
            out.push_back(waste->rect());
        }
        return true;
    });
}

void collect_tree_output(const GuillotineNode& tree, const OffcutRule& rule, TreeOutput& out) {
    walk_depth_first(tree, [&](const GuillotineNode& node) {
        if (const PieceNode* piece = node.as_piece()) {
            PlacedPiece placed;
            placed.panel_id = piece->panel_id;
            placed.x = piece->x;
            placed.y = piece->y;
            placed.width = piece->width;
            placed.height = piece->height;
            placed.rotated = piece->rotated;
            placed.cut_order = out.next_cut_order;
            out.placements.push_back(std::move(placed));
            out.next_cut_order = sat_add(out.next_cut_order, 1);
            out.used_area = sat_add64(out.used_area, area_of(piece->width, piece->height));
        } else if (const WasteNode* waste = node.as_waste()) {
            // The test for an empty leaf still matters when the minimum is 0, since a leaf with a
            // side of 0 would then pass the size test.
            if (is_usable_waste(*waste) && waste->width >= rule.min_usable_offcut &&
                waste->height >= rule.min_usable_offcut) {
                OffcutSheet offcut;
                // Numbered before the offcut is appended, so a list that already holds two
                // continues with 3, even across several trees.
                offcut.id = fmt::format("{}{}", rule.id_prefix, out.offcuts.size() + 1);
                offcut.width = waste->width;
                offcut.height = waste->height;
                offcut.quantity = 1;
                offcut.has_grain = rule.has_grain;
                offcut.grain_direction = GrainDirection::AUTO;
                out.offcuts.push_back(std::move(offcut));
                out.usable_offcut_area =
                    sat_add64(out.usable_offcut_area, area_of(waste->width, waste->height));
            }
        }
        return true;
    });
}

}  // namespace korva::guillotine
