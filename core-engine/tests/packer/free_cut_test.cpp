// The free-cut MaxRects packer and the multi-sheet free-cut packer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/engine_error.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/free_cut/multi_sheet_packer.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::free_cut;

namespace {

using korva::test::panel;

// Packs one sheet with fixed side settings, so a test spells out just the sizes, grain and pieces
// it is about. The result is empty when no sheet could be made, so each test asserts that it holds
// a value before reading it. The id S1 and the cost 7.0 set here come back in the template.
std::optional<packer::PackedSheet> pack(Mm w, Mm h, Mm trim, Mm kerf, GrainDirection grain,
                                        const std::vector<PanelSpec>& pieces, Mm min_offcut = 50,
                                        bool is_offcut = false) {
    return pack_sheet_maxrects({.width = w,
                                .height = h,
                                .edge_trim = trim,
                                .kerf = kerf,
                                .min_usable_offcut = min_offcut,
                                .sheet_id = "S1",
                                .cost = 7.0,
                                .is_offcut = is_offcut},
                               grain, pieces);
}

// Each piece is charged its width and height plus one kerf, and the usable area is enlarged by one
// kerf both ways to match. The last piece in a row therefore needs no board for a cut beyond the
// edge.
TEST(MaxRects, KerfLetsAPieceEndAtTheUsableEdge) {
    // Footprint 1004 x 504 equals the local frame of a 1000 x 500 usable area with kerf 4.
    const auto exact = pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 1000, 500)});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->cutting_template.placements.size(), 1u);
    EXPECT_TRUE(exact->cutting_template.is_uncut_full_sheet);
    // 1001 + 4 = 1005 passes the 1004 of the local frame: the added kerf must not let a piece
    // itself hang over the sheet.
    EXPECT_FALSE(pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 1001, 500)}));
    // Two 498-wide pieces and their kerfs fill 1000 exactly; 499 leaves room for one only.
    const auto two = pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 498, 500, 2)});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->cutting_template.placements.size(), 2u);
    // The first footprint ends at 498 + 4 = 502, where the second piece starts; that one ends at
    // 502 + 498 = 1000, the sheet's edge.
    EXPECT_EQ(two->cutting_template.placements[1].x, 502u);
    // Two footprints of 499 + 4 = 503 need 1006 of 1004. The second copy is left out and the sheet
    // is still returned, so a caller must compare what was placed with what it asked for.
    const auto one = pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 499, 500, 2)});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->cutting_template.placements.size(), 1u);
}

TEST(MaxRects, TemplateFields) {
    const auto packed =
        pack(1000, 500, 10, 4, GrainDirection::VERTICAL, {panel("P", 600, 480)}, 50);
    ASSERT_TRUE(packed);
    const CuttingTemplate& t = packed->cutting_template;
    // A single sheet comes back unnamed and with a repeat count of 1. Names such as T-F-1 and
    // higher repeat counts appear in the plans of pack_maxrects_free_cut.
    EXPECT_EQ(t.template_id, "");
    EXPECT_EQ(t.repeat_count, 1u);
    EXPECT_FALSE(t.bsp_tree);
    EXPECT_EQ(t.edge_trim, std::optional<Mm>(10));
    EXPECT_EQ(t.source_sheet_id, "S1");
    EXPECT_DOUBLE_EQ(t.sheet_cost, 7.0);
    // Waste is measured against the full 1000 x 500 sheet, not the trimmed area: 212000 of 500000
    // is 42.4 percent. Trim, kerf and even the offcut that is kept all count as waste here.
    EXPECT_DOUBLE_EQ(t.waste_percent, 100.0 * (500000.0 - 288000.0) / 500000.0);
    // The piece sits at the trim; the offcut is the free rectangle beside it less the kerf.
    const PlacedPiece& p = t.placements.at(0);
    EXPECT_EQ(p.x, 10u);
    EXPECT_EQ(p.y, 10u);
    EXPECT_EQ(p.cut_order, 1u);
    // The trim leaves 980 x 480, so the offcut is 980 - 600 - 4 = 376 wide. It inherits the
    // sheet's grain, which a later layout on this offcut has to respect.
    EXPECT_EQ(
        json::to_json_text(t.generated_offcuts),
        R"([{"id":"OFF-F-1","width":376,"height":480,"quantity":1,"has_grain":true,"grain_direction":"VERTICAL"}])");
    EXPECT_EQ(t.usable_offcut_area_mm2, 376u * 480u);
    // Four trim cuts plus the piece's right edge.
    EXPECT_EQ(t.cut_count, 5u);
    // 3000 is the outline of the untrimmed sheet, 2 x (1000 + 500). The piece adds just its right
    // edge of 480, since its other three edges lie on the trim lines.
    EXPECT_EQ(t.cut_length_mm, 3000u + 480u);
}

// A sheet without a placement is no result, not an empty template. Trim 250 twice uses up the
// height of 500. Twice 2147483648 is 2^32, which 32-bit unsigned arithmetic turns into 0, so such
// a trim must be refused and not leave the whole sheet usable. The last piece may turn, but the
// grain keeps it upright, where 1000 exceeds the height of 500.
TEST(MaxRects, NoResult) {
    EXPECT_FALSE(pack(1000, 500, 250, 4, GrainDirection::NONE, {panel("P", 10, 10)}));
    EXPECT_FALSE(pack(1000, 500, 2147483648u, 4, GrainDirection::NONE, {panel("P", 10, 10)}));
    EXPECT_FALSE(pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 10, 10, 0)}));
    EXPECT_FALSE(
        pack(1000, 500, 0, 4, GrainDirection::HORIZONTAL, {panel("P", 500, 1000, 1, true)}));
}

TEST(MaxRects, SmallPieceInsideACutout) {
    // A notch 400 wide and 300 deep in the top edge leaves 396 x 300 free beside the kerf of
    // the solid parts; a 300 x 200 piece goes in there.
    const auto packed =
        pack(1000, 500, 0, 4, GrainDirection::NONE,
             {panel("BIG", 1000, 500, 1, false, {{"n", 300, 0, 400, 300}}), panel("S", 300, 200)});
    ASSERT_TRUE(packed);
    const auto& placements = packed->cutting_template.placements;
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[1].panel_id, "S");
    // The left solid part ends at 300 and its kerf at 304. With its own kerf the piece needs 304
    // of the 396 mm that are free, so it ends before the right solid part at 700.
    EXPECT_EQ(placements[1].x, 304u);
    EXPECT_EQ(placements[1].y, 0u);
    // Net areas: the notched piece counts without its notch.
    EXPECT_EQ(packed->used_area, 500000u - 120000u + 60000u);
    // One cut-out: given both as the list's only element and as `cutout`.
    ASSERT_TRUE(placements[0].cutout);
    EXPECT_EQ(placements[0].cutouts.size(), 1u);
    // 320 x 200 would reach into the kerf of the right solid part (700 - 4 < 304 + 320).
    const auto blocked =
        pack(1000, 500, 0, 4, GrainDirection::NONE,
             {panel("BIG", 1000, 500, 1, false, {{"n", 300, 0, 400, 300}}), panel("S", 397, 200)});
    // From x = 304 a piece 397 wide ends at 701, already past the start of the right solid part at
    // 700. The large piece is still placed, so the result holds one piece and not none.
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->cutting_template.placements.size(), 1u);
}

TEST(MaxRects, HalfTurnNestsTwoLShapes) {
    // Two L pieces 600 x 500 with a 200 x 250 notch at the top right fill 1000 x 500 when the
    // second lies turned by half (its notch at the bottom left): the half turn is tried only
    // for a rotatable piece on a sheet without grain.
    const std::vector<PanelSpec> pieces{panel("L", 600, 500, 2, true, {{"n", 400, 0, 200, 250}})};
    // With kerf 0 and a minimum offcut of 1, a gap of even a few millimetres between the two
    // shapes would turn up as an offcut, which makes the check for an empty offcut list a strict
    // one.
    const auto free = pack(1000, 500, 0, 0, GrainDirection::NONE, pieces, 1);
    ASSERT_TRUE(free);
    const auto& placements = free->cutting_template.placements;
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[1].x, 400u);
    EXPECT_EQ(placements[1].y, 0u);
    // A half turn keeps width and height, so it isn't reported as rotated. The turned cut-outs are
    // the one sign of it in the placement.
    EXPECT_FALSE(placements[1].rotated);
    // Half a turn maps the notch to x = 600 - 400 - 200 = 0 and y = 500 - 0 - 250 = 250. On the
    // sheet it covers 400 to 600 by 250 to 500, just where the first piece has its solid foot.
    EXPECT_EQ(placements[1].cutouts, (std::vector<VoidRect>{{"n", 0, 250, 200, 250}}));
    EXPECT_TRUE(free->cutting_template.generated_offcuts.empty());

    // Upright, the second piece would need 600 mm of width and solid board where the first one
    // already lies, so one piece remains even though both may turn.
    const auto grained = pack(1000, 500, 0, 0, GrainDirection::HORIZONTAL, pieces, 1);
    ASSERT_TRUE(grained);
    EXPECT_EQ(grained->cutting_template.placements.size(), 1u);
}

// A quarter turn of a plain square gives the same footprint, so trying it would gain nothing and
// could mark a piece as rotated for no reason. The nine pieces are marked rotatable to make that
// possible.
TEST(MaxRects, SquareWithoutCutoutsIsNeverTurned) {
    const auto packed =
        pack(1000, 1000, 0, 0, GrainDirection::NONE, {panel("Q", 300, 300, 9, true)});
    ASSERT_TRUE(packed);
    for (const PlacedPiece& p : packed->cutting_template.placements) EXPECT_FALSE(p.rotated);
}

TEST(MaxRects, HeuristicsChooseDifferently) {
    // After A (100 x 200) at the corner, B (200 x 200) has two free rectangles: beside A
    // (contact 400, short leftover 700) and below A (contact 300, short leftover 600).
    const std::vector<FreeCutItem> items{{"A", {}, 20000, 100, 200, 1, false},
                                         {"B", {}, 40000, 200, 200, 1, false}};
    // The last argument selects the heuristic: 0 ranks by short leftover, 1 by contact length.
    // Below A, the free area of 1000 x 800 leaves 800 and 600, so the short leftover is 600.
    // Beside A, 900 x 1000 leaves 700 and 800, so it is 700, and heuristic 0 goes below.
    const auto short_side =
        place_pieces_maxrects(items, {.width = 1000, .height = 1000}, GrainDirection::NONE, 0);
    const auto contact =
        place_pieces_maxrects(items, {.width = 1000, .height = 1000}, GrainDirection::NONE, 1);
    ASSERT_TRUE(short_side);
    ASSERT_TRUE(contact);
    EXPECT_EQ(std::pair(short_side->placements[1].x, short_side->placements[1].y),
              std::pair(0u, 200u));
    // Beside A, piece B touches the top edge for 200 and A's side for 200, which gives 400. Below
    // A it touches the left edge for 200 and A's bottom for 100, which gives 300.
    EXPECT_EQ(std::pair(contact->placements[1].x, contact->placements[1].y), std::pair(100u, 0u));
    // The keys are positions in the item list, not panel ids, so two entries that share an id stay
    // apart here.
    EXPECT_EQ(short_side->placed_counts, (std::map<std::size_t, Mm>{{0, 1}, {1, 1}}));
}

TEST(MaxRects, AtMostSixteenOffcutsAndTheLaterOfEqualAreas) {
    // A comb: twenty notches in one piece leave twenty separate free rectangles.
    std::vector<VoidRect> notches;
    // The notches start 170 apart and are 100 wide, so 70 mm of solid board separates them and no
    // two free rectangles merge. The last one ends at 10 + 19 * 170 + 100 = 3340, inside the 3400
    // of the piece.
    for (Mm i = 0; i < 20; ++i) notches.push_back({"n", 10 + i * 170, 0, 100, 50});
    const auto packed = pack(3400, 100, 0, 0, GrainDirection::NONE,
                             {panel("COMB", 3400, 100, 1, false, notches)}, 10);
    ASSERT_TRUE(packed);
    // All twenty areas of 100 x 50 pass the minimum of 10, so it is the cap on the list and not
    // their size that drops four of them.
    EXPECT_EQ(packed->cutting_template.generated_offcuts.size(), 16u);
    EXPECT_EQ(packed->cutting_template.generated_offcuts.back().id, "OFF-F-16");

    // Two equal areas, 100 x 40 first in the free list and 80 x 50 second: the second is taken.
    const auto two =
        pack(1000, 100, 0, 0, GrainDirection::NONE,
             {panel("C", 1000, 100, 1, false, {{"a", 0, 0, 100, 40}, {"b", 900, 0, 80, 50}})}, 10);
    ASSERT_TRUE(two);
    const auto& offcuts = two->cutting_template.generated_offcuts;
    ASSERT_EQ(offcuts.size(), 2u);
    EXPECT_EQ(std::pair(offcuts[0].width, offcuts[0].height), std::pair(80u, 50u));
    EXPECT_EQ(std::pair(offcuts[1].width, offcuts[1].height), std::pair(100u, 40u));
}

TEST(MaxRects, OffcutsNeverOverlapAndAKerfOnlySlotIsNoOffcut) {
    // L-shaped free space: the larger free rectangle is taken whole, the other loses the part
    // they share.
    const auto packed = pack(1000, 1000, 0, 0, GrainDirection::NONE, {panel("P", 600, 600)}, 50);
    ASSERT_TRUE(packed);
    const auto& offcuts = packed->cutting_template.generated_offcuts;
    // The free rectangles are 400 x 1000 on the right and 1000 x 400 below, both 400000, so the
    // later one in the list is taken first. The 400 x 400 corner they share goes with it, and 400
    // x 600 is left of the other. Counting the corner twice would promise board that doesn't
    // exist.
    ASSERT_EQ(offcuts.size(), 2u);
    EXPECT_EQ(std::pair(offcuts[0].width, offcuts[0].height), std::pair(1000u, 400u));
    EXPECT_EQ(std::pair(offcuts[1].width, offcuts[1].height), std::pair(400u, 600u));
    EXPECT_EQ(packed->cutting_template.usable_offcut_area_mm2, 400000u + 240000u);

    // With no minimum, a free strip no wider than the kerf leaves nothing to keep.
    const auto slot = pack(1000, 500, 0, 4, GrainDirection::NONE, {panel("P", 996, 500)}, 0);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->cutting_template.generated_offcuts.empty());
}

TEST(SplitFreeRects, RemaindersAndPruning) {
    std::vector<Rect> list{{0, 0, 100, 100}};
    // The remainders are the largest rectangles left of, right of, above and below the used one,
    // in that order. They overlap on purpose: a later piece may then use the full height or the
    // full width, whichever suits it.
    split_free_rects(list, Rect{20, 30, 10, 10});
    EXPECT_EQ(list, (std::vector<Rect>{
                        {0, 0, 20, 100}, {30, 0, 70, 100}, {0, 0, 100, 30}, {0, 40, 100, 60}}));
    // Touching is no overlap; a rectangle inside another goes; of two equal ones one stays.
    std::vector<Rect> touching{{0, 0, 10, 10}};
    // The first rectangle ends at x = 10, where the used one begins. The far edges are exclusive,
    // so the entry must stay whole and not be split into remainders.
    split_free_rects(touching, Rect{10, 0, 5, 5});
    EXPECT_EQ(touching, (std::vector<Rect>{{0, 0, 10, 10}}));
    std::vector<Rect> nested{{0, 0, 50, 50}, {10, 10, 5, 5}, {0, 0, 50, 50}, {60, 0, 5, 5}};
    // The used rectangle removes the last entry completely and leaves no remainder of it. Pruning
    // then drops the nested entry and one of the two equal ones; dropping both of these would lose
    // free board.
    split_free_rects(nested, Rect{60, 0, 5, 5});
    EXPECT_EQ(nested, (std::vector<Rect>{{0, 0, 50, 50}}));
}

TEST(KeepBetterCandidate, KeysAndTies) {
    const auto candidate = [](Mm x, Mm y, Mm s, Mm l, Mm contact) {
        PlacementCandidate c;
        c.x = x;
        c.y = y;
        c.short_leftover = s;
        c.long_leftover = l;
        c.contact = contact;
        return c;
    };
    struct Case {
        const char* name;
        PlacementHeuristic heuristic;
        PlacementCandidate kept, offered;
        bool replaces;
    };
    // Each row that replaces wins on one key while the keys before it tie, which pins the order.
    // In the first row a short leftover of 5 beats 10 although the long leftover and the contact
    // are worse. For heuristic 0 the order is short leftover, long leftover, contact, y, x;
    // heuristic 1 puts contact before the short leftover.
    const Case cases[] = {
        {"short side: smaller short leftover", 0, candidate(0, 0, 10, 90, 500),
         candidate(5, 5, 5, 95, 0), true},
        {"short side: then smaller long leftover", 0, candidate(0, 0, 10, 90, 0),
         candidate(5, 5, 10, 80, 0), true},
        {"short side: then larger contact", 0, candidate(0, 0, 10, 90, 10),
         candidate(5, 5, 10, 90, 11), true},
        {"short side: then smaller y", 0, candidate(0, 5, 10, 90, 10), candidate(9, 4, 10, 90, 10),
         true},
        {"short side: then smaller x", 0, candidate(5, 5, 10, 90, 10), candidate(4, 5, 10, 90, 10),
         true},
        {"contact: larger contact over leftovers", 1, candidate(0, 0, 0, 0, 10),
         candidate(5, 5, 50, 50, 11), true},
        {"contact: then smaller short leftover", 1, candidate(0, 0, 10, 10, 10),
         candidate(5, 5, 9, 99, 10), true},
        {"equal in every key keeps the first", 1, candidate(1, 1, 1, 1, 1),
         candidate(1, 1, 1, 1, 1), false},
        {"worse is refused", 0, candidate(1, 1, 1, 1, 1), candidate(1, 1, 2, 1, 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function overwrites the candidate it is given, so each row starts from its own copy
        // of the kept one.
        std::optional<PlacementCandidate> best = c.kept;
        EXPECT_EQ(keep_better_candidate(best, c.offered, c.heuristic), c.replaces);
        // Kept and offered differ in x in each row that replaces, so x shows that the stored
        // candidate really changed and not just the return value.
        EXPECT_EQ(best->x, c.replaces ? c.offered.x : c.kept.x);
    }
    // With nothing kept yet, the first offer is taken whatever its keys are.
    std::optional<PlacementCandidate> none;
    EXPECT_TRUE(keep_better_candidate(none, candidate(0, 0, 0, 0, 0), 0));
}

PlacedPiece placed(Mm x, Mm y, Mm w, Mm h, std::vector<VoidRect> cutouts = {}) {
    PlacedPiece p;
    p.panel_id = "P";
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.cutouts = std::move(cutouts);
    return p;
}

TEST(EstimateCuts, Cases) {
    struct Case {
        const char* name;
        std::vector<PlacedPiece> placements;
        Mm trim;
        bool is_offcut;
        CutEstimate expected;
    };
    // An edge on the border of the sheet or on a trim line costs nothing. The piece in the middle
    // pays for its whole outline, 2 x (200 + 50) = 500 in four cuts. In the last row the right and
    // bottom edges give 300 + 400 = 700 and two cuts, and each cut-out adds two more to the count
    // but nothing to the length.
    const Case cases[] = {
        {"whole untrimmed sheet", {placed(0, 0, 1000, 500)}, 0, false, {0, 0, true}},
        {"whole sheet turned", {placed(0, 0, 500, 1000)}, 0, false, {0, 0, true}},
        {"whole offcut still counts one cut", {placed(0, 0, 1000, 500)}, 0, true, {0, 1, false}},
        {"whole sheet with a cut-out",
         {placed(0, 0, 1000, 500, {{"c", 0, 0, 10, 10}})},
         0,
         false,
         {1500, 2, false}},
        {"trimmed sheet, piece filling the usable area",
         {placed(10, 10, 980, 480)},
         10,
         false,
         {3000, 4, false}},
        {"piece in the middle: four edges", {placed(100, 100, 200, 50)}, 0, false, {500, 4, false}},
        {"two cut-outs and two edges off",
         {placed(0, 0, 400, 300, {{"a", 0, 0, 1, 1}, {"b", 5, 5, 1, 1}})},
         0,
         false,
         {700, 6, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutEstimate e = estimate_cuts(
            c.placements,
            {.width = 1000, .height = 500, .edge_trim = c.trim, .is_offcut = c.is_offcut});
        EXPECT_EQ(e.length, c.expected.length);
        EXPECT_EQ(e.count, c.expected.count);
        EXPECT_EQ(e.uncut, c.expected.uncut);
    }
}

TEST(OffcutGrain, Table) {
    // The default shape is taller than wide, so a direction taken from the offcut's own shape
    // comes out VERTICAL and can't be confused with the sheet's.
    const auto offcut = [](GrainDirection g, bool has_grain, Mm w = 600, Mm h = 900) {
        OffcutSheet o;
        o.id = "O";
        o.width = w;
        o.height = h;
        o.grain_direction = g;
        o.has_grain = has_grain;
        return o;
    };
    // The sheet is wider than high, so AUTO with grain resolves to HORIZONTAL on it, the opposite
    // of what the default offcut's shape would give.
    const auto sheet = [](GrainDirection g, bool has_grain) {
        StockSheet s;
        s.width = 2440;
        s.height = 1220;
        s.grain_direction = g;
        s.has_grain = has_grain;
        return s;
    };
    using G = GrainDirection;
    struct Case {
        const char* name;
        OffcutSheet o;
        StockSheet s;
        G expected;
    };
    // A stated direction counts even when has_grain is false, on the offcut in the first row and
    // on the sheet in the fifth. The flag matters just for AUTO: a sheet that is AUTO without
    // grain is free, and so is one marked NONE with the flag set.
    const Case cases[] = {
        {"own direction wins", offcut(G::VERTICAL, false), sheet(G::HORIZONTAL, true), G::VERTICAL},
        {"AUTO with grain takes the sheet's", offcut(G::AUTO, true), sheet(G::AUTO, true),
         G::HORIZONTAL},
        {"AUTO with grain on a free sheet: its own shape", offcut(G::AUTO, true),
         sheet(G::NONE, false), G::VERTICAL},
        {"AUTO with grain, wide, free sheet", offcut(G::AUTO, true, 900, 600),
         sheet(G::AUTO, false), G::HORIZONTAL},
        {"NONE follows a grained sheet", offcut(G::NONE, false), sheet(G::VERTICAL, false),
         G::VERTICAL},
        {"AUTO without grain on a free sheet", offcut(G::AUTO, false), sheet(G::NONE, true),
         G::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offcut_grain(c.o, c.s), c.expected);
    }
}

TEST(PackOffcutMaxrects, UsesTheStockSheetsKerfAndNoCost) {
    OffcutSheet o;
    o.id = "OFF-7";
    o.width = 800;
    o.height = 400;
    o.grain_direction = GrainDirection::NONE;
    StockSheet s;
    // Kerf and minimum offcut come from the stock sheet, while its cost of 99 and its trim of 20
    // must not carry over: the offcut is treated as already trimmed and paid for.
    s.kerf = 4;
    s.min_usable_offcut = 100;
    s.cost = 99.0;
    s.edge_trim = 20;
    const auto packed = pack_offcut_maxrects(o, s, {panel("P", 300, 400, 3, true)});
    ASSERT_TRUE(packed);
    const CuttingTemplate& t = packed->cutting_template;
    EXPECT_TRUE(t.is_offcut);
    EXPECT_EQ(t.source_sheet_id, "OFF-7");
    EXPECT_DOUBLE_EQ(t.sheet_cost, 0.0);
    EXPECT_EQ(t.edge_trim, std::optional<Mm>(0));
    // Two footprints of 304 take 608 of the 804 in the enlarged frame. The 196 left are too narrow
    // for a third piece, upright or turned, so the sheet holds two of the three.
    EXPECT_EQ(t.placements.size(), 2u);
    EXPECT_EQ(t.placements[1].x, 304u);
    EXPECT_EQ(packed->panel_counts.at("P"), 2u);
}

// ---- multi-sheet ----

StockSheet stock(Mm w, Mm h, Mm trim = 0, Mm kerf = 0, GrainDirection grain = GrainDirection::NONE,
                 bool has_grain = false) {
    StockSheet s;
    s.id = "S1";
    s.width = w;
    s.height = h;
    s.edge_trim = trim;
    s.kerf = kerf;
    s.min_usable_offcut = 50;
    s.cost = 40.0;
    s.grain_direction = grain;
    s.has_grain = has_grain;
    return s;
}

// Turns a plan or its error into one string, so a table can compare both kinds of result in the
// same way. Each template adds its name, an x, its repeat count and a space; an empty plan gives
// an empty string, which differs from any error because of the prefix.
std::string outcome(const EngineResult<std::vector<CuttingTemplate>>& r) {
    if (!r) return "error: " + r.error().message();
    std::string out;
    for (const CuttingTemplate& t : *r) out += fmt::format("{}x{} ", t.template_id, t.repeat_count);
    return out;
}

TEST(MultiSheetFreeCut, RepeatsAndNames) {
    const auto plan = pack_maxrects_free_cut(stock(1000, 1000),
                                             {panel("A", 1000, 400, 5), panel("B", 1000, 200, 3)});
    // Two A and one B fill the height, 400 + 400 + 200 = 1000. Five A allow two such sheets and
    // three B allow three, so the layout repeats twice. One A and one B remain for the second.
    EXPECT_EQ(outcome(plan), "T-F-1x2 T-F-2x1 ");
    ASSERT_TRUE(plan);
    for (const CuttingTemplate& t : *plan) {
        EXPECT_FALSE(t.bsp_tree);
        // A free-cut layout has no cut tree, but the key must still be written with a null value,
        // so a reader finds the same fields for both kinds of packer.
        EXPECT_NE(t.to_json().find(R"("bsp_tree":null)"), std::string::npos);
        EXPECT_FALSE(t.is_offcut);
        EXPECT_EQ(t.source_sheet_id, "S1");
    }
    ASSERT_EQ(plan->at(1).generated_offcuts.size(), 1u);
    EXPECT_EQ(plan->at(1).generated_offcuts[0].id, "OFF-F-1");
}

TEST(MultiSheetFreeCut, AutoGrainOnATallSheetIsVertical) {
    const auto plan = pack_maxrects_free_cut(stock(1220, 2440, 0, 4, GrainDirection::AUTO, true),
                                             {panel("P", 1000, 800, 3, true)});
    ASSERT_TRUE(plan);
    for (const CuttingTemplate& t : *plan) {
        for (const PlacedPiece& p : t.placements) EXPECT_FALSE(p.rotated);
        // Without this check an empty list would let the loop below pass without testing a single
        // offcut.
        ASSERT_FALSE(t.generated_offcuts.empty());
        for (const OffcutSheet& o : t.generated_offcuts) {
            EXPECT_TRUE(o.has_grain);
            EXPECT_EQ(o.grain_direction, GrainDirection::VERTICAL);
        }
    }
}

TEST(MultiSheetFreeCut, Failures) {
    struct Case {
        const char* name;
        StockSheet sheet;
        std::vector<PanelSpec> pieces;
        std::string expected;
    };
    // The checks run in stages. The first row fails on a piece of quantity 0, so size is tested
    // before quantities are looked at. The second fails with an empty list, so the sheet is tested
    // even when nothing is to be cut. The third piece passes the size check, since 2000 x 1000
    // fits when turned, and fails later because the grain forbids the turn. An empty plan is a
    // success.
    const Case cases[] = {
        {"too large even at quantity 0",
         stock(2440, 1220, 10),
         {panel("P", 2500, 1000, 0, true)},
         "error: piece 2500x1000 mm cannot fit on usable sheet area 2420x1200 mm"},
        {"trim too large",
         stock(2440, 1220, 2147483648u),
         {},
         "error: invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
         "(2440x1220 mm, trim=2147483648 mm)"},
        {"fits only turned on a grained sheet",
         stock(2440, 1220, 0, 4, GrainDirection::VERTICAL),
         {panel("P", 1000, 2000, 1, true)},
         "error: no feasible packing solution found: failed to place remaining piece in MaxRects "
         "free-cut packer"},
        {"empty list", stock(2440, 1220), {}, ""},
        {"nothing wanted", stock(2440, 1220), {panel("P", 10, 10, 0)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(pack_maxrects_free_cut(c.sheet, c.pieces)), c.expected);
    }
}

}  // namespace
