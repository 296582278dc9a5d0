/*
 * Builds cut trees from strips and blocks and compares them, as JSON text, with trees written out
 * by hand. A builder for the other orientation is held against the transposed tree, so the numbers
 * are worked out once and serve for rows and columns. The later tests follow a tree to its result:
 * collecting placements and offcuts from the leaves, putting cut-outs into placed pieces, and
 * taking a piece out again so that its place joins the waste beside it. Positions in a tree are
 * absolute, and a cut's kerf lies between its two parts.
 */
#include "packer/dp_guillotine/dp_layout.hpp"
#include "packer/guillotine/cut_tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/writer.hpp"

namespace {

using namespace korva;
using namespace korva::packer::dp_guillotine;

using N = GuillotineNode;
constexpr CutAxis H = CutAxis::HORIZONTAL;
constexpr CutAxis V = CutAxis::VERTICAL;

StripBlock single(std::string_view id, Mm length, Mm height, bool rotated = false) {
    StripBlock b;
    b.pieces[0] = BlockPiece{id, length, height, rotated, 0};
    b.piece_count = 1;
    return b;
}

StripBlock pair(BlockPiece first, BlockPiece second) {
    StripBlock b;
    b.pieces = {first, second};
    b.piece_count = 2;
    return b;
}

// The tree in the other orientation: x and y, widths and heights, and the two axes exchanged.
N transpose(const N& node) {
    if (const PieceNode* p = node.as_piece()) {
        return PieceNode{p->y, p->x, p->height, p->width, p->panel_id, p->rotated};
    }
    if (const WasteNode* w = node.as_waste()) return WasteNode{w->y, w->x, w->height, w->width};
    const SplitNode& s = *node.as_split();
    // cut_pos and kerf are carried over unchanged: cut_pos is measured along the direction the
    // axis decides, so flipping the axis already turns it. The piece's rotated flag is copied as
    // well, not flipped.
    return N::split(Rect{s.y, s.x, s.height, s.width}, s.axis == H ? V : H, s.cut_pos, s.kerf,
                    transpose(*s.first), transpose(*s.second));
}

std::string text(const N& node) {
    return json::to_json_text(node);
}

TEST(DpCutTree, StripShorterThanTheRestLeavesAKerfWideBand) {
    // 53 - 50 = 3 = the kerf: the band after the cut has zero height, no offcut but one cut.
    const std::vector<StripBlock> blocks{single("A", 100, 50)};
    const std::vector<StripView> strips{{50, blocks}};
    const N tree = build_row_stack({.rect = {0, 0, 100, 53}, .kerf = 3}, strips);
    const N want =
        N::split(Rect{0, 0, 100, 53}, H, 50, 3, N::piece(Rect{0, 0, 100, 50}, "A", false),
                 N::waste(Rect{0, 53, 100, 0}));
    EXPECT_EQ(text(tree), text(want));
}

TEST(DpCutTree, StripOfTheRemainingHeightHasNoSplit) {
    const std::vector<StripBlock> blocks{single("A", 60, 40), single("B", 40, 40)};
    const std::vector<StripView> strips{{40, blocks}};
    // Offsets stand for the edge trim.
    const N tree = build_row_stack({.rect = {5, 5, 100, 40}, .kerf = 0}, strips);
    // The strip takes up the full 40, so no horizontal split is made. The cut stands at 5 + 60 =
    // 65, an absolute position that includes the offset.
    const N want = N::split(Rect{5, 5, 100, 40}, V, 65, 0, N::piece(Rect{5, 5, 60, 40}, "A", false),
                            N::piece(Rect{65, 5, 40, 40}, "B", false));
    EXPECT_EQ(text(tree), text(want));
}

TEST(DpCutTree, StripBlocksPiecesAndWaste) {
    // Strip 0..100 x 0..50 with kerf 2: a low piece (trimmed above), a full-height piece, then
    // the rest of the strip as waste.
    const std::vector<StripBlock> blocks{single("A", 30, 20, true), single("B", 40, 50)};
    const N tree = build_strip(0, {.rect = {0, 0, 100, 50}, .kerf = 2}, blocks);
    const N a = N::split(Rect{0, 0, 30, 50}, H, 20, 2, N::piece(Rect{0, 0, 30, 20}, "A", true),
                         N::waste(Rect{0, 22, 30, 28}));
    // The rest starts at 30 + 2 = 32 and is 68 wide. B ends at 72, and after the kerf 26 are left
    // as waste; B fills the strip's height and needs no trim cut.
    const N b_rest =
        N::split(Rect{32, 0, 68, 50}, V, 72, 2, N::piece(Rect{32, 0, 40, 50}, "B", false),
                 N::waste(Rect{74, 0, 26, 50}));
    const N want = N::split(Rect{0, 0, 100, 50}, V, 30, 2, a, b_rest);
    EXPECT_EQ(text(tree), text(want));
    EXPECT_EQ(text(build_strip(1, {.rect = {0, 0, 50, 100}, .kerf = 2}, blocks)),
              text(transpose(want)));
}

TEST(DpCutTree, PairBlockOfUnequalLengthsTrimsBesideTheShorter) {
    const std::vector<BlockPiece> pieces{{"A", 80, 30, false, 0}, {"B", 70, 40, false, 1}};
    const N tree = build_pair_block_rows({.rect = {0, 0, 80, 72}, .kerf = 2}, pieces);
    // A spans the block; B is 10 shorter and gets a vertical cut and a waste leaf beside it.
    const N b = N::split(Rect{0, 32, 80, 40}, V, 70, 2, N::piece(Rect{0, 32, 70, 40}, "B", false),
                         N::waste(Rect{72, 32, 8, 40}));
    const N want =
        N::split(Rect{0, 0, 80, 72}, H, 30, 2, N::piece(Rect{0, 0, 80, 30}, "A", false), b);
    EXPECT_EQ(text(tree), text(want));
    EXPECT_EQ(text(build_pair_block_columns({.rect = {0, 0, 72, 80}, .kerf = 2}, pieces)),
              text(transpose(want)));
}

TEST(DpCutTree, ColumnStackIsTheTransposeOfTheRowStack) {
    // Brings several trims together: B and C differ in length and with their kerf reach 194 of
    // 200, E is lower than its strip, and the two strips leave a band of the 500.
    const std::vector<StripBlock> first{single("A", 300, 200),
                                        pair({"B", 250, 90, true, 1}, {"C", 200, 100, false, 2})};
    const std::vector<StripBlock> second{single("D", 500, 150), single("E", 100, 120)};
    const std::vector<StripView> strips{{200, first}, {150, second}};
    const N rows = build_row_stack({.rect = {10, 10, 1000, 500}, .kerf = 4}, strips);
    const N columns = build_column_stack({.rect = {10, 10, 500, 1000}, .kerf = 4}, strips);
    EXPECT_EQ(text(columns), text(transpose(rows)));
}

using korva::guillotine::TreeOutput;

TreeOutput collect(const N& tree, Mm min_usable_offcut, bool has_grain) {
    TreeOutput out;
    korva::packer::dp_guillotine::collect_tree_output(tree,
                                                      {.min_usable_offcut = min_usable_offcut,
                                                       .has_grain = has_grain,
                                                       .id_prefix = kDpOffcutIdPrefix},
                                                      out);
    return out;
}

TEST(DpTreeOutput, OffcutThresholdIncludesItsValue) {
    // Two waste leaves of 100 x 100 and 100 x 99 beside two pieces.
    const N tree =
        N::split(Rect{0, 0, 400, 100}, V, 100, 0,
                 N::split(Rect{0, 0, 100, 100}, H, 50, 0, N::piece(Rect{0, 0, 100, 50}, "A", false),
                          N::waste(Rect{0, 50, 100, 50})),
                 N::split(Rect{100, 0, 300, 100}, V, 200, 0, N::waste(Rect{100, 0, 100, 100}),
                          N::split(Rect{200, 0, 200, 100}, V, 300, 0,
                                   N::piece(Rect{200, 0, 100, 100}, "B", true),
                                   N::waste(Rect{300, 1, 100, 99}))));
    struct Case {
        Mm min_usable_offcut;
        std::vector<Mm2> offcut_areas;
    };
    // Areas are listed in tree order. The tree also has a waste leaf of 100 x 50 beside piece A,
    // which comes first and counts from a threshold of 50 down. The 100 x 99 leaf fails at 100,
    // since both sides have to reach the limit.
    const Case cases[] = {
        {100, {10000}},             // exactly 100 x 100 counts
        {50, {5000, 10000, 9900}},  // every leaf with both sides at least 50
        {0, {5000, 10000, 9900}},   // every non-empty leaf
        {101, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_usable_offcut);
        const TreeOutput out = collect(tree, c.min_usable_offcut, true);
        ASSERT_EQ(out.offcuts.size(), c.offcut_areas.size());
        Mm2 usable = 0;
        for (std::size_t i = 0; i < out.offcuts.size(); ++i) {
            const OffcutSheet& o = out.offcuts[i];
            EXPECT_EQ(o.id, "OFF-DP-" + std::to_string(i + 1));
            EXPECT_EQ(area_of(o.width, o.height), c.offcut_areas[i]);
            EXPECT_EQ(o.quantity, 1u);
            EXPECT_TRUE(o.has_grain);
            EXPECT_EQ(o.grain_direction, GrainDirection::AUTO);
            EXPECT_FALSE(o.note.has_value());
            usable += c.offcut_areas[i];
        }
        EXPECT_EQ(out.usable_offcut_area, usable);
        ASSERT_EQ(out.placements.size(), 2u);
        EXPECT_EQ(out.placements[0].panel_id, "A");
        EXPECT_EQ(out.placements[0].cut_order, 1u);
        EXPECT_EQ(out.placements[1].panel_id, "B");
        EXPECT_EQ(out.placements[1].cut_order, 2u);
        EXPECT_TRUE(out.placements[1].rotated);
        // 100 x 50 plus 100 x 100. The placements do not depend on the offcut threshold, so they
        // are the same in each case.
        EXPECT_EQ(out.used_area, 15000u);
        EXPECT_EQ(out.next_cut_order, 3u);
    }
}

TEST(DpTreeOutput, ZeroSizedWasteIsNeverAnOffcut) {
    const N tree =
        N::split(Rect{0, 0, 100, 53}, H, 50, 3, N::piece(Rect{0, 0, 100, 50}, "A", false),
                 N::waste(Rect{0, 53, 100, 0}));
    // With a threshold of 0 a height of 0 would pass the comparison, so empty leaves need to be
    // left out separately.
    EXPECT_TRUE(collect(tree, 0, false).offcuts.empty());
}

// The waste of 12.5 % and the uncut flag are set by hand and do not follow from the two pieces,
// which cover 490,000 of 2,000,000. That makes it visible whether a call recomputes them or leaves
// them alone.
CuttingTemplate two_piece_template() {
    CuttingTemplate t;
    t.repeat_count = 1;
    t.sheet_width = 2000;
    t.sheet_height = 1000;
    t.is_uncut_full_sheet = true;
    t.waste_percent = 12.5;
    PlacedPiece a;
    a.panel_id = "A";
    a.width = 600;  // rotated: the panel is 400 x 600
    a.height = 400;
    a.rotated = true;
    a.cut_order = 1;
    PlacedPiece b;
    b.panel_id = "B";
    b.x = 700;
    b.width = 500;
    b.height = 500;
    b.cut_order = 2;
    t.placements = {a, b};
    return t;
}

TEST(DpCutouts, RotatedPlacementTurnsItsCutout) {
    // The cut-out is given in the panel's own 400 x 600 frame. When the panel is placed turned,
    // the cut-out's x becomes 600 - (y + h) and its y the old x, while width and height swap.
    PanelSpec a{"A", 400, 600, 1, true, VoidRect{"n", 10, 20, 30, 40}, {}};
    PanelSpec b{"B", 500, 500, 1, false, std::nullopt, {}};
    const std::vector<PanelSpec> pieces{a, b};
    CuttingTemplate t = two_piece_template();
    Mm2 used = 0;
    apply_piece_cutouts(t, &used, pieces);
    // (x, y, w, h) = (10, 20, 30, 40) -> (600 - 60, 10, 40, 30).
    const VoidRect turned{"n", 540, 10, 40, 30};
    EXPECT_EQ(t.placements[0].cutout, turned);
    // A lone cut-out is kept both in the single field and in the list.
    EXPECT_EQ(t.placements[0].cutouts, std::vector<VoidRect>{turned});
    EXPECT_FALSE(t.placements[1].cutout.has_value());
    EXPECT_TRUE(t.placements[1].cutouts.empty());
    // 600 x 400 less the 30 x 40 cut-out, plus 500 x 500, is 488,800. The waste share below
    // follows from this net area.
    EXPECT_EQ(used, 240000u - 1200u + 250000u);
    EXPECT_FALSE(t.is_uncut_full_sheet);
    EXPECT_DOUBLE_EQ(t.waste_percent, (2000000.0 - 488800.0) / 2000000.0 * 100.0);
}

TEST(DpCutouts, TwoCutoutsGoToTheListOnlyAndAreSorted) {
    // The list wins over the single cut-out; turned rectangles are sorted by position.
    PanelSpec a{"A",
                400,
                600,
                1,
                true,
                VoidRect{"ignored", 0, 0, 5, 5},
                {VoidRect{"p", 0, 500, 10, 100}, VoidRect{"q", 0, 0, 10, 10}}};
    const std::vector<PanelSpec> pieces{a};
    CuttingTemplate t = two_piece_template();
    apply_piece_cutouts(t, nullptr, pieces);
    // p: (600 - 600, 0, 100, 10); q: (600 - 10, 0, 10, 10).
    const std::vector<VoidRect> want{VoidRect{"p", 0, 0, 100, 10}, VoidRect{"q", 590, 0, 10, 10}};
    EXPECT_EQ(t.placements[0].cutouts, want);
    EXPECT_FALSE(t.placements[0].cutout.has_value());
}

TEST(DpCutouts, NothingChangesWithoutCutouts) {
    const std::vector<PanelSpec> pieces{{"A", 400, 600, 1, true, std::nullopt, {}}};
    CuttingTemplate t = two_piece_template();
    const CuttingTemplate before = t;
    Mm2 used = 7;
    apply_piece_cutouts(t, &used, pieces);
    EXPECT_EQ(t, before);
    EXPECT_EQ(used, 7u);
}

TEST(DpTreeEdit, RemovesTheLastCutOccurrenceAndMergesWaste) {
    N tree = N::split(
        Rect{0, 0, 300, 100}, V, 100, 0, N::piece(Rect{0, 0, 100, 100}, "A", false),
        N::split(Rect{100, 0, 200, 100}, V, 200, 0, N::piece(Rect{100, 0, 100, 100}, "A", false),
                 N::waste(Rect{200, 0, 100, 100})));
    // Of the two A pieces the one at x = 100 goes, as it is cut last. Its place becomes waste, and
    // the merge then joins 100..200 and 200..300 into one leaf 200 wide.
    ASSERT_TRUE(remove_piece_by_id(tree, "A"));
    merge_waste_splits(tree);
    const N want =
        N::split(Rect{0, 0, 300, 100}, V, 100, 0, N::piece(Rect{0, 0, 100, 100}, "A", false),
                 N::waste(Rect{100, 0, 200, 100}));
    EXPECT_EQ(text(tree), text(want));
    EXPECT_FALSE(remove_piece_by_id(tree, "B"));
    // Now both halves of the root are waste, and merging reduces the tree to a single leaf the
    // size of the sheet.
    ASSERT_TRUE(remove_piece_by_id(tree, "A"));
    merge_waste_splits(tree);
    EXPECT_EQ(text(tree), text(N::waste(Rect{0, 0, 300, 100})));
}

}  // namespace
