// The guillotine cut tree operations and the greedy sheet packer.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "model/layout.hpp"
#include "packer/guillotine/cut_tree.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/guillotine/pack_item.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::guillotine;

namespace {

using korva::test::panel;

// Gives the text null for a template without a tree, so a comparison fails with a readable message
// and doesn't dereference an empty value.
std::string tree_json(const CuttingTemplate& t) {
    return t.bsp_tree ? json::to_json_text(*t.bsp_tree) : "null";
}

TEST(GreedyPacker, OnePieceBesideAnOffcut) {
    // The example layout: one vertical cut, the rest of the sheet kept as an offcut.
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 500,
                                           .edge_trim = 0,
                                           .kerf = 4,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S1",
                                           .cost = 12.5,
                                           .is_offcut = false},
                                          {panel("P", 600, 500)});
    ASSERT_TRUE(packed);
    const CuttingTemplate& t = packed->cutting_template;
    EXPECT_EQ(
        tree_json(t),
        R"({"Split":{"x":0,"y":0,"width":1000,"height":500,"axis":"VERTICAL","cut_pos":600,"kerf":4,)"
        R"("first":{"Piece":{"x":0,"y":0,"width":600,"height":500,"panel_id":"P","rotated":false}},)"
        R"("second":{"Waste":{"x":604,"y":0,"width":396,"height":500}}}})");
    // The offcut repeats the waste leaf of the tree, 1000 - 600 - 4 = 396 wide. No grain was set
    // on the sheet, so the offcut has none and its direction stays AUTO.
    EXPECT_EQ(
        json::to_json_text(t.generated_offcuts),
        R"([{"id":"OFF-G-1","width":396,"height":500,"quantity":1,"has_grain":false,"grain_direction":"AUTO"}])");
    EXPECT_EQ(t.cut_count, 1u);
    EXPECT_EQ(t.cut_length_mm, 500u);
    // The strip lost to the kerf and the offcut both count as waste: 500000 - 300000 = 200000 of
    // 500000.
    EXPECT_DOUBLE_EQ(t.waste_percent, 40.0);
    EXPECT_EQ(t.usable_offcut_area_mm2, 396u * 500u);
    EXPECT_EQ(t.template_id, "");
    EXPECT_EQ(t.repeat_count, 1u);
    EXPECT_EQ(t.source_sheet_id, "S1");
    EXPECT_EQ(t.edge_trim, std::optional<Mm>(0));
    EXPECT_DOUBLE_EQ(t.sheet_cost, 12.5);
    EXPECT_FALSE(t.is_uncut_full_sheet);
    ASSERT_EQ(t.placements.size(), 1u);
    EXPECT_EQ(t.placements[0].cut_order, 1u);
    EXPECT_EQ(packed->used_area, 300000u);
    EXPECT_EQ(packed->panel_counts, (std::map<std::string, Mm, std::less<>>{{"P", 1}}));
}

TEST(GreedyPacker, PieceAsLargeAsTheUsableArea) {
    struct Case {
        const char* name;
        Mm width, height, trim;
        bool is_offcut;
        Mm cuts;
        std::uint64_t length;
        bool uncut;
    };
    // The piece fills the usable area in each row, so the cuts counted are those of the trim: 2 x
    // (1000 + 2000) = 6000 in four cuts. The uncut flag needs a stock sheet without trim; an
    // offcut has no cuts here either, yet stays unflagged.
    const Case cases[] = {
        {"untrimmed stock sheet", 1000, 2000, 0, false, 0, 0, true},
        {"trimmed stock sheet: four trim cuts", 1000, 2000, 5, false, 4, 6000, false},
        {"offcut: never an uncut full sheet", 1000, 2000, 0, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packed =
            pack_sheet_greedy({.width = c.width,
                               .height = c.height,
                               .edge_trim = c.trim,
                               .kerf = 4,
                               .min_usable_offcut = 50,
                               .sheet_id = "S",
                               .cost = 0.0,
                               .is_offcut = c.is_offcut},
                              {panel("P", c.width - 2 * c.trim, c.height - 2 * c.trim)});
        ASSERT_TRUE(packed);
        const CuttingTemplate& t = packed->cutting_template;
        ASSERT_TRUE(t.bsp_tree);
        // A piece that fills the usable area is itself the root of the tree, with no split and no
        // empty waste leaf beside it. The trim cuts are counted apart from the tree.
        EXPECT_NE(t.bsp_tree->as_piece(), nullptr);
        EXPECT_EQ(t.cut_count, c.cuts);
        EXPECT_EQ(t.cut_length_mm, c.length);
        EXPECT_EQ(t.is_uncut_full_sheet, c.uncut);
    }
}

TEST(GreedyPacker, TurnedPieceFillingTheSheetIsUncut) {
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 2000,
                                           .edge_trim = 0,
                                           .kerf = 4,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .is_offcut = false},
                                          {panel("P", 2000, 1000, 1, true)});
    ASSERT_TRUE(packed);
    // A sheet used whole needs no cut whichever way the piece lies, so the uncut test has to
    // compare the size as placed, 1000 x 2000, and not the size as ordered.
    EXPECT_TRUE(packed->cutting_template.is_uncut_full_sheet);
    EXPECT_TRUE(packed->cutting_template.placements[0].rotated);
}

TEST(GreedyPacker, NoResult) {
    struct Case {
        const char* name;
        Mm width, height, trim;
        bool grain_locked;
        std::vector<PanelSpec> pieces;
    };
    // A trim of 500 twice leaves a width of 0. Doubling 2^31 gives 2^32, which is 0 in 32-bit
    // unsigned arithmetic, so the trim has to be checked in a way that doesn't wrap. The last
    // piece would fit as 800 x 1500, but the locked grain keeps it 1500 wide on a sheet of 1000.
    const Case cases[] = {
        {"trim of half the width", 1000, 2000, 500, false, {panel("P", 10, 10)}},
        {"trim of 2^31", 1000, 2000, 2147483648u, false, {panel("P", 10, 10)}},
        {"no piece wanted", 1000, 2000, 0, false, {panel("P", 10, 10, 0)}},
        {"empty list", 1000, 2000, 0, false, {}},
        {"piece too large", 1000, 2000, 0, false, {panel("P", 1001, 10)}},
        {"fits only turned, grain locked", 1000, 2000, 0, true, {panel("P", 1500, 800, 1, true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pack_sheet_greedy({.width = c.width,
                                        .height = c.height,
                                        .edge_trim = c.trim,
                                        .kerf = 4,
                                        .min_usable_offcut = 50,
                                        .sheet_id = "S",
                                        .cost = 0.0,
                                        .grained = c.grain_locked,
                                        .is_offcut = false},
                                       c.pieces));
    }
}

TEST(GreedyPacker, GrainLockedNeverTurns) {
    // Sixteen 1500 x 100 fill a 1600 x 1600 sheet upright; the 100-wide strip beside them takes
    // a seventeenth only turned.
    const std::vector<PanelSpec> pieces{panel("P", 1500, 100, 20, true)};
    // Twenty pieces are asked for, more than either layout can hold, so the counts of 16 and 17
    // show the limits of the sheet and not of the order.
    const auto locked = pack_sheet_greedy({.width = 1600,
                                           .height = 1600,
                                           .edge_trim = 0,
                                           .kerf = 0,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .grained = true,
                                           .is_offcut = false},
                                          pieces);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->cutting_template.placements.size(), 16u);
    for (const PlacedPiece& p : locked->cutting_template.placements) EXPECT_FALSE(p.rotated);
    const auto free = pack_sheet_greedy({.width = 1600,
                                         .height = 1600,
                                         .edge_trim = 0,
                                         .kerf = 0,
                                         .min_usable_offcut = 50,
                                         .sheet_id = "S",
                                         .cost = 0.0,
                                         .is_offcut = false},
                                        pieces);
    ASSERT_TRUE(free);
    // The strip of 100 x 1600 takes one piece as 100 x 1500. The 100 x 100 then left is too short
    // for another.
    EXPECT_EQ(free->cutting_template.placements.size(), 17u);
}

TEST(GreedyPacker, RemainderEatenByTheKerf) {
    // 998 + kerf 4 passes the sheet's edge: the remainder leaf has width 0.
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 500,
                                           .edge_trim = 0,
                                           .kerf = 4,
                                           .min_usable_offcut = 0,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .is_offcut = false},
                                          {panel("P", 998, 500, 2)});
    ASSERT_TRUE(packed);
    const CuttingTemplate& t = packed->cutting_template;
    // The second leaf would start at 998 + 4 = 1002. Its start is held at the edge of 1000 and its
    // width at 0, since 1000 - 1002 must not come out as a huge unsigned width. The cut itself
    // stays in the tree.
    EXPECT_EQ(
        tree_json(t),
        R"({"Split":{"x":0,"y":0,"width":1000,"height":500,"axis":"VERTICAL","cut_pos":998,"kerf":4,)"
        R"("first":{"Piece":{"x":0,"y":0,"width":998,"height":500,"panel_id":"P","rotated":false}},)"
        R"("second":{"Waste":{"x":1000,"y":0,"width":0,"height":500}}}})");
    // The minimum offcut is 0 here, so a leaf without width would pass a plain size test. It has
    // to be dropped for being empty.
    EXPECT_TRUE(t.generated_offcuts.empty());
    std::vector<Rect> leaves;
    collect_waste_rects(*t.bsp_tree, leaves);
    EXPECT_TRUE(leaves.empty());
}

TEST(GreedyPacker, OffcutsNumberedInTreeOrderPerTemplate) {
    // Mode 0 on a wide leaf cuts vertically first: the strip under the piece comes before the
    // part beside it. The run with split mode 2 cuts horizontally first and ties in used area,
    // placements and offcut area (380000 both ways); the earlier run is kept.
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 500,
                                           .edge_trim = 0,
                                           .kerf = 0,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .grained = true,
                                           .is_offcut = false},
                                          {panel("P", 400, 300)});
    ASSERT_TRUE(packed);
    // The smaller offcut comes first, so the list isn't sorted by area: the ids follow the walk
    // through the tree, first child before second. Sorting the list after numbering would break
    // the link between id and position.
    EXPECT_EQ(
        json::to_json_text(packed->cutting_template.generated_offcuts),
        R"([{"id":"OFF-G-1","width":400,"height":200,"quantity":1,"has_grain":true,"grain_direction":"AUTO"},)"
        R"({"id":"OFF-G-2","width":600,"height":500,"quantity":1,"has_grain":true,"grain_direction":"AUTO"}])");
}

TEST(GreedyPacker, SmallWasteIsNoOffcut) {
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 500,
                                           .edge_trim = 0,
                                           .kerf = 0,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .is_offcut = false},
                                          {panel("P", 960, 500)});
    ASSERT_TRUE(packed);
    // The strip beside the piece is 40 x 500. Its area is large, but its width is under 50, so
    // each side has to reach the minimum.
    EXPECT_TRUE(packed->cutting_template.generated_offcuts.empty());
    EXPECT_EQ(packed->cutting_template.usable_offcut_area_mm2, 0u);
}

TEST(GreedyPacker, PanelCountsByIdAcrossItems) {
    // Two entries with the same id count together.
    const auto packed = pack_sheet_greedy(
        {.width = 1000,
         .height = 1000,
         .edge_trim = 0,
         .kerf = 0,
         .min_usable_offcut = 50,
         .sheet_id = "S",
         .cost = 0.0,
         .is_offcut = false},
        {panel("A", 500, 500, 1), panel("B", 500, 500, 1), panel("A", 500, 500, 1)});
    ASSERT_TRUE(packed);
    // The counts are keyed by panel id, unlike placed_counts of a single run, which is keyed by
    // the position in the item list.
    EXPECT_EQ(packed->panel_counts, (std::map<std::string, Mm, std::less<>>{{"A", 2}, {"B", 1}}));
    // Cut order follows the tree, not the order of placing.
    const auto& placements = packed->cutting_template.placements;
    // After the placements are collected, each cut order matches its place in the list, counted
    // from 1. Code that reorders the list later has to keep using the stored number.
    for (std::size_t i = 0; i < placements.size(); ++i) EXPECT_EQ(placements[i].cut_order, i + 1);
}

TEST(GreedyPacker, CutoutsCarriedOntoPlacements) {
    const VoidRect notch{"n1", 0, 0, 200, 300};
    const auto one = pack_sheet_greedy({.width = 1000,
                                        .height = 600,
                                        .edge_trim = 0,
                                        .kerf = 0,
                                        .min_usable_offcut = 50,
                                        .sheet_id = "S",
                                        .cost = 0.0,
                                        .is_offcut = false},
                                       {panel("P", 1000, 600, 1, false, {notch})});
    ASSERT_TRUE(one);
    const PlacedPiece& p = one->cutting_template.placements.at(0);
    // A single cut-out is given twice, in the optional field and as the sole element of the list.
    // With two or more the optional field stays empty, as the next test shows.
    ASSERT_TRUE(p.cutout);
    EXPECT_EQ(*p.cutout, notch);
    EXPECT_EQ(p.cutouts, std::vector<VoidRect>{notch});
    // A piece with a cut-out is not an uncut sheet.
    EXPECT_FALSE(one->cutting_template.is_uncut_full_sheet);
}

TEST(GreedyPacker, TurnedPlacementCarriesTurnedSortedCutouts) {
    // 600 x 1000 fits the 1000 x 600 sheet only turned.
    const VoidRect a{"a", 0, 0, 100, 200};
    const VoidRect b{"b", 300, 700, 100, 100};
    const auto packed = pack_sheet_greedy({.width = 1000,
                                           .height = 600,
                                           .edge_trim = 0,
                                           .kerf = 0,
                                           .min_usable_offcut = 50,
                                           .sheet_id = "S",
                                           .cost = 0.0,
                                           .is_offcut = false},
                                          {panel("P", 600, 1000, 1, true, {a, b})});
    ASSERT_TRUE(packed);
    const PlacedPiece& p = packed->cutting_template.placements.at(0);
    EXPECT_TRUE(p.rotated);
    // (x, y, w, h) -> (1000 - (y + h), x, h, w), then by position.
    EXPECT_EQ(p.cutouts,
              (std::vector<VoidRect>{{"b", 200, 300, 100, 100}, {"a", 800, 0, 200, 100}}));
    EXPECT_FALSE(p.cutout);
}

TEST(TurnCutouts, CutoutPastThePieceIsCutBack) {
    // A 100-high cut-out starting 50 above the bottom of a 500-high piece covers 50 of board;
    // turned it must cover the same 50, not 100.
    EXPECT_EQ(turn_cutouts({{"c", 10, 450, 20, 100}}, 500),
              (std::vector<VoidRect>{{"c", 0, 10, 50, 20}}));
    // Wholly past the piece: nothing left.
    EXPECT_EQ(turn_cutouts({{"c", 10, 600, 20, 100}}, 500),
              (std::vector<VoidRect>{{"c", 0, 10, 0, 20}}));
}

TEST(PlacePiecesOnSheet, UnturnedWinsOnTheSameLeaf) {
    // 400 x 600 and 600 x 400 leave the same leftovers in a square leaf.
    const std::vector<PackItem> items{{"P", {}, 400, 600, 1, true}};
    // Upright the piece leaves 600 and 400, turned it leaves 400 and 600. The turned form is taken
    // only when it is strictly better, so a tie doesn't turn a piece for nothing.
    const auto run = place_pieces_on_sheet(items, {.width = 1000, .height = 1000}, 0);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->placements.at(0).rotated);
}

TEST(PlacePiecesOnSheet, ExactLeafBeatsLargerOneAndCutOrderFollowsTheTree) {
    // Mode 1 with equal leftovers cuts horizontally first: the 500 x 500 leaf beside the first
    // piece takes the second, the strip below takes the third.
    const std::vector<PackItem> squares{{"S", {}, 500, 500, 3, false}};
    // The second leaf is 500 x 500, an exact fit, while the strip below is 1000 x 500. Taking the
    // exact one first keeps the wide strip whole for a larger piece.
    const auto grid = place_pieces_on_sheet(squares, {.width = 1000, .height = 1000}, 1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->placed_counts, (std::map<std::size_t, Mm>{{0, 3}}));
    std::vector<std::tuple<Mm, Mm, Mm>> corners;
    for (const PlacedPiece& p : grid->placements) corners.emplace_back(p.x, p.y, p.cut_order);
    // The tree walk visits the upper strip from left to right before the lower one, so the cut
    // orders 1, 2 and 3 belong to (0, 0), (500, 0) and (0, 500).
    EXPECT_EQ(corners, (std::vector<std::tuple<Mm, Mm, Mm>>{{0, 0, 1}, {500, 0, 2}, {0, 500, 3}}));
}

TEST(PlacePiecesOnSheet, ItemsAreUnchangedAndUnplacedItemsAbsentFromCounts) {
    const std::vector<PackItem> items{{"BIG", {}, 2000, 10, 1, false},
                                      {"P", {}, 100, 100, 2, false}};
    // The packer keeps its own count of open pieces. The caller's list must stay as it was, since
    // the same items can serve for several runs.
    const auto before = items;
    const auto run = place_pieces_on_sheet(
        items, {.width = 1000, .height = 500, .edge_trim = 10, .kerf = 4, .min_usable_offcut = 50}, 0);
    ASSERT_TRUE(run);
    EXPECT_EQ(items, before);
    // The first item is too long for the sheet and is skipped without ending the run. It has no
    // entry at all, not one of 0, so a lookup by position has to allow for a missing key.
    EXPECT_EQ(run->placed_counts, (std::map<std::size_t, Mm>{{1, 2}}));
    // The usable area starts at the trim.
    EXPECT_EQ(run->placements.at(0).x, 10u);
    EXPECT_EQ(run->placements.at(0).y, 10u);
}

// ---- cut tree operations ----

GuillotineNode leaf(Mm x, Mm y, Mm w, Mm h) {
    return GuillotineNode::waste(Rect{x, y, w, h});
}

TEST(PlaceInWasteLeaf, SplitModes) {
    struct Case {
        const char* name;
        Rect leaf;
        Mm w, h;
        SplitMode mode;
        const char* expected;
    };
    // Cut positions are sheet coordinates and not offsets within the leaf: in the third row the
    // cut lies at 10 + 30 = 40 and the rest starts at 43, with 110 - 43 = 67 left. The outer split
    // runs through the whole leaf and the inner one only through its first part. In the fourth row
    // 80 mm of height remain against 10 of width, so the horizontal cut comes first and leaves one
    // large strip.
    const Case cases[] = {
        {"exact fit becomes the piece",
         {0, 0, 100, 50},
         100,
         50,
         0,
         R"({"Piece":{"x":0,"y":0,"width":100,"height":50,"panel_id":"P","rotated":false}})"},
        {"full width: one horizontal cut",
         {0, 0, 100, 50},
         100,
         20,
         0,
         R"({"Split":{"x":0,"y":0,"width":100,"height":50,"axis":"HORIZONTAL","cut_pos":20,"kerf":3,"first":{"Piece":{"x":0,"y":0,"width":100,"height":20,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":0,"y":23,"width":100,"height":27}}}})"},
        {"mode 0 on a wide leaf: vertical first",
         {10, 20, 100, 50},
         30,
         20,
         0,
         R"({"Split":{"x":10,"y":20,"width":100,"height":50,"axis":"VERTICAL","cut_pos":40,"kerf":3,"first":{"Split":{"x":10,"y":20,"width":30,"height":50,"axis":"HORIZONTAL","cut_pos":40,"kerf":3,"first":{"Piece":{"x":10,"y":20,"width":30,"height":20,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":10,"y":43,"width":30,"height":27}}}},"second":{"Waste":{"x":43,"y":20,"width":67,"height":50}}}})"},
        {"mode 1, more height left: horizontal first",
         {0, 0, 100, 100},
         90,
         20,
         1,
         R"({"Split":{"x":0,"y":0,"width":100,"height":100,"axis":"HORIZONTAL","cut_pos":20,"kerf":3,"first":{"Split":{"x":0,"y":0,"width":100,"height":20,"axis":"VERTICAL","cut_pos":90,"kerf":3,"first":{"Piece":{"x":0,"y":0,"width":90,"height":20,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":93,"y":0,"width":7,"height":20}}}},"second":{"Waste":{"x":0,"y":23,"width":100,"height":77}}}})"},
        {"mode 2, equal leftovers: vertical first",
         {0, 0, 100, 100},
         50,
         50,
         2,
         R"({"Split":{"x":0,"y":0,"width":100,"height":100,"axis":"VERTICAL","cut_pos":50,"kerf":3,"first":{"Split":{"x":0,"y":0,"width":50,"height":100,"axis":"HORIZONTAL","cut_pos":50,"kerf":3,"first":{"Piece":{"x":0,"y":0,"width":50,"height":50,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":0,"y":53,"width":50,"height":47}}}},"second":{"Waste":{"x":53,"y":0,"width":47,"height":100}}}})"},
        {"kerf larger than the remainder",
         {0, 0, 100, 50},
         99,
         50,
         0,
         R"({"Split":{"x":0,"y":0,"width":100,"height":50,"axis":"VERTICAL","cut_pos":99,"kerf":3,"first":{"Piece":{"x":0,"y":0,"width":99,"height":50,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":100,"y":0,"width":0,"height":50}}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuillotineNode tree = GuillotineNode::waste(c.leaf);
        // The counter is passed by reference and carries the number of leaves already walked past,
        // so it has to start at 0 for each search.
        std::uint64_t counter = 0;
        ASSERT_TRUE(place_in_waste_leaf(
            tree, 0, counter,
            {.panel_id = "P", .width = c.w, .height = c.h, .kerf = 3, .split_mode = c.mode}));
        EXPECT_EQ(json::to_json_text(tree), c.expected);
    }
}

TEST(PlaceInWasteLeaf, CountsNonEmptyLeavesOnly) {
    // first: an empty leaf; second: split into two usable leaves.
    GuillotineNode tree =
        GuillotineNode::split(Rect{0, 0, 100, 100}, CutAxis::VERTICAL, 0, 0, leaf(0, 0, 0, 100),
                              GuillotineNode::split(Rect{0, 0, 100, 100}, CutAxis::HORIZONTAL, 40,
                                                    0, leaf(0, 0, 100, 40), leaf(0, 40, 100, 60)));
    std::vector<Rect> rects;
    collect_waste_rects(tree, rects);
    // The leaf of width 0 isn't listed. The numbers used to place a piece must follow this same
    // list, or a piece chosen for one rectangle would land in another.
    EXPECT_EQ(rects, (std::vector<Rect>{{0, 0, 100, 40}, {0, 40, 100, 60}}));

    std::uint64_t counter = 0;
    // Number 1 is the lower leaf of 100 x 60, because the empty leaf isn't counted. Had it been,
    // number 1 would be the upper leaf, which is 40 high and would refuse the piece.
    ASSERT_TRUE(place_in_waste_leaf(
        tree, 1, counter,
        {.panel_id = "P", .width = 100, .height = 60, .rotated = true, .kerf = 0, .split_mode = 0}));
    // The counter stops at the leaves passed before the target, here the upper one; the leaf that
    // took the piece isn't added.
    EXPECT_EQ(counter, 1u);
    const SplitNode& inner = *tree.as_split()->second->as_split();
    ASSERT_NE(inner.second->as_piece(), nullptr);
    EXPECT_TRUE(inner.second->as_piece()->rotated);
}

TEST(PlaceInWasteLeaf, RefusesWithoutChange) {
    const GuillotineNode original =
        GuillotineNode::split(Rect{0, 0, 100, 100}, CutAxis::HORIZONTAL, 40, 0, leaf(0, 0, 100, 40),
                              leaf(0, 40, 100, 60));
    struct Case {
        const char* name;
        std::uint64_t n;
        Mm w, h;
    };
    // The tree has two leaves, numbered 0 and 1, so 2 finds none. The other rows are one
    // millimetre too large for the first leaf, 101 against 100 and 41 against 40; the lower leaf
    // is 60 high, but the search doesn't move on to it.
    const Case cases[] = {
        {"no such leaf", 2, 10, 10},
        {"too wide for the leaf", 0, 101, 10},
        {"too tall for the leaf", 0, 10, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuillotineNode tree = original;
        std::uint64_t counter = 0;
        EXPECT_FALSE(place_in_waste_leaf(
            tree, c.n, counter,
            {.panel_id = "P", .width = c.w, .height = c.h, .kerf = 4, .split_mode = 0}));
        // The fit has to be tested before the leaf is replaced. A refused call that had already
        // split something would leave a tree that no longer matches its placements.
        EXPECT_EQ(tree, original);
    }
}

TEST(CollectTreeLeaves, AppendsAndAddsToTheCallersCounters) {
    GuillotineNode tree = GuillotineNode::split(
        Rect{0, 0, 100, 100}, CutAxis::HORIZONTAL, 40, 0,
        GuillotineNode::piece(Rect{0, 0, 100, 40}, "A", false), leaf(0, 40, 100, 60));
    // The output starts with made-up earlier contents, so a collector that cleared the lists or
    // restarted its sums would be noticed: one placement, two offcuts, the next order 7 and small
    // areas of 5 and 1.
    TreeOutput out{.placements = std::vector<PlacedPiece>(1),
                   .offcuts = std::vector<OffcutSheet>(2),
                   .next_cut_order = 7,
                   .used_area = 5,
                   .usable_offcut_area = 1};
    collect_tree_leaves(tree,
                        {.min_usable_offcut = 60,
                         .has_grain = true,
                         .id_prefix = korva::guillotine::kGuillotineOffcutIdPrefix},
                        out);
    ASSERT_EQ(out.placements.size(), 2u);
    // The order comes from next_cut_order and not from the length of the list, which would have
    // given 2.
    EXPECT_EQ(out.placements[1].cut_order, 7u);
    EXPECT_EQ(out.next_cut_order, 8u);
    // The piece adds 100 * 40 = 4000 to the 5 already there. The leaf of 100 x 60 adds 6000 to the
    // offcut area in the same way; its side of 60 equals the minimum, which is enough to be kept.
    EXPECT_EQ(out.used_area, 4005u);
    ASSERT_EQ(out.offcuts.size(), 3u);
    // The id counts the list as given.
    EXPECT_EQ(out.offcuts[2].id, "OFF-G-3");
    EXPECT_TRUE(out.offcuts[2].has_grain);
    EXPECT_EQ(out.usable_offcut_area, 6001u);
}

TEST(SortPackItems, Strategies) {
    // Strategy 0: equal areas, the longer side decides; strategy 2: the shorter side.
    std::vector<PackItem> items{{"B", {}, 500, 480, 1, false}, {"A", {}, 600, 400, 1, false}};
    // Both areas are 240000. The longer sides are 600 and 500, so A goes first here; the shorter
    // sides are 400 and 480, so B goes first under strategy 2. Each sort in this test starts from
    // the opposite of the order it expects, so a sort that did nothing would fail.
    sort_pack_items(items, 0);
    EXPECT_EQ(items[0].id, "A");
    sort_pack_items(items, 2);
    EXPECT_EQ(items[0].id, "B");
    // Full ties: id ascending, a prefix first.
    std::vector<PackItem> ties{{"AB", {}, 10, 10, 1, false}, {"A", {}, 10, 10, 1, false}};
    // The id as last key makes the order independent of how the items came in, which keeps plans
    // the same from run to run.
    sort_pack_items(ties, 3);
    EXPECT_EQ(ties[0].id, "A");
    // Strategies 3 and 4: width first, height first.
    std::vector<PackItem> sides{{"W", {}, 900, 100, 1, false}, {"H", {}, 100, 900, 1, false}};
    sort_pack_items(sides, 4);
    EXPECT_EQ(sides[0].id, "H");
    sort_pack_items(sides, 3);
    EXPECT_EQ(sides[0].id, "W");
}

TEST(ExpandPackItems, SkipsZeroQuantityAndTakesTheCutoutRule) {
    PanelSpec single = panel("S", 100, 100);
    single.cutout = VoidRect{"c", 0, 0, 10, 10};
    PanelSpec both = panel("B", 100, 100, 2, true, {{"l", 5, 5, 5, 5}});
    both.cutout = VoidRect{"ignored", 0, 0, 10, 10};
    const auto items = expand_pack_items({single, panel("Z", 10, 10, 0), both}, false);
    // The piece of quantity 0 leaves no gap, so positions in this list differ from those in the
    // piece list: the third piece is item 1 here. Code that maps counts back to pieces has to go
    // through the items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].cutouts, std::vector<VoidRect>{*single.cutout});
    // When a piece has both a list and a single cut-out, the list wins and the single one isn't
    // added to it. The single field is used when the list is empty, as for the first item.
    EXPECT_EQ(items[1].cutouts, both.cutouts);
    EXPECT_TRUE(items[1].can_rotate);
    // The second argument locks the grain. The lock is settled while the items are built, so the
    // rotatable flag of a piece has no effect once it is set.
    EXPECT_FALSE(expand_pack_items({both}, true)[0].can_rotate);
}

}  // namespace
