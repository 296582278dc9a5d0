// The guillotine BSP packer: whole plans on copies of one stock sheet.

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "model/engine_error.hpp"
#include "packer/guillotine/bsp_packer.hpp"
#include "packer/guillotine/repeated_plan.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::guillotine;

namespace {

using korva::test::panel;

// The id, the cost of 40.0 and the minimum offcut of 50 are the same for each sheet built here.
// The has_grain flag keeps its default, so a test that needs it has to set it afterwards.
StockSheet stock(Mm w, Mm h, Mm trim = 0, Mm kerf = 0,
                 GrainDirection grain = GrainDirection::NONE) {
    StockSheet s;
    s.id = "S1";
    s.width = w;
    s.height = h;
    s.edge_trim = trim;
    s.kerf = kerf;
    s.min_usable_offcut = 50;
    s.cost = 40.0;
    s.grain_direction = grain;
    return s;
}

// Gives plans and errors the same string form, so one comparison covers names, order and repeat
// counts, or else the full error text.
std::string outcome(const EngineResult<std::vector<CuttingTemplate>>& r) {
    if (!r) return "error: " + r.error().message();
    std::string out;
    for (const CuttingTemplate& t : *r) {
        out += fmt::format("{}x{} ", t.template_id, t.repeat_count);
    }
    return out;
}

TEST(GuillotineBsp, RepeatsALayoutAsOftenAsItsScarcestPieceAllows) {
    // One sheet holds two A and one B: 5 / 2 = 2 and 3 / 1 = 3, so the first layout is cut
    // twice and one A and one B are left for a second layout.
    const auto plan = guillotine_bsp_pack(stock(1000, 1000),
                                          {panel("A", 1000, 400, 5), panel("B", 1000, 200, 3)});
    EXPECT_EQ(outcome(plan), "T-G-1x2 T-G-2x1 ");
    ASSERT_TRUE(plan);
    const CuttingTemplate& first = plan->front();
    EXPECT_EQ(first.placements.size(), 3u);
    EXPECT_EQ(first.source_sheet_id, "S1");
    EXPECT_FALSE(first.is_offcut);
    // The cost is that of one sheet and isn't multiplied by the repeat count of 2, so a total over
    // the plan has to do that itself.
    EXPECT_DOUBLE_EQ(first.sheet_cost, 40.0);
    EXPECT_EQ(first.edge_trim, std::optional<Mm>(0));
    EXPECT_DOUBLE_EQ(first.waste_percent, 0.0);
    // The second sheet leaves 400 mm of board: its offcut is numbered from 1 again.
    ASSERT_EQ(plan->at(1).generated_offcuts.size(), 1u);
    EXPECT_EQ(plan->at(1).generated_offcuts[0].id, "OFF-G-1");
}

TEST(GuillotineBsp, Failures) {
    struct Case {
        const char* name;
        StockSheet sheet;
        std::vector<PanelSpec> pieces;
        std::string expected;
    };
    // Two errors are kept apart here. A piece that can't fit in any permitted position is refused
    // with its size before packing. One that is rotatable and would fit turned passes that check,
    // and fails only once the locked grain leaves it unplaced. In the last row the A pieces fit,
    // yet the plan as a whole fails: a partial plan isn't returned. A trim of 610 twice uses up
    // the height of 1220.
    const Case cases[] = {
        {"piece too large both ways",
         stock(2440, 1220, 10),
         {panel("P", 2500, 1000, 1, true)},
         "error: piece 2500x1000 mm cannot fit on usable sheet area 2420x1200 mm"},
        {"too large even at quantity 0",
         stock(2440, 1220, 10),
         {panel("A", 100, 100, 3), panel("P", 2500, 1000, 0)},
         "error: piece 2500x1000 mm cannot fit on usable sheet area 2420x1200 mm"},
        {"fits turned only, but not rotatable",
         stock(2440, 1220),
         {panel("P", 1000, 2000)},
         "error: piece 1000x2000 mm cannot fit on usable sheet area 2440x1220 mm"},
        {"trim of half the height",
         stock(2440, 1220, 610),
         {panel("P", 10, 10)},
         "error: invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
         "(2440x1220 mm, trim=610 mm)"},
        {"fits turned only while the grain is locked",
         stock(2440, 1220, 0, 4, GrainDirection::HORIZONTAL),
         {panel("P", 1000, 2000, 1, true)},
         "error: no feasible packing solution found: failed to place remaining piece in "
         "guillotine BSP packer"},
        {"AUTO with grain locks too",
         [] {
             // The helper takes no grain flag, so it is set here. AUTO on a sheet wider than high
             // then counts as a horizontal grain, whereas AUTO without the flag leaves pieces free
             // to turn.
             StockSheet s = stock(2440, 1220, 0, 4, GrainDirection::AUTO);
             s.has_grain = true;
             return s;
         }(),
         {panel("A", 100, 100, 2), panel("P", 1000, 2000, 1, true)},
         "error: no feasible packing solution found: failed to place remaining piece in "
         "guillotine BSP packer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(guillotine_bsp_pack(c.sheet, c.pieces)), c.expected);
    }
}

// Many kinds of a few sizes, some of them turning.
std::vector<PanelSpec> many_kinds(std::uint64_t seed, int kinds, std::size_t sizes) {
    // The caller's seed fixes the draws, so a failing seed can be run again. The number of sizes
    // must lie between 1 and 6: 0 would divide by zero, and more would read past the end of the
    // sides.
    std::mt19937_64 draw(seed);
    constexpr Mm sides[] = {300, 200, 150, 400, 450, 600};
    std::vector<PanelSpec> pieces;
    for (int k = 0; k < kinds; ++k) {
        PanelSpec p = panel(fmt::format("K{}", k), sides[draw() % sizes], sides[draw() % sizes], 1 + static_cast<Mm>(draw() % 3));
        p.rotatable = draw() % 2 == 0;
        pieces.push_back(std::move(p));
    }
    return pieces;
}

TEST(GuillotineBsp, ManyKindsGetTheSamePlanOnAnyPool) {
    // From 64 kinds the strategies are packed at once, each from its own copy of the pieces; the
    // plan is the one a pool of one thread makes, on every run.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        // With one size, seeds 1 to 4 make every piece 300 x 300, so the kinds differ just in id,
        // quantity and turning. That yields many ties, where a result that depends on which thread
        // finishes first would show. Seeds 5 to 8 draw from six sizes.
        const std::vector<PanelSpec> pieces = many_kinds(seed, 80, seed <= 4 ? 1 : 6);
        std::string in_order;
        {
            // The limit holds as long as this object lives. The inner block ends it before the
            // repeated runs below, which would otherwise use one thread as well and prove nothing.
            const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            const auto plan = guillotine_bsp_pack(stock(2440, 1220, 10, 4), pieces);
            ASSERT_TRUE(plan);
            in_order = json::to_json_text(*plan);
        }
        for (int run = 0; run < 4; ++run) {
            const auto plan = guillotine_bsp_pack(stock(2440, 1220, 10, 4), pieces);
            ASSERT_TRUE(plan);
            // The full JSON text is compared, so positions, cut trees and offcuts must match too,
            // not just the number of sheets.
            EXPECT_EQ(json::to_json_text(*plan), in_order) << "seed " << seed << ", run " << run;
        }
    }
}

TEST(GuillotineBsp, NothingWantedGivesAnEmptyPlan) {
    EXPECT_EQ(outcome(guillotine_bsp_pack(stock(1000, 1000), {})), "");
    EXPECT_EQ(outcome(guillotine_bsp_pack(stock(1000, 1000), {panel("A", 10, 10, 0)})), "");
}

TEST(GuillotineBsp, FreeGrainTurnsPieces) {
    const auto plan = guillotine_bsp_pack(stock(2440, 1220, 0, 4, GrainDirection::AUTO),
                                          {panel("P", 1000, 2000, 2, true)});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 1u);
    // Turned, the piece is 2000 x 1000, and the 216 mm left below it after the kerf can't take
    // another. Each sheet holds one piece, so the two become one layout repeated twice.
    EXPECT_EQ(plan->front().repeat_count, 2u);
    EXPECT_TRUE(plan->front().placements.at(0).rotated);
}

TEST(GuillotineBsp, TrimmedSheetCountsTheTrimCuts) {
    const auto plan = guillotine_bsp_pack(stock(1000, 2000, 5), {panel("P", 990, 1990)});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->front().cut_count, 4u);
    // The usable area is 990 x 1990, which the piece fills. The length is the outline of the full
    // sheet, 2 x (1000 + 2000) = 6000, with no cut for the piece itself.
    EXPECT_EQ(plan->front().cut_length_mm, 6000u);
    EXPECT_FALSE(plan->front().is_uncut_full_sheet);
    const auto whole = guillotine_bsp_pack(stock(1000, 2000), {panel("P", 1000, 2000, 3)});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->front().repeat_count, 3u);
    EXPECT_TRUE(whole->front().is_uncut_full_sheet);
}

TEST(WalkStockCounts, SmallestRatioAtLeastOne) {
    std::vector<PackItem> items{
        {"A", {}, 1, 1, 5, false}, {"B", {}, 1, 1, 3, false}, {"C", {}, 1, 1, 7, false}};
    // The count is the smaller of 5 / 2 = 2 and 3 / 1 = 3. Two sheets use 2 * 2 = 4 of A and 2 * 1
    // = 2 of B, so one of each stays open. C isn't on the layout and keeps its 7.
    EXPECT_EQ(walk_stock_counts(items, {{0, 2}, {1, 1}}), 2u);
    EXPECT_EQ(items[0].count, 1u);
    EXPECT_EQ(items[1].count, 1u);
    EXPECT_EQ(items[2].count, 7u);
    // Fewer open than on the sheet still counts one sheet, and the count stops at 0.
    EXPECT_EQ(walk_stock_counts(items, {{0, 2}}), 1u);
    EXPECT_EQ(items[0].count, 0u);
}

TEST(PlanScore, OrderOfTheKeys) {
    // Sets just the fields the expected scores are built from: repeat count, waste and offcut
    // area, with the number of templates given by the length of the list.
    const auto plan = [](std::vector<std::tuple<Mm, double, Mm2>> layouts) {
        std::vector<CuttingTemplate> out;
        for (const auto& [repeat, waste, offcut_area] : layouts) {
            CuttingTemplate t;
            t.repeat_count = repeat;
            t.waste_percent = waste;
            t.usable_offcut_area_mm2 = offcut_area;
            out.push_back(t);
        }
        return score_plan(out);
    };
    const PlanScore base = plan({{2, 10.0, 100}, {1, 40.0, 0}});
    // The sheets are 2 + 1 = 3. Waste is kept as whole hundredths of a percent times the repeat
    // count, so comparing it is exact. The offcut area is weighted in the same way, 2 * 100 = 200.
    EXPECT_EQ(base, (PlanScore{3, 2 * 1000 + 4000, 2, 200}));
    struct Case {
        const char* name;
        PlanScore other;
        bool better;
    };
    // Each row ties on the keys before the one it tests. The second has a waste of 2 * 1000 + 3999
    // = 5999 against 6000; the third reaches 3 * 2000 = 6000 with one template. The last has the
    // same score in another order, and since it isn't better, the plan found first stays.
    const Case cases[] = {
        {"fewer sheets beats any waste", plan({{2, 90.0, 0}}), true},
        {"same sheets, less waste", plan({{2, 10.0, 0}, {1, 39.99, 0}}), true},
        {"same sheets and waste, fewer templates", plan({{3, 20.0, 0}}), true},
        {"all equal but the offcut area: larger wins", plan({{2, 10.0, 101}, {1, 40.0, 0}}), true},
        {"smaller offcut area loses", plan({{2, 10.0, 99}, {1, 40.0, 0}}), false},
        {"a full tie keeps the earlier", plan({{1, 40.0, 0}, {2, 10.0, 100}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.other.better_than(base), c.better);
    }
    // Hundredths of a percent round halves away from zero.
    EXPECT_EQ(plan({{1, 12.345, 0}}).waste, 1235u);
}

}  // namespace
