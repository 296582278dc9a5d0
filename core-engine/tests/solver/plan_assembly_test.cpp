/*
 * Checks how packed layouts become a finished plan, how that plan is scored, and how stock and
 * weights are prepared for a run. assemble_plan merges equal layouts, renames them and adds up the
 * totals, and plan_score_terms splits the score of such a plan into separate terms. SmallPlan
 * supplies one worked example that three tests share, so a changed number there moves the expected
 * values in all of them. The RunStock tests stand apart and cover weight scaling, the merged
 * offcut pool and the turning of offcuts to the sheet's grain.
 */
#include "solver/plan_assembly.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/candidate.hpp"
#include "solver/evaluation.hpp"
#include "solver/run_stock.hpp"

namespace korva::solver {
namespace {

// Kerf, trim and the smallest usable offcut keep their defaults; a test that needs them sets them
// afterwards.
StockSheet plate(std::string id, Mm w, Mm h, double cost) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.cost = cost;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

PlacedPiece piece(std::string id, Mm x, Mm y, Mm w, Mm h, bool rotated = false) {
    PlacedPiece p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.rotated = rotated;
    return p;
}

// The id is a placeholder that assembly must replace, so finding it in a finished plan would mean
// that renaming was skipped.
CuttingTemplate layout(Mm repeats, std::vector<PlacedPiece> placements, double waste) {
    CuttingTemplate t;
    t.template_id = "packer-id";
    t.repeat_count = repeats;
    t.placements = std::move(placements);
    t.waste_percent = waste;
    return t;
}

PanelSpec panel(std::string id, Mm w, Mm h, Mm quantity) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.quantity = quantity;
    return p;
}

OffcutSheet offcut(Mm w, Mm h, Mm quantity) {
    OffcutSheet o;
    o.width = w;
    o.height = h;
    o.quantity = quantity;
    return o;
}

// A plan on one plate kind (kerf 0, no trim, so no cut loss): two layouts that differ only in
// placement order and a rotated flag, an uncut full sheet, and one offcut layout.
struct SmallPlan {
    StockSheet main = plate("S", 2440, 1220, 50.0);
    // Members are initialised in the order they are declared, so main has to stand before stock.
    std::vector<StockSheet> stock{main};
    std::vector<TargetArea> areas;
    ScoreWeights weights{.sheet_count = 10.0,
                         .waste_ratio = 100.0,
                         .unique_panel_count = 2.0,
                         .unique_template_count = 3.0,
                         .usable_offcut_area = 5.0,
                         .cut_count = 1.0,
                         .uncut_sheet_bonus = 7.0};

    // The areas member is refilled on each call, while layouts, panels and the assembly map are
    // built anew, so each call describes the same plan.
    PlanAssemblyInput input() {
        TargetArea area;
        area.id = "A1";
        area.quantity = 2;
        areas = {area};

        // This layout comes before its copy, and its figures count for the merged result: one 600
        // x 400 offcut and 100000 of usable area for each of the three copies.
        CuttingTemplate a = layout(2, {piece("P-1", 0, 0, 1200, 600), piece("P-2", 1200, 0, 600, 400)}, 20.0);
        a.cut_count = 3;
        a.cut_length_mm = 2000;
        a.usable_offcut_area_mm2 = 100000;
        a.generated_offcuts = {offcut(600, 400, 1)};
        // The copy lists no offcuts and a different waste figure, and neither keeps it from
        // merging.
        CuttingTemplate same = layout(1, {piece("P-2", 1200, 0, 600, 400, true), piece("P-1", 0, 0, 1200, 600)}, 25.0);
        same.cut_count = 3;
        same.cut_length_mm = 2000;
        CuttingTemplate off = layout(1, {piece("P-2", 0, 0, 600, 400)}, 70.0);
        off.is_offcut = true;
        off.sheet_width = 1000;
        off.sheet_height = 800;
        off.source_sheet_id = "off-1";
        // Offcuts are not paid for again: assembly has to reset this cost to 0, and the total cost
        // must not contain it.
        off.sheet_cost = 9.0;
        off.cut_count = 2;
        off.cut_length_mm = 1400;
        off.generated_offcuts = {offcut(300, 800, 2)};
        CuttingTemplate whole = layout(2, {piece("P-3", 0, 0, 2440, 1220)}, 0.0);
        whole.source_sheet_id = "S";
        whole.is_uncut_full_sheet = true;

        AssemblyMap map;
        map.area_id = "A1";
        // Three placements in an area of quantity 2 give the 6 installed panels of the totals.
        map.placements.resize(3);
        return PlanAssemblyInput{
            .main_sheet = main,
            .stock = stock,
            .offcut_count = 1,
            .stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT,
            .areas = areas,
            .area_options = {},
            .panels = {panel("P-1", 1200, 600, 3), panel("P-2", 600, 400, 4), panel("P-3", 2440, 1220, 2)},
            .assembly_maps = {map},
            .templates = {off, a, same, whole},
            .panel_values = {},
            .reference_area = 800000,
            .weights = weights,
        };
    }
};

// The offcut layout is passed in first yet must end up last, as T-3, behind both layouts on fresh
// sheets.
TEST(PlanAssembly, MergesIdenticalLayoutsAndNamesFreshSheetsFirst) {
    SmallPlan fixture;
    const SolverCandidate c = assemble_plan(fixture.input());
    const auto& t = c.plan.templates;
    ASSERT_EQ(t.size(), 3u);
    // The reordered, partly rotated copy merged into the first: 2 + 1 copies.
    EXPECT_EQ(t[0].template_id, "T-1");
    EXPECT_EQ(t[0].repeat_count, 3u);
    EXPECT_EQ(t[0].placements.front().panel_id, "P-1");
    EXPECT_EQ(t[1].template_id, "T-2");
    EXPECT_TRUE(t[1].is_uncut_full_sheet);
    EXPECT_EQ(t[2].template_id, "T-3");
    EXPECT_TRUE(t[2].is_offcut);
    EXPECT_EQ(t[2].sheet_cost, 0.0);
}

TEST(PlanAssembly, TotalsUsageOffcutsAndWaste) {
    SmallPlan fixture;
    const OptimizationResult p = assemble_plan(fixture.input()).plan;
    // Fresh sheets only: 3 copies of the merged layout and 2 uncut sheets. The offcut is counted
    // on its own in the next line.
    EXPECT_EQ(p.total_sheets, 5u);
    EXPECT_EQ(p.used_offcuts_count, 1u);
    EXPECT_EQ(p.uncut_full_sheets, 2u);
    // Three copies with 3 cuts each and the offcut layout's 2 make 11; the uncut sheets add none.
    EXPECT_EQ(p.total_cuts, 3u * 3 + 2);
    EXPECT_DOUBLE_EQ(p.total_cut_length_m, 6000.0 / 1000.0 + 1400.0 / 1000.0);
    EXPECT_EQ(p.total_installed_panels, 6u);
    ASSERT_EQ(p.sheet_usage.size(), 1u);
    EXPECT_EQ(p.sheet_usage[0], (SheetUsageSummary{"S", 2440, 1220, 5, 50.0}));
    // Five sheets at 50 each; the 9 set on the offcut layout does not appear.
    EXPECT_DOUBLE_EQ(p.total_cost, 250.0);

    // Equal areas: the wider offcut first.
    ASSERT_EQ(p.generated_offcuts.size(), 2u);
    EXPECT_EQ(p.generated_offcuts[0].id, "GEN-1");
    EXPECT_EQ(p.generated_offcuts[0].width, 600u);
    // Quantities are multiplied by the layout's copies: 1 x 3 here, and 2 x 1 for the offcut
    // below. Both sizes have an area of 240000, so only the width decides their order.
    EXPECT_EQ(p.generated_offcuts[0].quantity, 3u);
    EXPECT_EQ(p.generated_offcuts[1].id, "GEN-2");
    EXPECT_EQ(p.generated_offcuts[1].quantity, 2u);

    // The offcut's own 1000 x 800 counts as stock used, so stock is 15684000 and the panels take
    // 9073600 of it. That leaves about 42.15 % waste, and about 40.23 % scrap once the usable
    // 300000 is taken off.
    const double stock = 5.0 * 2440 * 1220 + 1000.0 * 800;
    const double panels = 3.0 * 1200 * 600 + 4.0 * 600 * 400 + 2.0 * 2440 * 1220;
    // This follows the layout's usable_offcut_area_mm2, 100000 per copy, and not the size of the
    // offcuts it lists, which would give 240000 each.
    const double usable = 3.0 * 100000;
    EXPECT_DOUBLE_EQ(p.total_waste_percent, (stock - panels) / stock * 100.0);
    // With kerf 0 and no trim, cutting itself removes no material.
    EXPECT_EQ(p.cutting_waste_area_mm2, 0u);
    EXPECT_DOUBLE_EQ(p.true_scrap_percent, (stock - panels - usable) / stock * 100.0);
}

TEST(PlanAssembly, ScoreTermByTerm) {
    SmallPlan fixture;
    const SolverCandidate c = assemble_plan(fixture.input());
    // The plan is scored a second time from outside with the same stock, order and weights that
    // assembly was given; otherwise the total could not match c.score.
    const ScoreTerms t = plan_score_terms(
        c.plan, ScoreContext{.main_sheet = fixture.main,
                             .stock = fixture.stock,
                             .offcut_count = 1,
                             .stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT,
                             .reference_area = 800000,
                             .weights = fixture.weights});
    const double stock = 5.0 * 2440 * 1220 + 1000.0 * 800;
    const double panels = 3.0 * 1200 * 600 + 4.0 * 600 * 400 + 2.0 * 2440 * 1220;
    const double excess = (stock - panels - 300000.0) / stock * 100.0;
    // Waste counts twice: the whole of it times 12, and the part that is not usable offcut times
    // 2.5. Here that is about 505.8 + 100.6 = 606.4.
    EXPECT_DOUBLE_EQ(t.waste, (c.plan.total_waste_percent / 100.0 * 100.0) * 12.0 + (excess / 100.0 * 100.0) * 2.5);
    EXPECT_DOUBLE_EQ(t.cuts, 11.0);
    // Rewards are negative because a lower score is better: two uncut sheets at 7 each take 14
    // off.
    EXPECT_DOUBLE_EQ(t.uncut_sheets, -14.0);
    EXPECT_DOUBLE_EQ(t.installed_pieces, 0.15 * 6);  // cut weight below 2
    EXPECT_DOUBLE_EQ(t.distinct_panels, 2.0 * 3);
    EXPECT_DOUBLE_EQ(t.distinct_layouts, 3.0 * 3);
    // The usable area is measured against the reference area: 300000 / 800000 = 0.375, times 5
    // gives 1.875 off the score.
    EXPECT_DOUBLE_EQ(t.offcut_value, -5.0 * (300000.0 / 800000.0));
    EXPECT_DOUBLE_EQ(t.sheets, 10.0 * 5);  // one plate kind: sheets are counted
    EXPECT_DOUBLE_EQ(t.offcut_use, 0.05);
    EXPECT_DOUBLE_EQ(t.narrow_stock, 0.0);
    EXPECT_DOUBLE_EQ(t.notched_panels, 0.0);
    // Compared exactly, not within a tolerance. Floating-point sums depend on the order of
    // addition, so regrouping the terms in total() could break this or the next check.
    EXPECT_EQ(c.score, t.total());
    // Added in order: the sum is the same bit pattern as the hand-written chain.
    EXPECT_EQ(t.total(), ((((((((((t.waste + t.cuts) + t.uncut_sheets) + t.installed_pieces) +
                                 t.distinct_panels) + t.distinct_layouts) + t.offcut_value) + t.sheets) +
                             t.offcut_use) + t.narrow_stock) + t.notched_panels));
}

TEST(PlanAssembly, SheetsOffcutAndNotchTermsFollowTheStock) {
    // The plan is filled by hand and not assembled, so totals such as cost and used offcuts can be
    // chosen freely for the terms under test.
    OptimizationResult plan;
    plan.total_sheets = 2;
    plan.total_cost = 90.0;
    plan.used_offcuts_count = 4;
    plan.total_installed_panels = 10;
    CuttingTemplate fresh = layout(2, {}, 0.0);
    plan.templates = {fresh};
    PanelSpec notched = panel("L-1", 1000, 800, 3);
    // The cutout is what makes the panel count as notched; its 3 copies at 4 each give the -12
    // below.
    notched.cutout = VoidRect{"c", 0, 0, 200, 300};
    plan.panels = {notched};
    const StockSheet main = plate("S", 2440, 1220, 30.0);
    const ScoreWeights w{.sheet_count = 1.0, .cut_count = 3.0};

    struct Case {
        const char* name;
        std::vector<StockSheet> stock;
        StockUsageOrder order;
        double sheets;
        double offcut_use;
    };
    // With two priced kinds, 90 of cost over the cheapest price of 30 counts as 3 sheets. With a
    // free kind money says nothing, so area is used: two main sheets have 5953600, and over the
    // reference area that is 5.9536. Each of the 4 used offcuts costs 0.05, but under
    // OFFCUTS_FIRST it earns 2.5 instead, 10 in all.
    const Case cases[] = {
        {"two priced kinds count money in cheapest sheets", {main, plate("B", 3000, 1500, 45.0)},
         StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT, 90.0 / 30.0, 4 * 0.05},
        {"a free kind counts area in smallest sheets", {main, plate("F", 3000, 1500, 0.0)},
         StockUsageOrder::OFFCUTS_FIRST, 2.0 * 2440 * 1220 / 1000000.0, 4 * -2.5},
        {"no stock counts nothing", {}, StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS, 0.0, 4 * 0.05},
    };
    for (const Case& c : cases) {
        const ScoreTerms t = plan_score_terms(plan, ScoreContext{.main_sheet = main,
                                                                 .stock = c.stock,
                                                                 .offcut_count = 2,
                                                                 .stock_usage_order = c.order,
                                                                 .reference_area = 1000000,
                                                                 .weights = w});
        EXPECT_DOUBLE_EQ(t.sheets, c.sheets) << c.name;
        EXPECT_DOUBLE_EQ(t.offcut_use, c.offcut_use) << c.name;
        // Fewer than 3 sheets: each notched copy is worth 4.
        EXPECT_DOUBLE_EQ(t.notched_panels, -12.0) << c.name;
        // The cut weight is 3 here, not below 2 as in the term-by-term test, so each installed
        // piece costs a further 0.6 times that weight: 1.95 per piece, 19.5 for ten.
        EXPECT_DOUBLE_EQ(t.installed_pieces, (0.6 * 3.0 + 0.15) * 10) << c.name;
    }
    // The main sheet keeps its 1220 height, so the penalty comes from the 600 mm plate in the
    // stock list: 2.5 for each of the ten installed panels. The offcut count is left out, so the
    // term for offcut use is 0 even though the plan names 4 used ones.
    const ScoreTerms narrow = plan_score_terms(
        plan, ScoreContext{.main_sheet = main, .stock = {plate("N", 2440, 600, 1.0)}, .weights = w});
    EXPECT_DOUBLE_EQ(narrow.narrow_stock, 2.5 * 10);
    EXPECT_DOUBLE_EQ(narrow.offcut_use, 0.0);  // no offcut stock given
}

TEST(PlanAssembly, EmptyInputsGiveZeroTotals) {
    const StockSheet main = plate("S", 2440, 1220, 1.0);
    const std::vector<StockSheet> stock{main};
    const std::vector<TargetArea> areas;
    const ScoreWeights w{};
    // Without layouts there is no stock area to divide by, and the waste must come out as exactly
    // 0 rather than NaN.
    const SolverCandidate empty = assemble_plan(PlanAssemblyInput{
        .main_sheet = main, .stock = stock, .areas = areas, .weights = w});
    EXPECT_EQ(empty.plan.total_sheets, 0u);
    EXPECT_EQ(empty.plan.total_waste_percent, 0.0);
    EXPECT_TRUE(empty.plan.sheet_usage.empty());

    // A sheet that carries no panels is waste as a whole, the opposite end from the plan without
    // layouts.
    const SolverCandidate no_panels = assemble_plan(PlanAssemblyInput{
        .main_sheet = main, .stock = stock, .areas = areas, .templates = {layout(1, {}, 100.0)}, .weights = w});
    EXPECT_EQ(no_panels.plan.total_waste_percent, 100.0);
}

TEST(RunStock, ScaleWeightsByQuantity) {
    const ScoreWeights w{.sheet_count = 1.0, .unique_panel_count = 4.0, .unique_template_count = 8.0};
    auto area = [](Mm q) {
        TargetArea a;
        a.quantity = q;
        return a;
    };
    struct Case {
        std::vector<TargetArea> areas;
        double factor;
    };
    // The factors fit 1 + 0.05 for each piece after the first, summed over the areas: 2 pieces
    // give 1.05 and 20 give 1.95. At 25 the factor is still 1.95, so it is capped. A single area
    // with at most one piece gets 0.25, while two areas of quantity 0 stay at 1.0.
    const Case cases[] = {
        {{area(1)}, 0.25},
        {{area(1), area(1)}, 1.05},
        {{area(0)}, 0.25},
        {{area(0), area(0)}, 1.0},
        {{area(20)}, 1.95},
        {{area(20), area(5)}, 1.95},
    };
    for (const Case& c : cases) {
        const ScoreWeights s = scale_weights_by_quantity(w, c.areas);
        EXPECT_DOUBLE_EQ(s.unique_panel_count, 4.0 * c.factor) << c.factor;
        EXPECT_DOUBLE_EQ(s.unique_template_count, 8.0 * c.factor) << c.factor;
        // Only the weights for distinct panels and layouts are scaled; the sheet weight passes
        // through unchanged.
        EXPECT_EQ(s.sheet_count, 1.0);
    }
}

TEST(RunStock, MergedOffcutPoolKeepsTheSixLargest) {
    StockSheet main = plate("S", 2440, 1220, 1.0);
    main.kerf = 4;
    main.min_usable_offcut = 150;
    std::vector<OffcutSheet> offcuts;
    // Eight sizes are offered for six places, so 200 and 100 drop out and 300 x 100 is the last
    // one kept.
    for (Mm w : {100u, 200u, 300u, 400u, 500u, 600u, 700u, 800u}) offcuts.push_back(offcut(w, 100, 1));
    offcuts.push_back(offcut(800, 100, 2));  // same size: quantities add
    offcuts.push_back(offcut(900, 0, 5));    // zero side: left out
    offcuts.push_back(offcut(900, 100, 0));  // zero quantity: left out
    const std::vector<StockSheet> pool = merge_offcut_pool(offcuts, main);
    ASSERT_EQ(pool.size(), kMaxOffcutPoolSheets);
    // Had either 900 mm entry been kept, it would stand here, ahead of the 800.
    EXPECT_EQ(pool[0].id, "voff-800x100");
    EXPECT_EQ(pool[0].max_quantity, Mm{3});
    EXPECT_EQ(pool[5].id, "voff-300x100");
    // Kerf and smallest usable offcut are taken from the main sheet, but not its cost of 1.0:
    // pooled offcuts are free.
    EXPECT_EQ(pool[0].kerf, 4u);
    EXPECT_EQ(pool[0].min_usable_offcut, 150u);
    EXPECT_EQ(pool[0].cost, 0.0);
    EXPECT_EQ(pool[0].grain_direction, GrainDirection::NONE);
}

// The grain has to run the same way as on the main sheet, so the offcut is turned by 90 degrees:
// 900 x 600 becomes 600 x 900. The sides must swap together with the grain direction, or the
// stated grain would no longer match the real board.
TEST(RunStock, VerticalOffcutOnHorizontalGrainIsTurned) {
    StockSheet main = plate("S", 2440, 1220, 1.0);
    main.grain_direction = GrainDirection::HORIZONTAL;
    main.has_grain = true;
    OffcutSheet o = offcut(900, 600, 1);
    o.grain_direction = GrainDirection::VERTICAL;
    o.has_grain = true;
    const std::vector<OffcutSheet> out = normalise_offcuts({o}, main);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].width, 600u);
    EXPECT_EQ(out[0].height, 900u);
    EXPECT_EQ(out[0].grain_direction, GrainDirection::HORIZONTAL);
}

}  // namespace
}  // namespace korva::solver
