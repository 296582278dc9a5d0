/*
 * Checks pack_sheet_dp, which cuts pieces from one sheet by dynamic programming, and
 * reachable_positions, which lists the cut positions that sums of piece lengths can reach. Small
 * hand-made sheets pin exact scores, counts, positions and cut trees, and other tests compare
 * against a naive model, stored digests or recomputed totals. A test builds a sheet, adjusts its
 * frame, passes pieces and values matched by index, and reads back an optional result that is
 * empty when nothing worthwhile can be placed. Many of the layouts also go through the independent
 * checker behind layout_fault.
 */
#include "packer/dp_guillotine/dp_sheet_packer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "model/geometry.hpp"
#include "packer/layout_check.hpp"
#include "stock_fixtures.hpp"

namespace {

using korva::test::panel;

using namespace korva;
using namespace korva::packer::dp_guillotine;
using korva::packer::DpPackedSheet;

using N = GuillotineNode;

// Frame fields not named here keep their defaults, so a test that needs grain, an offcut flag or a
// minimum offcut size sets it on the returned sheet. Trim is taken off all four sides: 10 on a
// 2460 x 1240 plate leaves 2440 x 1220.
DpSheet plate(Mm w, Mm h, Mm trim = 0, Mm kerf = 0, double cut_penalty = 0.0) {
    return DpSheet{.frame = {.width = w,
                             .height = h,
                             .edge_trim = trim,
                             .kerf = kerf,
                             .sheet_id = "S",
                             .cost = 12.5},
                   .cut_penalty = cut_penalty};
}

// Has no trim, kerf or cut penalty, so a score here is the plain sum of the placed values. Because
// the sheet is an offcut, a piece that covers it exactly gets no seed and no 0.001 bonus.
DpSheet offcut(Mm w, Mm h) {
    DpSheet s = plate(w, h);
    s.frame.is_offcut = true;
    s.frame.cost = 0.0;
    s.frame.sheet_id = "OFF-1";
    return s;
}

// Returns the checker's message instead of a bool, so that a failing comparison with "ok" prints
// the reason. The kerf must be the one the sheet was packed with.
std::string layout_fault(const DpPackedSheet& r, Mm kerf) {
    const auto check = packer::check_layout(r.cutting_template, {kerf, true});
    return check ? "ok" : check.error();
}

TEST(DpSheetPacker, ExactFitSeedOnAnUntrimmedPlate) {
    struct Case {
        const char* name;
        PanelSpec piece;
        bool has_grain;
        bool seeded;
        bool rotated;
    };
    const Case cases[] = {
        {"upright", panel("P", 2440, 1220), false, true, false},
        {"turned when rotatable", panel("P", 1220, 2440, 1, true), false, true, true},
        {"not turned on a grained sheet", panel("P", 1220, 2440, 1, true), true, false, false},
        {"not turned when not rotatable", panel("P", 1220, 2440, 1, false), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DpSheet sheet = plate(2440, 1220, 0, 4, 0.01);
        sheet.frame.grained = c.has_grain;
        // The zero-quantity piece comes first and has the higher value, 9.0. It must neither be
        // placed nor shift the indices, hence the expected counts {0, 1}.
        const std::vector<PanelSpec> pieces{panel("zero", 10, 10, 0), c.piece};
        const auto r = pack_sheet_dp(sheet, pieces, std::vector<double>{9.0, 5.0});
        if (!c.seeded) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ASSERT_TRUE(r.has_value());
        const CuttingTemplate& t = r->cutting_template;
        // The piece's value 5.0 plus the seed's 0.001. The cut penalty of 0.01 takes nothing off
        // because an uncut sheet has no cuts.
        EXPECT_DOUBLE_EQ(r->score, 5.001);
        EXPECT_TRUE(t.is_uncut_full_sheet);
        EXPECT_EQ(t.cut_count, 0u);
        EXPECT_EQ(t.waste_percent, 0.0);
        EXPECT_TRUE(t.generated_offcuts.empty());
        ASSERT_EQ(t.placements.size(), 1u);
        EXPECT_EQ(t.placements[0].rotated, c.rotated);
        // The size is the one on the sheet: the turned piece is specified as 1220 x 2440 but still
        // lies 2440 wide.
        EXPECT_EQ(t.placements[0].width, 2440u);
        EXPECT_EQ(t.placements[0].cut_order, 1u);
        EXPECT_EQ(r->piece_counts, (std::vector<Mm>{0, 1}));
        EXPECT_EQ(r->panel_counts.at("P"), 1u);
        EXPECT_EQ(r->used_area, 2440u * 1220u);
        EXPECT_EQ(t.source_sheet_id, "S");
        EXPECT_EQ(t.sheet_cost, 12.5);
        EXPECT_EQ(t.edge_trim, std::optional<Mm>(0));
        EXPECT_TRUE(t.template_id.empty());
        EXPECT_EQ(t.repeat_count, 1u);
        EXPECT_EQ(layout_fault(*r, 4), "ok");
    }
}

TEST(DpSheetPacker, DpLayoutReplacesTheSeedOnlyWhenClearlyBetter) {
    const std::vector<PanelSpec> pieces{panel("F", 1000, 500), panel("H", 500, 500, 2)};
    // Two halves worth 0.6 each beat the whole panel worth 1.0 (+ 0.001).
    const auto halves = pack_sheet_dp(plate(1000, 500), pieces, std::vector<double>{1.0, 0.6});
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ(halves->piece_counts, (std::vector<Mm>{0, 2}));
    // The plate has no cut penalty, so the cut between the halves costs nothing and the score is
    // the full 2 * 0.6.
    EXPECT_NEAR(halves->score, 1.2, 1e-12);
    // Worth 0.5005 each, the halves reach 1.001 only: the seed stays.
    const auto seed = pack_sheet_dp(plate(1000, 500), pieces, std::vector<double>{1.0, 0.5005});
    ASSERT_TRUE(seed.has_value());
    EXPECT_EQ(seed->piece_counts, (std::vector<Mm>{1, 0}));
    EXPECT_TRUE(seed->cutting_template.is_uncut_full_sheet);
}

// A piece that fills the whole usable area still goes through the DP here, which shows in the
// score: exactly 5.0 on the offcut rather than 5.001, and the trim cuts charged on the plate.
TEST(DpSheetPacker, NoSeedOnAnOffcutOrATrimmedPlate) {
    const std::vector<PanelSpec> pieces{panel("P", 2440, 1220)};
    const std::vector<double> values{5.0};
    const auto on_offcut = pack_sheet_dp(offcut(2440, 1220), pieces, values);
    ASSERT_TRUE(on_offcut.has_value());
    EXPECT_DOUBLE_EQ(on_offcut->score, 5.0);
    EXPECT_EQ(on_offcut->cutting_template.cut_count, 0u);
    EXPECT_FALSE(on_offcut->cutting_template.is_uncut_full_sheet);
    EXPECT_TRUE(on_offcut->cutting_template.is_offcut);

    DpSheet trimmed = plate(2460, 1240, 10, 4, 0.01);
    const auto on_trimmed = pack_sheet_dp(trimmed, pieces, values);
    ASSERT_TRUE(on_trimmed.has_value());
    const CuttingTemplate& t = on_trimmed->cutting_template;
    EXPECT_EQ(t.cut_count, 4u);  // the four trim cuts
    EXPECT_EQ(t.cut_length_mm, 2u * (2460u + 1240u));
    EXPECT_FALSE(t.is_uncut_full_sheet);
    // Each of the four trim cuts is charged at 0.01, although no cut runs between pieces.
    EXPECT_DOUBLE_EQ(on_trimmed->score, 5.0 - 0.04);
    // Placements are in coordinates of the full sheet, so the first piece starts at the trim, not
    // at 0.
    EXPECT_EQ(t.placements[0].x, 10u);
    EXPECT_EQ(t.placements[0].y, 10u);
    EXPECT_EQ(layout_fault(*on_trimmed, 4), "ok");
}

TEST(DpSheetPacker, OneStripOfFourAndTheOrientationTie) {
    // Orientation 0 fills one band with four pieces (3 cuts); orientation 1 stacks two columns of
    // two (also 3 cuts, same score and area): the tie keeps orientation 0.
    const std::vector<PanelSpec> pieces{panel("A", 250, 500, 4)};
    const auto r = pack_sheet_dp(plate(1000, 500, 0, 0, 0.01), pieces, std::vector<double>{1.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->score, 3.97, 1e-12);
    EXPECT_EQ(r->piece_counts, std::vector<Mm>{4});
    const auto leaf = [](Mm x) { return N::piece(Rect{x, 0, 250, 500}, "A", false); };
    // Cut positions are sheet coordinates too: the node that starts at x = 250 is split at 500,
    // not at 250. Each cut takes one piece off the left and leaves the rest as the second child,
    // so three cuts of 500 give the cut length 1500.
    const N want = N::split(Rect{0, 0, 1000, 500}, CutAxis::VERTICAL, 250, 0, leaf(0),
                            N::split(Rect{250, 0, 750, 500}, CutAxis::VERTICAL, 500, 0, leaf(250),
                                     N::split(Rect{500, 0, 500, 500}, CutAxis::VERTICAL, 750, 0,
                                              leaf(500), leaf(750))));
    EXPECT_EQ(json::to_json_text(*r->cutting_template.bsp_tree), json::to_json_text(want));
    EXPECT_EQ(r->cutting_template.cut_length_mm, 1500u);
    EXPECT_EQ(r->cutting_template.waste_percent, 0.0);
    EXPECT_EQ(layout_fault(*r, 0), "ok");
}

TEST(DpSheetPacker, KerfBetweenPiecesAndTheLeftoverOffcut) {
    // Three 300-wide pieces with kerf 5 end at 910; the 85 mm left after the last kerf is an
    // offcut of the full height.
    const std::vector<PanelSpec> pieces{panel("T", 300, 1000, 4)};
    DpSheet sheet = plate(1000, 1000, 0, 5);
    // The 85 mm strip is above this minimum, so it is reported as an offcut.
    sheet.frame.min_usable_offcut = 15;
    const auto r = pack_sheet_dp(sheet, pieces, std::vector<double>{1.0});
    ASSERT_TRUE(r.has_value());
    // Four copies are wanted, but four would need 4 * 300 + 3 * 5 = 1215 mm of the 1000.
    EXPECT_EQ(r->piece_counts, std::vector<Mm>{3});
    const auto& placements = r->cutting_template.placements;
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[1].x, 305u);
    EXPECT_EQ(placements[2].x, 610u);
    ASSERT_EQ(r->cutting_template.generated_offcuts.size(), 1u);
    EXPECT_EQ(r->cutting_template.generated_offcuts[0].width, 85u);
    EXPECT_EQ(r->cutting_template.generated_offcuts[0].height, 1000u);
    EXPECT_EQ(r->cutting_template.usable_offcut_area_mm2, 85000u);
    EXPECT_EQ(layout_fault(*r, 5), "ok");
}

TEST(DpSheetPacker, NoResult) {
    struct Case {
        const char* name;
        DpSheet sheet;
        std::vector<PanelSpec> pieces;
        std::vector<double> values;
    };
    // Twice 2^31 is 2^32, which is 0 in 32-bit unsigned arithmetic: a doubled trim that wrapped
    // round would look like no trim at all.
    DpSheet huge_trim = plate(1000, 1000, 0x8000'0000u);
    // Trim 300 on both sides uses up the whole height of 600, leaving a usable height of exactly
    // 0.
    DpSheet half_trim = plate(1000, 600, 300);
    // Apart from the 1001 mm piece, the pieces are small enough for an untrimmed sheet, so each
    // case isolates its own reason for an empty result. Among the worthless values, 1e-13 is
    // positive but still too small to count, and a missing value counts as worthless instead of
    // being read past the end.
    const Case cases[] = {
        {"trim of 2^31", huge_trim, {panel("A", 10, 10)}, {1.0}},
        {"trim of half a side", half_trim, {panel("A", 10, 10)}, {1.0}},
        {"no positive quantity", plate(1000, 1000), {panel("A", 10, 10, 0)}, {1.0}},
        {"nothing fits", plate(1000, 1000), {panel("A", 1001, 10)}, {1.0}},
        {"worthless pieces",
         plate(1000, 1000),
         {panel("A", 10, 10), panel("B", 10, 10), panel("C", 10, 10), panel("D", 10, 10)},
         {0.0, -1.0, std::nan(""), 1e-13}},
        {"values missing", plate(1000, 1000), {panel("A", 10, 10)}, {}},
        {"strip longer than the table limit",
         plate(kMaxDpCapacity + 1, 2000),
         {panel("A", 10, 10)},
         {1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pack_sheet_dp(c.sheet, c.pieces, c.values).has_value());
    }
}

TEST(DpSheetPacker, CapacityAtTheLimitStillPacks) {
    // Strip length plus kerf is exactly the limit in orientation 0; orientation 1 is too deep.
    const DpSheet sheet = plate(kMaxDpCapacity - 10, 500, 0, 10);
    // The kerf is added to the strip because the last piece needs none after it: n pieces fit when
    // n * (length + kerf) is at most strip + kerf. Here two copies take 2 * 400010 = 800020 of
    // that capacity, and the third finds no room.
    const auto r = pack_sheet_dp(sheet, std::vector<PanelSpec>{panel("A", 400000, 500, 3)},
                                 std::vector<double>{1.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->piece_counts, std::vector<Mm>{2});
}

TEST(DpSheetPacker, WorthlessPiecesAreNeverPlaced) {
    // The 100 x 100 pieces would easily fit beside the two good ones, so only their value keeps
    // them out. The last piece has no entry in the value list, which is one shorter than the piece
    // list.
    const std::vector<PanelSpec> pieces{panel("good", 400, 400, 2), panel("nan", 100, 100, 5),
                                        panel("neg", 100, 100, 5), panel("none", 100, 100, 5)};
    const auto r =
        pack_sheet_dp(plate(1000, 1000), pieces, std::vector<double>{1.0, std::nan(""), -3.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->piece_counts, (std::vector<Mm>{2, 0, 0, 0}));
    // A panel that is not placed has no entry at all in panel_counts, rather than an entry of 0.
    EXPECT_EQ(r->panel_counts.size(), 1u);
}

TEST(DpSheetPacker, GrainKeepsPiecesUprightAndMarksOffcuts) {
    // On a 300 x 1300 sheet the 600 x 300 pieces fit only turned.
    const std::vector<PanelSpec> pieces{panel("A", 600, 300, 2, true)};
    // Turned, a piece is 300 x 600 and fills the width. Two of them with the kerf take 1203 of the
    // 1300 mm, and the second kerf leaves a strip of 94 mm, above the minimum of 10.
    DpSheet sheet = plate(300, 1300, 0, 3);
    sheet.frame.min_usable_offcut = 10;
    const auto free = pack_sheet_dp(sheet, pieces, std::vector<double>{1.0});
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(free->piece_counts, std::vector<Mm>{2});
    for (const PlacedPiece& p : free->cutting_template.placements) EXPECT_TRUE(p.rotated);
    for (const OffcutSheet& o : free->cutting_template.generated_offcuts) EXPECT_FALSE(o.has_grain);

    // Grain forbids turning, and an upright piece is 600 wide on a sheet of 300, so nothing can be
    // placed.
    sheet.frame.grained = true;
    EXPECT_FALSE(pack_sheet_dp(sheet, pieces, std::vector<double>{1.0}).has_value());
    // Now an upright piece fits and leaves 700 - 600 - 3 = 97 mm beside it, so there are offcuts
    // whose grain flag can be checked.
    sheet.frame.width = 700;
    const auto grained = pack_sheet_dp(sheet, pieces, std::vector<double>{1.0});
    ASSERT_TRUE(grained.has_value());
    ASSERT_FALSE(grained->cutting_template.generated_offcuts.empty());
    for (const PlacedPiece& p : grained->cutting_template.placements) EXPECT_FALSE(p.rotated);
    for (const OffcutSheet& o : grained->cutting_template.generated_offcuts)
        EXPECT_TRUE(o.has_grain);
}

TEST(DpSheetPacker, CutoutsRestoredAndUsedAreaNet) {
    // Not rotatable, so the cut-out must come back with unchanged coordinates and can be compared
    // directly.
    PanelSpec notched = panel("N", 400, 600, 1, false);
    notched.cutout = VoidRect{"n", 0, 0, 100, 100};
    const std::vector<PanelSpec> pieces{notched};
    const auto r = pack_sheet_dp(offcut(1000, 1000), pieces, std::vector<double>{1.0});
    ASSERT_TRUE(r.has_value());
    const PlacedPiece& p = r->cutting_template.placements.at(0);
    EXPECT_EQ(p.cutout, notched.cutout);
    // A single cut-out given in the cutout field is reported in both forms, as cutout and as the
    // only entry of cutouts.
    EXPECT_EQ(p.cutouts, std::vector<VoidRect>{*notched.cutout});
    EXPECT_EQ(r->used_area, 240000u - 10000u);
    // Waste uses the net area as well: 240000 - 10000 = 230000 of 1000000 mm2 is used, so 77
    // percent is waste.
    EXPECT_DOUBLE_EQ(r->cutting_template.waste_percent, (1e6 - 230000.0) / 1e6 * 100.0);
    EXPECT_EQ(layout_fault(*r, 0), "ok");
}

TEST(DpReachablePositions, SumsAndThinning) {
    struct Case {
        const char* name;
        std::vector<Mm> lengths;
        Mm capacity;
        std::vector<Mm> want;  // empty: only the count and the ends are checked
        std::size_t count;
        Mm last;
    };
    // Expected result for 260 positions thinned by 2: the 130 even ones, then 259, which is off
    // the step but kept as the last, 131 in all.
    std::vector<Mm> evens;  // 0, 2, ..., 258 and the last position 259
    for (Mm p = 0; p <= 258; p += 2) evens.push_back(p);
    evens.push_back(259);
    const Case cases[] = {
        {"two lengths, repeats, zero and too long dropped",
         {5, 3, 0, 12, 3},
         11,
         {0, 3, 5, 6, 8, 9, 10, 11},
         8,
         11},
        {"exactly 256 positions stay", {1}, 255, {}, 256, 255},
        {"260 positions thinned by 2, last kept", {1}, 259, evens, evens.size(), 259},
        {"1001 positions thinned by 5", {1}, 1000, {}, 201, 1000},
        {"capacity above the table limit", {1}, kMaxDpCapacity + 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Mm> got = reachable_positions(c.lengths, c.capacity);
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want);
        }
        EXPECT_EQ(got.size(), c.count);
        // Above the table limit the result is empty, so there is no front or back to read and that
        // case's last value goes unused.
        if (!got.empty()) {
            EXPECT_EQ(got.front(), 0u);
            EXPECT_EQ(got.back(), c.last);
        }
    }
}

// Every length any number of times, flag by flag.
std::vector<Mm> naive_reachable(const std::vector<Mm>& lengths, Mm capacity) {
    // One flag per position from 0 to capacity, so capacity must be below the largest Mm or the
    // size would wrap to 0. The caller stays below 3000.
    std::vector<bool> flags(capacity + 1u, false);
    flags[0] = true;
    // One upward pass is enough: lengths are positive, so whatever can set flags[p] has been
    // visited before p. Repeats come about in the same pass, as p + l is itself visited later.
    for (Mm p = 0; p <= capacity; ++p) {
        if (!flags[p]) continue;
        for (Mm l : lengths) {
            // Comparing with capacity - p keeps p + l from overflowing and the index in range; p
            // never exceeds capacity, so the subtraction cannot wrap. With lengths 3 and 5 and
            // capacity 11, position 8 sets 11 but not 13.
            if (l > 0 && l <= capacity - p) flags[p + l] = true;
        }
    }
    std::vector<Mm> out;
    for (Mm p = 0; p <= capacity; ++p) {
        if (flags[p]) out.push_back(p);
    }
    return out;
}

TEST(DpReachablePositions, MatchesAFlagByFlagClosure) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Mm capacity = static_cast<Mm>(rng() % 3000);
        std::vector<Mm> lengths(1 + rng() % 6);
        // Even rounds use lengths below 70, which reach many positions and so exercise the
        // thinning; odd rounds use longer ones, which reach fewer. Zeros and duplicates can occur
        // and must not matter.
        for (Mm& l : lengths) l = static_cast<Mm>(rng() % (round % 2 == 0 ? 70 : 1500));
        const std::vector<Mm> all = naive_reachable(lengths, capacity);
        std::vector<Mm> want;
        // Up to 256 positions are all kept. Above that only every step-th index and the last one
        // stay: 1001 positions give 1001 / 192 = 5, while 260 give 1, raised to 2 because a step
        // of 1 would thin nothing.
        const std::size_t step = std::max<std::size_t>(2, all.size() / 192);
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all.size() <= 256 || i % step == 0 || i + 1 == all.size()) want.push_back(all[i]);
        }
        EXPECT_EQ(reachable_positions(lengths, capacity), want);
    }
}

// Equal steps of one length keep their order in the strip: the first listed wins a tie.
TEST(DpSheetPacker, TiedStepsKeepTheirOrder) {
    struct Case {
        const char* name;
        std::vector<PanelSpec> pieces;
        std::vector<double> values;
        std::vector<std::string> placed;
    };
    const Case cases[] = {
        // The single S and the stack of two T's are both 500 long, worth 1.0 and 200000 mm2.
        {"single before stack", {panel("S", 500, 400), panel("T", 500, 200, 2)}, {1.0, 0.5}, {"S"}},
        {"singles in input order", {panel("A", 500, 400), panel("B", 500, 400)}, {1.0, 1.0}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An offcut is used because S, A and B each cover the sheet exactly: on a plate the seed's
        // extra 0.001 would take part and hide the order in which the DP breaks the tie. With no
        // cut penalty, the cut between the two T's does not break it either.
        const auto r = pack_sheet_dp(offcut(500, 400), c.pieces, c.values);
        ASSERT_TRUE(r.has_value());
        std::vector<std::string> placed;
        for (const PlacedPiece& p : r->cutting_template.placements) placed.push_back(p.panel_id);
        EXPECT_EQ(placed, c.placed);
    }
}

// Many pieces on one sheet with values full of ties, packed as they always were: every piece equally dense (values by
// area), a few value levels, values 5e-9 apart (within the strip DP's tolerance), or free
// values; few distinct sizes, so that equal lengths and heights abound.
struct TiedCase {
    // Names the value style in the failure trace; the seed and the number of kinds tell apart
    // cases that share a name.
    const char* name;
    std::uint64_t seed;
    int style;  // 0 area, 1 levels, 2 near ties, 3 free
    std::uint32_t kinds;
    std::uint32_t digest;
};

// Derives a sheet, pieces and values from the seed, packs them and reduces the result to one
// number. Every draw advances the same generator, so adding, removing or reordering draws changes
// all later ones and with them the pinned digests.
std::uint32_t tied_layout_digest(const TiedCase& c) {
    std::mt19937_64 rng(c.seed);
    const auto draw = [&](Mm lo, Mm hi) {
        return static_cast<Mm>(std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng));
    };
    const Mm width = draw(1200, 2800);
    const Mm height = draw(600, 2100);
    const Mm trim = draw(0, 1) * 10;
    const Mm kerf = draw(0, 4);
    const bool is_offcut = draw(0, 3) == 0;
    const bool grained = draw(0, 3) == 0;
    const DpSheet sheet{.frame = {.width = width,
                                  .height = height,
                                  .edge_trim = trim,
                                  .kerf = kerf,
                                  .min_usable_offcut = 50,
                                  .sheet_id = "S",
                                  .cost = 1.0,
                                  .grained = grained,
                                  .is_offcut = is_offcut},
                        .cut_penalty = 0.002 * draw(0, 2)};
    std::vector<PanelSpec> pieces;
    std::vector<double> values;
    for (Mm k = 0; k < c.kinds; ++k) {
        // About half the sides are multiples of 50 from 100 to 1000, which makes equal lengths and
        // heights frequent; the others are arbitrary.
        const Mm w = draw(0, 1) == 0 ? 50 * draw(2, 20) : draw(60, 1000);
        const Mm h = draw(0, 1) == 0 ? 50 * draw(2, 20) : draw(60, 1000);
        pieces.push_back(panel("P" + std::to_string(k), w, h, draw(0, 2) == 0 ? draw(2, 5) : 1,
                               draw(0, 1) == 1));
        // With style 0 any two layouts that cover the same area have the same value, so cut count
        // and step order decide. Style 2 gives 0.5 or 0.500000005, a gap too small for the strip
        // DP to treat as a real difference.
        switch (c.style) {
            case 0: values.push_back(static_cast<double>(w) * h / 1e6); break;
            case 1: values.push_back(0.25 * draw(1, 4)); break;
            case 2: values.push_back(0.5 + (draw(0, 1) == 1 ? 5e-9 : 0.0)); break;
            default: values.push_back(draw(1, 1000) / 997.0); break;
        }
    }
    const auto r = pack_sheet_dp(sheet, pieces, values);
    // No pinned digest is 0, so a case that stops producing a layout fails too.
    if (!r) return 0;
    std::uint32_t digest = 2166136261u;
    std::string text = r->cutting_template.to_json();
    // The counts per input index are appended to the layout text so that they are pinned along
    // with it.
    for (Mm count : r->piece_counts) text += "," + std::to_string(count);
    for (const char ch : text) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and change the upper bits of the digest. The multiplication wraps at 32 bits, which is
        // well defined for unsigned values.
        digest ^= static_cast<unsigned char>(ch);
        digest *= 16777619u;
    }
    return digest;
}

// The layouts of tied values are pinned: a change to the order in which the DP tries its steps
// or breaks a tie shows here. The values near-ties on 240 kinds need the within-tolerance rule
// (more area replaces a value just below).
TEST(DpSheetPacker, TiedLayoutsAsPinned) {
    // A digest covers the whole JSON text, so a renamed field or another number format in
    // to_json() changes it as well, even when the layout is the same.
    const TiedCase cases[] = {
        {"area", 1, 0, 60, 1643454925u},     {"levels", 2, 1, 60, 317134135u},
        {"near", 1, 2, 60, 213274370u},      {"free", 2, 3, 60, 2119712414u},
        {"near", 2, 2, 240, 1302240361u},    {"near", 3, 2, 240, 3042959984u},
    };
    for (const TiedCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(c.seed) + " kinds " +
                     std::to_string(c.kinds));
        EXPECT_EQ(tied_layout_digest(c), c.digest);
    }
}

// Random plans on random sheets: every layout passes the invariant checker, never holds more
// copies than wanted, and its counts and score agree with its placements.
TEST(DpSheetPacker, RandomLayoutsAreSound) {
    std::mt19937_64 rng(20240611);
    const auto draw = [&](Mm lo, Mm hi) {
        return static_cast<Mm>(std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng));
    };
    // Shared by all rounds although sheet and piece sizes change, so that anything left over from
    // an earlier round shows up as a difference from the call without a workspace.
    DpWorkspace workspace;
    int packed = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // About half the sheets have no trim. The largest trim, 15, still leaves at least 570 x
        // 370 of the smallest sheet.
        DpSheet sheet = plate(draw(600, 2800), draw(400, 2100), draw(0, 1) * draw(1, 15),
                              draw(0, 6), 0.002 * draw(0, 3));
        sheet.frame.is_offcut = draw(0, 3) == 0;
        sheet.frame.grained = draw(0, 1) == 1;
        sheet.frame.min_usable_offcut = draw(0, 80);
        std::vector<PanelSpec> pieces;
        std::vector<double> values;
        const Mm kinds = draw(1, 14);
        for (Mm k = 0; k < kinds; ++k) {
            PanelSpec p = panel("P" + std::to_string(k), draw(50, 1300), draw(50, 1300), draw(0, 6),
                                draw(0, 1) == 1);
            // The cut-out sits in the corner and takes a third of the width and a quarter of the
            // height, rounded down, so it always lies inside the piece: 100 x 100 loses 33 x 25.
            if (draw(0, 4) == 0) p.cutouts = {VoidRect{"c", 0, 0, p.width / 3, p.height / 4}};
            // The net area is taken after the cut-out is set and before the piece is moved into
            // the list.
            values.push_back(static_cast<double>(model::piece_net_area(p)) / 1e6);
            pieces.push_back(std::move(p));
        }
        const auto r = pack_sheet_dp(sheet, pieces, values, workspace);
        // An empty result is legitimate here, for example when every drawn quantity is 0. The
        // count after the loop makes sure that such rounds do not empty the test.
        if (!r) continue;
        ++packed;
        EXPECT_EQ(layout_fault(*r, sheet.frame.kerf), "ok");
        // The same call without the shared workspace gives the same layout.
        EXPECT_EQ(pack_sheet_dp(sheet, pieces, values), r);
        const CuttingTemplate& t = r->cutting_template;
        ASSERT_EQ(r->piece_counts.size(), pieces.size());
        double value = 0.0;
        Mm placed = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_LE(r->piece_counts[i], pieces[i].quantity);
            value += values[i] * r->piece_counts[i];
            placed += r->piece_counts[i];
            // The ids are unique, so the count per id must equal the count per index; a missing
            // entry stands for 0.
            const auto it = r->panel_counts.find(pieces[i].id);
            EXPECT_EQ(it == r->panel_counts.end() ? 0u : it->second, r->piece_counts[i]);
        }
        EXPECT_EQ(placed, t.placements.size());
        // The exact-fit seed scores its value plus 0.001.
        const double plain = value - sheet.cut_penalty * t.cut_count;
        // The tolerance allows for sums of doubles that differ slightly with the order of
        // addition. Both forms are accepted for an uncut full sheet, while any other layout must
        // match value minus cut penalties.
        EXPECT_TRUE(std::abs(r->score - plain) < 1e-9 ||
                    (t.is_uncut_full_sheet && std::abs(r->score - (value + 0.001)) < 1e-9))
            << r->score << " vs " << plain;
        // Summed from the placements rather than the input pieces, so it agrees only if the
        // cut-outs were put back on them.
        Mm2 used = 0;
        for (const PlacedPiece& p : t.placements) used += model::piece_net_area(p);
        EXPECT_EQ(r->used_area, used);
        for (const PlacedPiece& p : t.placements) EXPECT_TRUE(!sheet.frame.grained || !p.rotated);
    }
    // More than two thirds of the 60 rounds must have produced a layout, otherwise the checks
    // above would have covered too little.
    EXPECT_GT(packed, 40);
}

}  // namespace
