// The layout invariant checker on hand-made faults, and every packer of this module over random
// plans checked by it.

#include "json/result.hpp"
#include "packer/layout_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/engine_error.hpp"
#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/free_cut/multi_sheet_packer.hpp"
#include "packer/guillotine/bsp_packer.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/random_plan_support.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using korva::test::random_plan;
using korva::test::RandomPlan;
using packer::check_layout;
using packer::check_plan_demand;
using packer::LayoutRules;

namespace {

using korva::test::panel;

// Turns the checker's result into plain text, so that one comparison covers both a pass and the
// exact wording of a fault, and a failed test prints the message itself.
std::string outcome(const Result<void>& r) {
    return r ? "ok" : r.error();
}

// The example layout of the greedy packer: a piece and its offcut beside one vertical cut.
CuttingTemplate greedy_example() {
    // The piece takes x 0 to 600 and the cut 4 mm more, so the offcut starts at 604 and measures
    // 396x500. The tree cases below count on these numbers. The result is used without a test for
    // an empty one, so the inputs must remain packable.
    return guillotine::pack_sheet_greedy({.width = 1000,
                                          .height = 500,
                                          .edge_trim = 0,
                                          .kerf = 4,
                                          .min_usable_offcut = 50,
                                          .sheet_id = "S",
                                          .cost = 0.0,
                                          .is_offcut = false},
                                         {panel("P", 600, 500)})
        ->cutting_template;
}

CuttingTemplate free_cut_pair() {
    // A lies at x 0 to 400 and B at 404 to 704, one kerf apart. After another kerf the offcut
    // starts at 708 and is 292x500, or 146000 mm2. The pieces cover 350000 of 500000 mm2, which
    // leaves 30 percent waste. The expected messages of the placement cases quote these figures,
    // so a change of size here changes them too.
    return free_cut::pack_sheet_maxrects({.width = 1000,
                                          .height = 500,
                                          .edge_trim = 0,
                                          .kerf = 4,
                                          .min_usable_offcut = 50,
                                          .sheet_id = "S",
                                          .cost = 0.0,
                                          .is_offcut = false},
                                         GrainDirection::NONE,
                                         {panel("A", 400, 500), panel("B", 300, 500)})
        ->cutting_template;
}

TEST(LayoutCheck, PackedLayoutsPass) {
    // The rules are the kerf to hold the layout to and whether it must be a guillotine layout with
    // a cut tree. The free-cut layout has no tree and is checked with false.
    EXPECT_EQ(outcome(check_layout(greedy_example(), {4, true})), "ok");
    EXPECT_EQ(outcome(check_layout(free_cut_pair(), {4, false})), "ok");
}

// Each case spoils a fresh copy of the valid free-cut pair in one place and expects the exact
// message for that fault.
TEST(LayoutCheck, FaultsOfPlacements) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing. A
        // case that needs outside values would not convert to it.
        void (*spoil)(CuttingTemplate&);
        LayoutRules rules;
        std::string expected;
    };
    // The numbers sit just past each limit. A trim of 250 on both sides uses up the whole 500 mm
    // height. B at x 399 cuts 1 mm into A, which ends at 400, while at 403 it is clear of A but
    // leaves a gap of 3, less than the kerf. With the layout untouched, the gap of 4 fails only
    // because the rules ask for 5. Some changes break more than one figure: a zero width also
    // upsets the waste percent, yet the zero side is what must be reported.
    const Case cases[] = {
        {"guillotine mode without a tree",
         [](CuttingTemplate&) {},
         {4, true},
         "the layout has no cut tree"},
        {"sheet without usable area",
         [](CuttingTemplate& t) { t.edge_trim = 250; },
         {4, false},
         "sheet 1000x500 with edge trim 250 has no usable area"},
        {"piece past the trim",
         [](CuttingTemplate& t) { t.edge_trim = 1; },
         {4, false},
         "placement 0 'A' at (0, 0) 400x500 lies outside the usable area (1, 1) 998x498"},
        {"overlap",
         [](CuttingTemplate& t) { t.placements[1].x = 399; },
         {4, false},
         "placements 0 'A' and 1 'B' overlap: solid parts (0, 0) 400x500 and (399, 0) 300x500"},
        {"closer than the kerf",
         [](CuttingTemplate& t) { t.placements[1].x = 403; },
         {4, false},
         "placements 0 'A' and 1 'B' lie closer than the kerf 4: solid parts (0, 0) 400x500 and "
         "(403, 0) 300x500"},
        {"kerf of the rules, not of the layout",
         [](CuttingTemplate&) {},
         {5, false},
         "placements 0 'A' and 1 'B' lie closer than the kerf 5: solid parts (0, 0) 400x500 and "
         "(404, 0) 300x500"},
        {"repeated cut order",
         [](CuttingTemplate& t) { t.placements[1].cut_order = 1; },
         {4, false},
         "placement 1 'B' has cut order 1; the orders must be 1 to 2"},
        {"zero side",
         [](CuttingTemplate& t) { t.placements[1].width = 0; },
         {4, false},
         "placement 1 'B' has a zero side"},
        {"waste percent",
         [](CuttingTemplate& t) { t.waste_percent = 29.0; },
         {4, false},
         "waste percent 29 differs from 30 of the placements' net area"},
        {"offcut area",
         [](CuttingTemplate& t) { t.usable_offcut_area_mm2 += 1; },
         {4, false},
         "usable offcut area 146001 differs from the offcuts' total 146000"},
        {"cut numbers",
         [](CuttingTemplate& t) { t.cut_count = 7; },
         {4, false},
         "7 cuts of 1500 mm recorded, the free-cut estimate is 3 cuts of 1500 mm"},
        {"lone cut-out only in the list",
         [](CuttingTemplate& t) {
             // Only the list is filled here. A piece with exactly one cut-out must carry it in the
             // single field too, so the checker refuses the layout.
             t.placements[0].cutouts = {{"c", 0, 0, 10, 10}};
         },
         {4, false},
         "placement 0 'A': its one cut-out is missing as `cutout`"},
        {"repeat count 0",
         [](CuttingTemplate& t) { t.repeat_count = 0; },
         {4, false},
         "repeat count is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Packed anew for every case, so that one case's fault cannot leak into the next.
        CuttingTemplate t = free_cut_pair();
        c.spoil(t);
        EXPECT_EQ(outcome(check_layout(t, c.rules)), c.expected);
    }
}

// BIG covers the whole sheet, with a 400x300 notch from x 300 to 700 at y 0. The only room for S
// is therefore in the notch, and the check has to compare solid parts, not outer rectangles, to
// accept it.
TEST(LayoutCheck, PieceInsideACutoutIsNoOverlap) {
    // The small piece sits in the notch of the large one, a kerf away from its solid parts.
    const auto packed = free_cut::pack_sheet_maxrects(
        {.width = 1000,
         .height = 500,
         .edge_trim = 0,
         .kerf = 4,
         .min_usable_offcut = 50,
         .sheet_id = "S",
         .cost = 0.0,
         .is_offcut = false},
        GrainDirection::NONE,
        {panel("BIG", 1000, 500, 1, false, {{"n", 300, 0, 400, 300}}), panel("S", 300, 200)});
    ASSERT_TRUE(packed);
    // The test indexes the second placement below, so it must stop here if the small piece was not
    // placed.
    ASSERT_EQ(packed->cutting_template.placements.size(), 2u);
    EXPECT_EQ(outcome(check_layout(packed->cutting_template, {4, false})), "ok");
    CuttingTemplate moved = packed->cutting_template;
    // S is 200 high, so at y 100 it reaches exactly y 300, where the solid part above the notch
    // begins. The two touch without overlapping, a gap of 0, so the fault is the kerf one and not
    // the overlap.
    moved.placements[1].y = 100;
    EXPECT_EQ(outcome(check_layout(moved, {4, false})),
              "placements 0 'BIG' and 1 'S' lie closer than the kerf 4: solid parts (300, 300) "
              "400x200 and (304, 100) 300x200");
}

// The same scheme as for placements, but on the greedy layout with its cut tree. All cases share
// the rules of kerf 4 and guillotine mode, so the table holds no rules.
TEST(LayoutCheck, FaultsOfTheTree) {
    struct Case {
        const char* name;
        void (*spoil)(CuttingTemplate&);
        std::string expected;
    };
    // A cut position is where the first part ends, and the second part starts one kerf later.
    // Moving the cut from 600 to 601 thus makes the checker expect the second part at 605 with a
    // width of 395, while the waste leaf still stands at 604 with 396. A cut at 1001 lies past the
    // 1000 mm width.
    const Case cases[] = {
        {"root not the usable area",
         [](CuttingTemplate& t) { t.bsp_tree->as_split()->width = 999; },
         "split (0, 0) 999x500 stands where (0, 0) 1000x500 is expected"},
        {"cut with another kerf", [](CuttingTemplate& t) { t.bsp_tree->as_split()->kerf = 3; },
         "split (0, 0) 1000x500 has kerf 3, the sheet's is 4"},
        {"second part not where the cut leaves it",
         [](CuttingTemplate& t) { t.bsp_tree->as_split()->cut_pos = 601; },
         "waste leaf (604, 0) 396x500 lies outside its part (605, 0) 395x500"},
        {"cut outside its rectangle",
         [](CuttingTemplate& t) { t.bsp_tree->as_split()->cut_pos = 1001; },
         "split (0, 0) 1000x500 cuts at 1001, outside its rectangle"},
        {"leaf and placement differ", [](CuttingTemplate& t) { t.placements[0].rotated = true; },
         "cut tree leaves differ from the placements: leaf 'P' (0, 0) 600x500, placement 'P' (0, "
         "0) 600x500 turned"},
        {"an offcut the tree does not hold",
         [](CuttingTemplate& t) {
             // The area total is changed along with the width, to 395 * 500 = 197500. Otherwise
             // the total would disagree with the offcuts as well, and the case would not single
             // out the missing leaf.
             t.generated_offcuts[0].width = 395;
             t.usable_offcut_area_mm2 = 395 * 500;
         },
         "offcut 'OFF-G-1' 395x500 is no waste leaf of the tree"},
        {"cut count against the tally", [](CuttingTemplate& t) { t.cut_length_mm = 1000; },
         "1 cuts of 1000 mm recorded, the tree's tally is 1 cuts of 500 mm"},
        {"trim cuts of a trimmed sheet are in the tally",
         [](CuttingTemplate& t) {
             // The same tree read as a trimmed stock sheet's would need the four trim cuts.
             t.is_offcut = true;
             t.cut_count = 5;
         },
         "5 cuts of 500 mm recorded, the tree's tally is 1 cuts of 500 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuttingTemplate t = greedy_example();
        c.spoil(t);
        EXPECT_EQ(outcome(check_layout(t, {4, true})), c.expected);
    }
}

// The pieces need 5 * 400 + 3 * 200 = 2600 mm of height on sheets 1000 mm high, so the counts must
// be added up over more than two sheets.
TEST(LayoutCheck, PlanDemand) {
    const auto plan = guillotine::guillotine_bsp_pack(
        [] {
            StockSheet s;
            s.id = "S";
            s.width = 1000;
            s.height = 1000;
            s.grain_direction = GrainDirection::NONE;
            return s;
        }(),
        {panel("A", 1000, 400, 5), panel("B", 1000, 200, 3)});
    ASSERT_TRUE(plan);
    // The wanted panels are given as 1x1 on purpose: demand is matched by id and quantity, and
    // sizes play no part.
    EXPECT_EQ(outcome(check_plan_demand(*plan, {panel("A", 1, 1, 5), panel("B", 1, 1, 3)})), "ok");
    // Too many pieces is as much a fault as too few, so a plan may not fill spare room with extra
    // copies.
    EXPECT_EQ(outcome(check_plan_demand(*plan, {panel("A", 1, 1, 4), panel("B", 1, 1, 3)})),
              "panel 'A' placed 5 times, wanted 4");
    EXPECT_EQ(outcome(check_plan_demand(*plan, {panel("A", 1, 1, 5)})),
              "panel 'B' is placed but not wanted");
    // A wanted panel that appears nowhere in the plan must be reported with a count of 0, so the
    // check has to go through the wanted list as well as the placements.
    EXPECT_EQ(outcome(check_plan_demand(
                  *plan, {panel("A", 1, 1, 5), panel("B", 1, 1, 3), panel("C", 1, 1, 1)})),
              "panel 'C' placed 0 times, wanted 1");
}

// ---- random plans ----

GrainDirection free_cut_grain(const StockSheet& s) {
    return free_cut::resolved_sheet_grain(s);
}

// The per-sheet result's own totals agree with its layout.
void expect_sheet_totals(const packer::PackedSheet& packed) {
    // Counts are rebuilt from the placements, where every placed copy is an entry of its own, and
    // then compared as whole maps. A panel missing on either side fails just as a wrong number
    // does.
    std::map<std::string, Mm, std::less<>> counts;
    Mm2 net = 0;
    for (const PlacedPiece& p : packed.cutting_template.placements) {
        ++counts[p.panel_id];
        // The total uses net areas, so the packer's used area must be net too.
        net += model::piece_net_area(p);
    }
    EXPECT_EQ(counts, packed.panel_counts);
    EXPECT_EQ(net, packed.used_area);
}

// Checks a plan over several sheets: demand across the whole plan, then the id and layout of each
// template. The assert leaves only this helper, so after a failed plan the calling test carries on
// with the next packer.
void expect_plan(const EngineResult<std::vector<CuttingTemplate>>& plan, const RandomPlan& input,
                 bool guillotine) {
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(outcome(check_plan_demand(*plan, input.pieces)), "ok");
    for (std::size_t i = 0; i < plan->size(); ++i) {
        const CuttingTemplate& t = (*plan)[i];
        // Ids follow the position in the plan from 1 without gaps, such as T-G-1 and T-G-2 for
        // guillotine plans and T-F-1 for free-cut ones.
        EXPECT_EQ(t.template_id, fmt::format("{}{}", guillotine ? "T-G-" : "T-F-", i + 1));
        // The kerf comes from the input sheet and not from the template, so a layout packed with
        // another kerf cannot vouch for itself.
        EXPECT_EQ(outcome(check_layout(t, {input.sheet.kerf, guillotine})), "ok") << t.template_id;
    }
}

TEST(LayoutCheck, RandomPlansOfEveryPacker) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        // The trace adds the seed to every failure below, including those inside the helpers,
        // which tells which plan to rebuild.
        SCOPED_TRACE(fmt::format("seed {}", seed));
        const RandomPlan input = random_plan(seed);
        const StockSheet& s = input.sheet;
        const bool locked = model::grain_is_locked(s);

        // One sheet need not hold the whole plan, so the single-sheet packers are checked for
        // layout and totals but not for demand.
        const auto greedy = guillotine::pack_sheet_greedy({.width = s.width,
                                                           .height = s.height,
                                                           .edge_trim = s.edge_trim,
                                                           .kerf = s.kerf,
                                                           .min_usable_offcut = s.min_usable_offcut,
                                                           .sheet_id = s.id,
                                                           .cost = s.cost,
                                                           .grained = locked,
                                                           .is_offcut = false},
                                                          input.pieces);
        // The result is dereferenced right after, so an empty one has to stop the test here.
        ASSERT_TRUE(greedy);
        EXPECT_EQ(outcome(check_layout(greedy->cutting_template, {s.kerf, true})), "ok");
        expect_sheet_totals(*greedy);

        // The same plan on a sheet of equal size treated as an offcut: no edge trim, no cost and
        // its own id. The usable area is then the full rectangle.
        const auto on_offcut =
            guillotine::pack_sheet_greedy({.width = s.width,
                                           .height = s.height,
                                           .edge_trim = 0,
                                           .kerf = s.kerf,
                                           .min_usable_offcut = s.min_usable_offcut,
                                           .sheet_id = "O",
                                           .cost = 0.0,
                                           .grained = locked,
                                           .is_offcut = true},
                                          input.pieces);
        ASSERT_TRUE(on_offcut);
        EXPECT_EQ(outcome(check_layout(on_offcut->cutting_template, {s.kerf, true})), "ok");

        const auto maxrects =
            free_cut::pack_sheet_maxrects({.width = s.width,
                                           .height = s.height,
                                           .edge_trim = s.edge_trim,
                                           .kerf = s.kerf,
                                           .min_usable_offcut = s.min_usable_offcut,
                                           .sheet_id = s.id,
                                           .cost = s.cost,
                                           .is_offcut = false},
                                          free_cut_grain(s), input.pieces);
        ASSERT_TRUE(maxrects);
        EXPECT_EQ(outcome(check_layout(maxrects->cutting_template, {s.kerf, false})), "ok");
        // The packer may keep only a limited number of offcuts, a limit the layout check is not
        // given and so cannot test.
        EXPECT_LE(maxrects->cutting_template.generated_offcuts.size(),
                  free_cut::kMaxOffcutsPerSheet);
        expect_sheet_totals(*maxrects);

        // The offcut is given only an id, a size and a grain. The stock sheet is passed beside it,
        // and the layout is held to that sheet's kerf.
        OffcutSheet offcut;
        offcut.id = "O";
        offcut.width = s.width;
        offcut.height = s.height;
        offcut.grain_direction = GrainDirection::AUTO;
        const auto maxrects_offcut = free_cut::pack_offcut_maxrects(offcut, s, input.pieces);
        ASSERT_TRUE(maxrects_offcut);
        EXPECT_EQ(outcome(check_layout(maxrects_offcut->cutting_template, {s.kerf, false})), "ok");

        // These two packers may use as many sheets as they need, so here every wanted piece has to
        // be placed, exactly as often as asked.
        expect_plan(guillotine::guillotine_bsp_pack(s, input.pieces), input, true);
        expect_plan(free_cut::pack_maxrects_free_cut(s, input.pieces), input, false);
    }
}

}  // namespace
