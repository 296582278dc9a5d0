#pragma once

// Cut trees of the DP guillotine packer and the sheet layout read back from a tree.
//
// The DP chooses strips laid one beside the other across the sheet; each strip is a row of
// blocks along its length, a block one piece or two pieces stacked across the strip. In
// orientation 0 strips are horizontal bands (length along x), in orientation 1 vertical columns
// (length along y); the trees of orientation 1 are the exact transpose of orientation 0.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/guillotine/cut_tree.hpp"

namespace korva::packer::dp_guillotine {

// One piece of a block, in the strip frame: `length` along the strip, `height` across it.
struct BlockPiece {
    // Views the caller's panel id; valid while the caller's pieces are.
    std::string_view panel_id;
    Mm length = 0;
    Mm height = 0;
    bool rotated = false;
    // The piece's item type inside the DP.
    std::uint32_t item_type = 0;

    friend bool operator==(const BlockPiece&, const BlockPiece&) = default;
};

// What occupies one stretch of a strip over the full strip height: one piece, or two pieces
// stacked across the strip (the first nearer the strip's start).
struct StripBlock {
    std::array<BlockPiece, 2> pieces{};
    std::uint8_t piece_count = 1;
    double value = 0.0;
    // Sum of the piece areas.
    Mm2 area = 0;
    // The block's length (the longer piece) plus the kerf, saturating.
    Mm length_plus_kerf = 0;
    Count cut_count = 0;

    Mm length() const {
        return piece_count == 2 ? std::max(pieces[0].length, pieces[1].length) : pieces[0].length;
    }
    std::span<const BlockPiece> stacked() const { return {pieces.data(), piece_count}; }

    friend bool operator==(const StripBlock&, const StripBlock&) = default;
};

// A chosen strip: its extent across the strip and its blocks in order.
struct StripView {
    Mm height = 0;
    std::span<const StripBlock> blocks;
};

// The rectangle a tree covers, in sheet coordinates, and the saw's kerf between its parts.
struct TreeArea {
    Rect rect;
    Mm kerf = 0;
};

// Tree of strips stacked over the area: horizontal bands (orientation 0) or vertical columns
// (orientation 1). Sums saturate; a rectangle with a zero side or nothing left to place becomes
// a Waste leaf.
GuillotineNode build_row_stack(const TreeArea& area, std::span<const StripView> strips);
GuillotineNode build_column_stack(const TreeArea& area, std::span<const StripView> strips);

// Tree of one strip over the area; the blocks run along x in orientation 0 and along y in
// orientation 1.
GuillotineNode build_strip(std::uint8_t orientation, const TreeArea& area,
                           std::span<const StripBlock> blocks);

// Tree of a stack of pieces across a block over the area: one above the other (rows,
// orientation 0) or side by side (columns, orientation 1). Piece lengths run along the block's
// width in rows and along its height in columns.
GuillotineNode build_pair_block_rows(const TreeArea& area, std::span<const BlockPiece> pieces);
GuillotineNode build_pair_block_columns(const TreeArea& area, std::span<const BlockPiece> pieces);

// The ids of the offcuts a DP layout leaves, numbered on: "OFF-DP-1", "OFF-DP-2", …
inline constexpr std::string_view kDpOffcutIdPrefix = "OFF-DP-";

// The DP layout's name for the guillotine tree walk; its rule carries kDpOffcutIdPrefix.
using ::korva::guillotine::collect_tree_output;

// Copies the panels' cut-outs onto the placements once a layout is final (turned with the
// piece on rotated placements), then recounts the net used area (written to `used_area` when
// given), the waste percent and the uncut flag. Nothing changes when no piece has cut-outs.
void apply_piece_cutouts(CuttingTemplate& layout, Mm2* used_area,
                         std::span<const PanelSpec> pieces);

// Turns one Piece leaf with this panel id into a Waste leaf of the same rectangle; the second
// child of every split is searched before the first, so the last-cut occurrence goes.
bool remove_piece_by_id(GuillotineNode& tree, std::string_view panel_id);

// Every split whose two children are (after merging them) Waste leaves becomes one Waste leaf
// of its own rectangle.
void merge_waste_splits(GuillotineNode& tree);

}  // namespace korva::packer::dp_guillotine
