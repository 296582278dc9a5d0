#pragma once

// Operations on a guillotine cut tree, shared by the greedy and BSP packers and by the search's
// genetic cascade, which edits its own trees with them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::guillotine {

// Which cut comes first when a piece is smaller than its leaf both ways:
// 0: the first cut runs parallel to the leaf's shorter side;
// 1: the larger leftover stays whole; 2 (and above): the smaller leftover stays whole.
using SplitMode = std::uint8_t;

// A piece to place at a Waste leaf's corner, width x height as it lies, and how the leaf is
// cut around it. The id is borrowed for the call.
struct LeafPiece {
    std::string_view panel_id;
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
    Mm kerf = 0;
    SplitMode split_mode = 0;
};

// Replaces the n-th non-empty Waste leaf (depth-first, first before second, counted from 0) by
// the piece and the remainders beside it. `counter` must hold 0; every non-empty Waste leaf
// passed over adds 1 to it. Returns false, leaving the tree unchanged, when there is no such
// leaf or the piece does not fit it.
bool place_in_waste_leaf(GuillotineNode& tree, std::uint64_t n, std::uint64_t& counter,
                         const LeafPiece& piece);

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
bool place_in_waste_leaf(std::vector<WasteLeaf>& leaves, std::size_t n, const LeafPiece& piece);

// Appends every Waste leaf with both sides above 0, depth-first; a rectangle's position in the
// list is the n of place_in_waste_leaf.
void collect_waste_rects(const GuillotineNode& tree, std::vector<Rect>& out);

// The ids of the offcuts a guillotine layout leaves, numbered on: "OFF-G-1", "OFF-G-2", …
inline constexpr std::string_view kGuillotineOffcutIdPrefix = "OFF-G-";

// Which Waste leaves of a finished tree are kept as offcuts (both sides at least
// `min_usable_offcut`), the grain they carry and the prefix of their ids.
struct OffcutRule {
    Mm min_usable_offcut = 0;
    bool has_grain = false;
    std::string_view id_prefix = kGuillotineOffcutIdPrefix;
};

// What the leaves of a tree add to a layout. A walk appends to the lists and adds to the
// areas; placements are numbered on from `next_cut_order`, offcuts on from the list's size.
struct TreeOutput {
    std::vector<PlacedPiece> placements;
    std::vector<OffcutSheet> offcuts;
    Mm next_cut_order = 1;
    Mm2 used_area = 0;
    Mm2 usable_offcut_area = 0;
};

// Walks the tree depth-first: every Piece leaf becomes a placement and adds its area to
// `used_area`; every Waste leaf with both sides above 0 that the rule keeps becomes a generated
// offcut "{id_prefix}{n}" and adds to `usable_offcut_area`.
void collect_tree_output(const GuillotineNode& tree, const OffcutRule& rule, TreeOutput& out);
// The greedy packer's and the cascade's name for the same walk.
inline constexpr auto& collect_tree_leaves = collect_tree_output;

}  // namespace korva::guillotine
