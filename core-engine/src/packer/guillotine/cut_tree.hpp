#pragma once

// Operations on a guillotine cut tree, shared by the greedy and BSP packers and by the search's
// genetic cascade, which edits its own trees with them.

#include <cstdint>
#include <string>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::guillotine {

// Which cut comes first when a piece is smaller than its leaf both ways:
// 0: the first cut runs parallel to the leaf's shorter side;
// 1: the larger leftover stays whole; 2 (and above): the smaller leftover stays whole.
using SplitMode = std::uint8_t;

// Replaces the n-th non-empty Waste leaf (depth-first, first before second, counted from 0) by
// a piece of width x height at the leaf's corner and the remainders beside it. `counter` must
// hold 0; every non-empty Waste leaf passed over adds 1 to it. Returns false, leaving the tree
// unchanged, when there is no such leaf or the piece does not fit it.
bool place_in_waste_leaf(GuillotineNode& tree, std::uint64_t n, std::uint64_t& counter,
                         const std::string& panel_id, Mm width, Mm height, bool rotated, Mm kerf,
                         SplitMode split_mode);

// A usable Waste leaf of a tree being filled, and the node that holds it. The node stays where
// it is while the tree is edited in place (children live on the heap), so no walk finds it again.
struct WasteLeaf {
    Rect rect;
    GuillotineNode* node = nullptr;
};

// Appends every Waste leaf of `tree` with both sides above 0, with its node, depth-first.
void collect_waste_leaves(GuillotineNode& tree, std::vector<WasteLeaf>& out);

// Splits `leaves[n]`'s node around the piece as place_in_waste_leaf does; the leaf gives way, in
// place, to the waste leaves of its remainders, so the list stays the tree's depth-first list.
// False, changing nothing, when there is no such leaf or the piece does not fit it.
bool place_in_waste_leaf(std::vector<WasteLeaf>& leaves, std::size_t n, const std::string& panel_id,
                         Mm width, Mm height, bool rotated, Mm kerf, SplitMode split_mode);

// Appends every Waste leaf with both sides above 0, depth-first; a rectangle's position in the
// list is the n of place_in_waste_leaf.
void collect_waste_rects(const GuillotineNode& tree, std::vector<Rect>& out);

// Walks the tree depth-first: every Piece leaf becomes a placement numbered by next_cut_order
// and adds its area to used_area; every Waste leaf with both sides above 0 and at least
// min_usable_offcut becomes a generated offcut "OFF-G-{n}" and adds to usable_area.
void collect_tree_leaves(const GuillotineNode& tree, Mm min_usable_offcut, bool has_grain,
                         std::vector<PlacedPiece>& placements, Mm& next_cut_order, Mm2& used_area,
                         Mm2& usable_area, std::vector<OffcutSheet>& offcuts);

}  // namespace korva::guillotine
