/*
 * Pins down the sheet rules by example: the area left after edge trim, the grain axis, whether a
 * piece fits, narrowness, normalised sheets and frames, the minimum piece width, and cut totals.
 * Most tests are tables of rows whose inputs come from small builders, and the expected numbers
 * rely on the values fixed there. The rules build on each other, since fit, narrowness and minimum
 * width start from the trimmed area, and fit also depends on the grain axis. Several rows sit on
 * an exact limit or near the top of the 32-bit range, so a changed comparison or a narrower sum
 * shows up.
 */
#include "model/sheet_rules.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korva::model {

// Read by gtest where a frame differs.
void PrintTo(const SheetFrame& f, std::ostream* os) {
    *os << f.width << "x" << f.height << " trim " << f.edge_trim << " kerf " << f.kerf
        << " min offcut " << f.min_usable_offcut << " id " << f.sheet_id.value_or("(none)")
        << " cost " << f.cost << (f.grained ? " grained" : "") << (f.is_offcut ? " offcut" : "");
}

namespace {

// Kerf 4 and a minimum offcut of 100 are the same for each sheet built here; the frame and minimum
// width tests count on both. Without the last two arguments the sheet has free grain.
StockSheet sheet(Mm w, Mm h, Mm trim, GrainDirection grain = GrainDirection::NONE,
                 bool has_grain = false) {
    StockSheet s;
    s.id = "S1";
    s.width = w;
    s.height = h;
    s.kerf = 4;
    s.edge_trim = trim;
    s.has_grain = has_grain;
    s.grain_direction = grain;
    s.min_usable_offcut = 100;
    return s;
}

constexpr auto NONE = GrainDirection::NONE;
constexpr auto AUTO = GrainDirection::AUTO;
constexpr auto HOR = GrainDirection::HORIZONTAL;
constexpr auto VER = GrainDirection::VERTICAL;

TEST(SheetRules, UsableRectAndValidity) {
    // Trim comes off both ends of each side and shifts the origin: 2440 - 20 = 2420, 1220 - 20 =
    // 1200, starting at 10,10.
    EXPECT_EQ(usable_rect(sheet(2440, 1220, 10)), (Rect{10, 10, 2420, 1200}));
    // Half the shorter side is already too much; a zero side fails even untrimmed.
    EXPECT_FALSE(usable_rect(sheet(2440, 1220, 610)));
    // 609 still leaves 1220 - 1218 = 2 mm, the last valid trim for this sheet.
    EXPECT_TRUE(usable_rect(sheet(2440, 1220, 609)));
    EXPECT_FALSE(usable_rect(sheet(0, 1220, 0)));
    // Twice 2147483648 is 4294967296, which wraps to 0 in 32 bits and would make the sheet look
    // untrimmed. One less, in the next check, leaves 1 mm and is valid.
    EXPECT_FALSE(usable_rect(sheet(4294967295u, 4294967295u, 2147483648u)));
    EXPECT_TRUE(usable_rect(sheet(4294967295u, 4294967295u, 2147483647u)));
}

TEST(SheetRules, GrainAxis) {
    struct Case {
        const char* name;
        Mm w, h;
        GrainDirection grain;
        bool has_grain;
        // Empty means free grain, where a piece may be turned.
        std::optional<CutAxis> axis;
    };
    const Case cases[] = {
        {"horizontal", 1000, 2000, HOR, false, CutAxis::HORIZONTAL},
        {"vertical", 2000, 1000, VER, false, CutAxis::VERTICAL},
        {"none ignores has_grain", 1000, 2000, NONE, true, std::nullopt},
        {"auto without grain", 1000, 2000, AUTO, false, std::nullopt},
        {"auto tall", 1220, 2440, AUTO, true, CutAxis::VERTICAL},
        {"auto wide", 2440, 1220, AUTO, true, CutAxis::HORIZONTAL},
        {"auto square", 1000, 1000, AUTO, true, CutAxis::HORIZONTAL},
    };
    for (const Case& c : cases) {
        // Adds the row name to any failure reported until the end of this pass.
        SCOPED_TRACE(c.name);
        const StockSheet s = sheet(c.w, c.h, 0, c.grain, c.has_grain);
        EXPECT_EQ(grain_axis(s), c.axis);
        // Locked must mean exactly that an axis exists, so the two functions cannot drift apart.
        EXPECT_EQ(grain_is_locked(s), c.axis.has_value());
    }
}

TEST(SheetRules, PieceFitsSheet) {
    struct Case {
        const char* name;
        StockSheet sheet;
        Mm w, h;
        bool fits;
    };
    // With trim 10 the usable area is 2420 x 1200. A 1200 x 2420 piece fits only when turned,
    // which free grain allows; AUTO with grain resolves to an axis and refuses it. A zero side
    // gives a plain false, not an error.
    const Case cases[] = {
        {"upright exact", sheet(2440, 1220, 10), 2420, 1200, true},
        {"turned on free grain", sheet(2440, 1220, 10), 1200, 2420, true},
        {"turned on auto grain", sheet(2440, 1220, 10, AUTO, true), 1200, 2420, false},
        {"upright on auto grain", sheet(2440, 1220, 10, AUTO, true), 2420, 1200, true},
        {"one too wide", sheet(2440, 1220, 10), 2421, 1200, false},
        {"locked vertical upright only", sheet(1220, 2440, 0, VER), 2440, 1220, false},
        {"zero width", sheet(2440, 1220, 10), 0, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = piece_fits_sheet(c.sheet, c.w, c.h);
        // ASSERT leaves the test here on an error result, because the next check dereferences it.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.fits);
    }
}

TEST(SheetRules, FitOnInvalidSheetFailsUnlessPieceIsEmpty) {
    // Trim 610 on both edges uses up the whole 1220 side, leaving no usable height.
    const StockSheet bad = sheet(2440, 1220, 610);
    for (const auto& r : {piece_fits_sheet(bad, 100, 100),
                          piece_fits_sheet_oriented(bad, 100, 100, std::nullopt)}) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(),
                  "invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
                  "(2440x1220 mm, trim=610 mm)");
    }
    // An empty piece is answered before the sheet's validity matters, so the bad sheet gives false
    // here instead of the error above.
    EXPECT_EQ(piece_fits_sheet(bad, 0, 500), false);
    EXPECT_EQ(piece_fits_sheet_oriented(bad, 500, 0, CutAxis::VERTICAL), false);
}

TEST(SheetRules, OrientedFit) {
    // Usable 1000 x 2000, grain locked VERTICAL.
    const StockSheet locked = sheet(1000, 2000, 0, VER);
    const StockSheet free = sheet(1000, 2000, 0, NONE);
    struct Case {
        const char* name;
        // Rows point at the two sheets declared above, which outlive the table.
        const StockSheet* sheet;
        Mm w, h;
        std::optional<CutAxis> wanted;
        bool fits;
    };
    // On locked grain the wanted axis fixes the one allowed position: equal to the grain, or
    // absent, means upright; the other axis means turned. So 900 x 1900 wanted HORIZONTAL is
    // refused although it would fit upright in 1000 x 2000. On free grain the wanted axis is
    // ignored and either position will do.
    const Case cases[] = {
        {"locked, no wanted axis, upright", &locked, 900, 1900, std::nullopt, true},
        {"locked, no wanted axis, needs turn", &locked, 1900, 900, std::nullopt, false},
        {"locked, wanted = grain, upright", &locked, 900, 1900, CutAxis::VERTICAL, true},
        {"locked, wanted = grain, needs turn", &locked, 1900, 900, CutAxis::VERTICAL, false},
        {"locked, wanted other, turned fits", &locked, 1900, 900, CutAxis::HORIZONTAL, true},
        {"locked, wanted other, upright refused", &locked, 900, 1900, CutAxis::HORIZONTAL, false},
        {"free ignores wanted axis", &free, 1900, 900, CutAxis::VERTICAL, true},
        {"free, fits neither way", &free, 1100, 2100, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = piece_fits_sheet_oriented(*c.sheet, c.w, c.h, c.wanted);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.fits);
    }
    EXPECT_EQ(wanted_axis_from_code(0), CutAxis::HORIZONTAL);
    EXPECT_EQ(wanted_axis_from_code(1), CutAxis::VERTICAL);
    // A code other than the two axes means no wish, not an error.
    EXPECT_EQ(wanted_axis_from_code(2), std::nullopt);
}

// A sheet is narrow when its usable shorter side is at most 600, or its longer side is at least
// three times the shorter.
TEST(SheetRules, NarrowSheet) {
    struct Case {
        const char* name;
        StockSheet sheet;
        bool narrow;
    };
    // The 601 rows step just past the 600 limit so that only the ratio decides: 3 x 601 = 1803 is
    // narrow, 1802 is not. The trimmed row isolates the other limit, since 620 x 1000 becomes 600
    // x 980, far from a ratio of three. An invalid sheet has no usable side to judge and gives
    // false.
    const Case cases[] = {
        {"shorter side 600", sheet(600, 3000, 0), true},
        {"longer = 3 x shorter", sheet(601, 1803, 0), true},
        {"longer just under 3 x shorter", sheet(1802, 601, 0), false},
        {"trim makes it narrow", sheet(620, 1000, 10), true},
        {"invalid sheet is not narrow", sheet(1220, 2440, 610), false},
        // 3 x shorter leaves 32 bits and is held at the top of the range.
        {"3 x shorter held, longer below it", sheet(1500000000u, 4294967294u, 0), false},
        {"3 x shorter held, longer at the top", sheet(1500000000u, 4294967295u, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_narrow_sheet(c.sheet), c.narrow);
    }
}

// Normalising replaces AUTO by a concrete direction, makes has_grain agree with the direction, and
// sets the trim to 0 when it is not to be applied.
TEST(SheetRules, EffectiveStockSheet) {
    struct Case {
        const char* name;
        StockSheet in;
        bool apply_trim;
        GrainDirection grain;
        bool has_grain;
        Mm trim;
    };
    const Case cases[] = {
        {"auto grain tall", sheet(1220, 2440, 10, AUTO, true), true, VER, true, 10},
        {"auto grain wide", sheet(2440, 1220, 10, AUTO, true), true, HOR, true, 10},
        {"auto without grain", sheet(1220, 2440, 10, AUTO, false), true, NONE, false, 10},
        {"horizontal sets grain", sheet(1220, 2440, 10, HOR, false), true, HOR, true, 10},
        {"none clears grain", sheet(1220, 2440, 10, NONE, true), true, NONE, false, 10},
        {"trim off", sheet(1220, 2440, 10, VER, true), false, VER, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the input and changing three fields makes the comparison also prove that
        // the id, sizes, kerf and other compared fields pass through untouched.
        StockSheet expected = c.in;
        expected.grain_direction = c.grain;
        expected.has_grain = c.has_grain;
        expected.edge_trim = c.trim;
        EXPECT_EQ(effective_stock_sheet(c.in, c.apply_trim), expected);
    }
}

TEST(SheetRules, FramesOfStockSheetsAndOffcuts) {
    // AUTO on a wide sheet with grain resolves to HORIZONTAL, so its frame is expected to be
    // grained.
    StockSheet main = sheet(2440, 1220, 10, AUTO, true);
    main.cost = 40.0;
    struct Case {
        const char* name;
        SheetFrame frame;
        SheetFrame expected;
    };
    // Fields left out of an expected frame take their defaults, so the omissions are checked too:
    // no trim, no cost, no id or no grain. The second argument of stock_frame replaces the sheet's
    // own trim, here 10 by 0. An offcut's grain comes from its own flag, which is why OFF-1 is
    // free although the main sheet is grained.
    const Case cases[] = {
        {"stock with its trim", stock_frame(main),
         {.width = 2440, .height = 1220, .edge_trim = 10, .kerf = 4, .min_usable_offcut = 100,
          .sheet_id = "S1", .cost = 40.0, .grained = true, .is_offcut = false}},
        {"stock with the trim not applied", stock_frame(sheet(1220, 2440, 10, HOR), 0),
         {.width = 1220, .height = 2440, .kerf = 4, .min_usable_offcut = 100, .sheet_id = "S1",
          .grained = true}},
        {"auto without grain is free", stock_frame(sheet(1220, 2440, 0, AUTO, false)),
         {.width = 1220, .height = 2440, .kerf = 4, .min_usable_offcut = 100, .sheet_id = "S1"}},
        // The offcut is sawn on the main sheet's saw: its kerf and leftover rule, no trim, no price.
        {"offcut", offcut_frame("OFF-1", 800, 600, false, main),
         {.width = 800, .height = 600, .kerf = 4, .min_usable_offcut = 100, .sheet_id = "OFF-1",
          .is_offcut = true}},
        {"grained offcut without an id", offcut_frame(std::nullopt, 800, 600, true, main),
         {.width = 800, .height = 600, .kerf = 4, .min_usable_offcut = 100, .grained = true,
          .is_offcut = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.expected);
    }
    // The frame must give the same usable area as the sheet it was made from.
    EXPECT_EQ(stock_frame(main).usable_rect(), (Rect{10, 10, 2420, 1200}));
}

// Only the requested minimum width varies between rows; the area's size and quantity stay fixed.
TargetArea area_asking(Mm min_width) {
    TargetArea a;
    a.id = "A1";
    a.quantity = 1;
    a.width = 5000;
    a.height = 3000;
    a.min_piece_width = min_width;
    return a;
}

// The sheet is taken by value, so the shared plate and small sheets keep their own settings. A
// maximum quantity of 0 takes a sheet out of use; leaving it empty keeps it active.
StockSheet with_rule(StockSheet s, Mm min_usable_offcut, std::optional<Mm> max_quantity = {}) {
    s.min_usable_offcut = min_usable_offcut;
    s.max_quantity = max_quantity;
    return s;
}

OffcutSheet offcut(Mm w, Mm h, Mm quantity) {
    OffcutSheet o;
    o.id = "O";
    o.width = w;
    o.height = h;
    o.quantity = quantity;
    return o;
}

// The result is the requested width, lowered to a cap if it exceeds one. The cap comes from the
// largest usable shorter side among active sheets, or among offcuts in stock when no sheet is
// valid. A large side such as 1200 caps at half, 600. A small one such as 500 caps at the offcut
// rule, raised to at least 20 but held at half the side, and never below 1.
TEST(SheetRules, EffectiveMinPieceWidth) {
    struct Case {
        const char* name;
        std::vector<StockSheet> sheets;
        std::vector<OffcutSheet> offcuts;
        Mm asked;
        Mm expected;
    };
    const StockSheet plate = sheet(2440, 1220, 10);  // usable shorter side 1200
    const StockSheet small = sheet(500, 500, 0);
    // Worked for the small sheet, half of 500 being 250: rule 100 gives 100, rule 10 gives 20,
    // rule 400 gives 250. The invalid sheet offers no side, yet its rule of 30 is used in place of
    // 400. With no active sheet the rule is 60, and offcuts with quantity 0 or a zero side are
    // passed over. At side 1 half rounds down to 0, so the cap becomes 1.
    const Case cases[] = {
        {"wide stock caps at half", {plate}, {}, 800, 600},
        {"wide stock keeps a smaller value", {plate}, {}, 300, 300},
        {"small sheet: offcut rule", {with_rule(small, 100)}, {}, 1000, 100},
        {"small sheet: rule raised to 20", {with_rule(small, 10)}, {}, 1000, 20},
        {"small sheet: rule held at half", {with_rule(small, 400)}, {}, 1000, 250},
        {"largest shorter side wins", {with_rule(small, 400), plate}, {}, 1000, 600},
        {"disabled sheet ignored", {with_rule(plate, 100, 0), with_rule(small, 400)}, {}, 1000, 250},
        {"invalid sheet skipped, its rule still counts",
         {with_rule(sheet(2440, 1220, 700), 30), with_rule(small, 400)}, {}, 1000, 30},
        {"only offcuts: no active sheet, rule 60",
         {with_rule(plate, 100, 0)}, {offcut(800, 400, 1), offcut(2000, 2000, 0)}, 1000, 60},
        {"offcuts ignored when a sheet is valid", {with_rule(small, 400)}, {offcut(3000, 3000, 1)},
         1000, 250},
        {"offcuts above 600 cap at half", {}, {offcut(1500, 1300, 2)}, 1000, 650},
        {"nothing on hand keeps the area's value", {}, {offcut(0, 900, 1)}, 1000, 1000},
        // Shorter side 1..39: the floor of 20 would exceed half the side; half the side holds.
        {"side 30 caps at 15", {with_rule(sheet(30, 900, 0), 100)}, {}, 1000, 15},
        {"side 30 with a small rule", {with_rule(sheet(30, 900, 0), 5)}, {}, 1000, 15},
        {"side 1 caps at 1", {with_rule(sheet(1, 900, 0), 100)}, {}, 1000, 1},
        {"side 3 caps at 1", {with_rule(sheet(3, 900, 0), 100)}, {}, 1000, 1},
        {"side 39 caps at 19", {with_rule(sheet(39, 900, 0), 100)}, {}, 1000, 19},
        {"side 40 reaches the floor", {with_rule(sheet(40, 900, 0), 100)}, {}, 1000, 20},
        {"small side keeps a smaller request", {with_rule(sheet(30, 900, 0), 100)}, {}, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effective_min_piece_width(area_asking(c.asked), c.sheets, c.offcuts), c.expected);
    }
}

// Each leaf sits at 0,0, even in the right half of a tree; the cut lengths expected below depend
// on the rectangles of the splits.
GuillotineNode leaf(Mm w, Mm h) { return GuillotineNode::piece(Rect{0, 0, w, h}, "P", false); }

TEST(SheetRules, CutTally) {
    // A vertical cut through a 1200-high node, then a horizontal cut through its 800-wide right.
    const GuillotineNode right = GuillotineNode::split(Rect{400, 0, 800, 1200}, CutAxis::HORIZONTAL,
                                                       600, 4, leaf(800, 600), leaf(800, 596));
    // Sizes add up with the kerf: 400 + 4 + 800 = 1204 across, and 600 + 4 + 596 = 1200 down the
    // right part.
    const GuillotineNode tree = GuillotineNode::split(Rect{0, 0, 1204, 1200}, CutAxis::VERTICAL,
                                                      400, 4, leaf(400, 1200), right);
    // Non-zero starting values show that the tally adds to its outputs instead of resetting them:
    // 3 + 2 cuts, and 100 + 1200 + 800 mm.
    Mm count = 3;
    std::uint64_t length = 100;
    tally_tree_cuts(tree, count, length);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(length, 100u + 1200u + 800u);

    // Trimming adds four cuts along the full sheet edges: 2 + 4 = 6, and 2 x (2440 + 1220) = 7320
    // mm. Either a true last argument or a trim of 0 leaves these out, and a lone leaf then has no
    // cuts at all.
    EXPECT_EQ(tree_cut_stats(tree, 10, 2440, 1220, false), (CutStats{6, 7320 + 2000}));
    EXPECT_EQ(tree_cut_stats(tree, 10, 2440, 1220, true), (CutStats{2, 2000}));
    EXPECT_EQ(tree_cut_stats(tree, 0, 2440, 1220, false), (CutStats{2, 2000}));
    EXPECT_EQ(tree_cut_stats(leaf(2440, 1220), 0, 2440, 1220, false), (CutStats{0, 0}));
    // 64-bit trim perimeter.
    EXPECT_EQ(tree_cut_stats(leaf(1, 1), 1, 4294967295u, 4294967295u, false).length_mm,
              2 * (2 * 4294967295ull));
}

TEST(SheetRules, CutTallyOfADeepChainDoesNotRecurse) {
    GuillotineNode tree = leaf(10, 10);
    // Each pass makes the whole chain so far the second child of a new split, giving 100000
    // levels. A tally using one call per level could exhaust the stack. Each cut crosses a 10 mm
    // wide node, hence 1000000 mm in total.
    for (int i = 0; i < 100000; ++i) {
        tree = GuillotineNode::split(Rect{0, 0, 10, 20}, CutAxis::HORIZONTAL, 10, 0, leaf(10, 10),
                                     std::move(tree));
    }
    Mm count = 0;
    std::uint64_t length = 0;
    tally_tree_cuts(tree, count, length);
    EXPECT_EQ(count, 100000u);
    EXPECT_EQ(length, 1000000u);
    // Tearing the chain down recurses in the tree's own destructor; keep the test to the tally.
    while (auto* split = tree.as_split()) {
        // The child is moved into a local first, because assigning it straight to tree would
        // overwrite the node that still owns it. Each pass then drops one split whose second child
        // is already emptied, and the loop ends when a leaf is on top.
        GuillotineNode next = std::move(*split->second);
        tree = std::move(next);
    }
}

}  // namespace
}  // namespace korva::model
