/*
 * Checks the packing of one chromosome into a plan, evaluate_ga_child, and the genetic search
 * built on such plans, run_ga_cascade. Each test fills a Fixture with stock and areas, pairs it
 * with one option list per area, and passes both on through input(). The single-plan tests read
 * sheet, cut and template figures from the plan; the search tests look at how many plans come
 * back, in what score order, and when a run ends early. Seed and clock are passed in, so runs can
 * be compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "solver/ga_cascade/cascade.hpp"
#include "solver/ga_cascade/sequential_packer.hpp"
#include "solver/run_clock.hpp"

namespace korva::ga_cascade {
namespace {

using panelizer::AreaOption;
using panelizer::SubdivisionNode;

// Kerf is 4 for each sheet made here, so pieces side by side need 4 mm more per cut between them.
// A cost left at 0 makes a free sheet, which the price test relies on.
StockSheet plate(std::string id, Mm w, Mm h, double cost = 0.0, Mm trim = 0) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.kerf = 4;
    s.edge_trim = trim;
    s.cost = cost;
    s.min_usable_offcut = 100;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

TargetArea area(Mm w, Mm h) {
    TargetArea a;
    a.id = "A1";
    a.name = "Wall";
    a.quantity = 1;
    a.width = w;
    a.height = h;
    a.min_piece_width = 100;
    return a;
}

struct Fixture {
    std::vector<StockSheet> active;
    std::vector<OffcutSheet> offcuts;
    std::vector<TargetArea> areas;
    ScoreWeights weights{.sheet_count = 1.0, .waste_ratio = 1.0};

    // active must not be empty, since front() supplies both the primary sheet and the reference
    // area.
    CascadeInput input(StockUsageOrder order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT) const {
        return CascadeInput{.stock_usage_order = order,
                            .primary_sheet = active.front(),
                            .combined_stock = active,
                            .active_sheets = active,
                            .normalised_offcuts = offcuts,
                            .areas = areas,
                            .reference_area = area_of(active.front().width, active.front().height),
                            .weights = weights};
    }
};

// Both lists have one entry, so this chromosome fits only inputs with a single area, and 0 is the
// only index into a list of one option.
GaChromosome one_area() { return GaChromosome{{0}, {0}, true}; }

TEST(SequentialCascade, PieceOfAWholeSheetIsAnUncutSheet) {
    // The piece equals the sheet on both sides and the trim is 0, so nothing has to be cut.
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(2500, 1250)}};
    const OptionLists options{{AreaOption::tree(SubdivisionNode::leaf(2500, 1250))}};
    auto c = evaluate_ga_child(f.input(), options, one_area());
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->plan.templates.size(), 1u);
    const CuttingTemplate& t = c->plan.templates.front();
    EXPECT_EQ(t.template_id, "T-1");
    EXPECT_EQ(t.cut_count, 0u);
    EXPECT_EQ(t.placements.size(), 1u);
    EXPECT_TRUE(t.is_uncut_full_sheet);
    EXPECT_EQ(c->plan.uncut_full_sheets, 1u);
}

TEST(SequentialCascade, TrimmedSheetCountsItsFourTrimCuts) {
    Fixture f{.active = {plate("S", 2500, 1250, 0.0, 10)}, .offcuts = {}, .areas = {area(1000, 500)}};
    const OptionLists options{{AreaOption::tree(SubdivisionNode::leaf(1000, 500))}};
    auto c = evaluate_ga_child(f.input(), options, one_area());
    ASSERT_TRUE(c.has_value());
    const CuttingTemplate& t = c->plan.templates.front();
    // The piece takes a corner of the usable area: two cuts besides the four trim cuts.
    EXPECT_EQ(t.cut_count, 6u);
    // Only a lower bound is checked: the sheet's perimeter, 7500 mm, with the cuts that free the
    // piece coming on top.
    EXPECT_GE(t.cut_length_mm, 2u * (2500 + 1250));
    EXPECT_EQ(t.edge_trim, Mm{10});
    EXPECT_FALSE(t.is_uncut_full_sheet);
}

TEST(SequentialCascade, LowerPricePerSquareMetreOpensFirst) {
    // 100 on 2440 x 1220 is key 3359; a free sheet has key 100000, whatever its leftover.
    Fixture f{.active = {plate("FREE", 3000, 1500), plate("PRICED", 2440, 1220, 100.0)},
              .offcuts = {},
              .areas = {area(1000, 500)}};
    const OptionLists options{{AreaOption::tree(SubdivisionNode::leaf(1000, 500))}};
    auto c = evaluate_ga_child(f.input(), options, one_area());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->plan.templates.front().source_sheet_id, "PRICED");
}

// Two pieces of 1200 and one kerf take 1200 + 4 + 1200 = 2404 of the 2500 mm width, so the second
// piece fits in what the first leaves over. Packing each area on a sheet of its own would give 2.
TEST(SequentialCascade, WasteOfOneAreaFeedsTheNext) {
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(1200, 1250), area(1200, 1250)}};
    f.areas[1].id = "A2";
    const OptionLists options{{AreaOption::tree(SubdivisionNode::leaf(1200, 1250))},
                              {AreaOption::tree(SubdivisionNode::leaf(1200, 1250))}};
    auto c = evaluate_ga_child(f.input(), options, GaChromosome{{1, 0}, {0, 0}, true});
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->plan.total_sheets, 1u);
}

TEST(SequentialCascade, PieceLargerThanAnyStockFails) {
    // At 2600 mm the piece is longer than either side of the sheet, so turning it would not help,
    // and the failure comes back as an empty result.
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(2600, 1250)}};
    const OptionLists options{{AreaOption::tree(SubdivisionNode::leaf(2600, 1250))}};
    EXPECT_FALSE(evaluate_ga_child(f.input(), options, one_area()).has_value());
}

TEST(GeneticCascade, SingleOptionGivesOneOrTwoPlans) {
    // Rows of 1200 and 600 with a kerf between them need 1804 mm, more than the sheet's 1250, so
    // the two pieces cannot share a sheet.
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(2400, 1800)}};
    const OptionLists lists{{AreaOption::tree(SubdivisionNode::column(
        {SubdivisionNode::leaf(2400, 1200), SubdivisionNode::leaf(2400, 600)}))}};
    const auto plans = run_ga_cascade(f.input(), lists, {.budget_ms = 100, .effective_seed = 42});
    ASSERT_FALSE(plans.empty());
    EXPECT_LE(plans.size(), 2u);
    // A lower score is better, and the best plan stands first.
    for (std::size_t i = 1; i < plans.size(); ++i) EXPECT_LE(plans[i - 1].score, plans[i].score);
    // Same inputs and seed: the same plans.
    const auto again = run_ga_cascade(f.input(), lists, {.budget_ms = 100, .effective_seed = 42});
    ASSERT_EQ(again.size(), plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) EXPECT_EQ(again[i], plans[i]);
}

// The run's end is asked before every evaluation: once it has passed, the plan of the first
// evaluation is the answer, however many the population still holds.
TEST(GeneticCascade, StopsEvaluatingOnceTheRunsEndHasPassed) {
    TargetArea second = area(2400, 1800);
    second.id = "A2";
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(2400, 1800), second}};
    // Both options fill the 1800 mm height, as 1200 + 600 or 900 + 900, so two areas give four
    // combinations and the search has more than one candidate to evaluate.
    const std::vector<AreaOption> options{
        AreaOption::tree(SubdivisionNode::column({SubdivisionNode::leaf(2400, 1200), SubdivisionNode::leaf(2400, 600)})),
        AreaOption::tree(SubdivisionNode::column({SubdivisionNode::leaf(2400, 900), SubdivisionNode::leaf(2400, 900)}))};
    const OptionLists lists{options, options};
    const auto unbounded =
        run_ga_cascade(f.input(), lists, {.budget_ms = 100, .effective_seed = 42});
    // Without this check the single plan below would prove nothing, as the search might find only
    // one anyway.
    ASSERT_GE(unbounded.size(), 2u);

    // One millisecond per reading: the entry check reads 0 ms, the next reading is at the end.
    const solver::RunClock clock(std::chrono::milliseconds(1));
    // The end is counted from the clock's zero point, not from real time, so the machine's speed
    // has no effect on the test.
    const auto end = solver::RunClock::time_point{} + std::chrono::milliseconds(1);
    const auto stopped = run_ga_cascade(
        f.input(), lists, {.budget_ms = 100, .effective_seed = 42, .end = end, .clock = clock});
    ASSERT_EQ(stopped.size(), 1u);
}

TEST(GeneticCascade, NothingToDoGivesNoPlans) {
    Fixture f{.active = {plate("S", 2500, 1250)}, .offcuts = {}, .areas = {area(2400, 1800)}};
    const OptionLists tree{{AreaOption::tree(SubdivisionNode::leaf(2400, 1200))}};
    // The flag is already raised before the call, so even a valid option list yields nothing.
    solver::CancelFlag cancelled{1};
    EXPECT_TRUE(run_ga_cascade(f.input(), tree,
                               {.budget_ms = 100, .effective_seed = 42, .cancel = &cancelled})
                    .empty());

    // This layout has a notched piece and no placed trees. Such options are not kept as genes,
    // which leaves the area without a choice.
    panelizer::LayoutOption notched;
    notched.notched_pieces = {panelizer::NotchedPiece{{VoidRect{"n", 0, 0, 100, 100}}, 0, 0, 1200, 1200}};
    const OptionLists only_notched{{AreaOption(notched)}};
    EXPECT_TRUE(
        run_ga_cascade(f.input(), only_notched, {.budget_ms = 100, .effective_seed = 42}).empty());
    EXPECT_TRUE(run_ga_cascade(f.input(), OptionLists{{}}, {.budget_ms = 100, .effective_seed = 42})
                    .empty());
}

}  // namespace
}  // namespace korva::ga_cascade
