// Packing under stock caps: which candidate plan wins, whole plates and repeated patterns.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/result.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/layout_check.hpp"
#include "packer/packing_measures.hpp"
#include "packer/stock_caps.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::packer;

namespace {

using korva::test::panel;
using korva::test::plate;

// Template ids in plan order, so one comparison covers both the numbering and the sequence.
std::vector<std::string> ids(const std::vector<CuttingTemplate>& plan) {
    std::vector<std::string> out;
    for (const CuttingTemplate& t : plan) out.push_back(t.template_id);
    return out;
}

// Checks each layout by itself, then the demand over the whole plan. The stock is not passed in,
// so a test that cares about plate caps has to count the plates itself. Pass false for
// `guillotine` when the plan comes from free cutting.
void expect_sound(const std::vector<CuttingTemplate>& plan, const std::vector<PanelSpec>& pieces,
                  bool guillotine = true) {
    for (const CuttingTemplate& t : plan) {
        const Result<void> c = check_layout(t, LayoutRules{0, guillotine});
        // The error is read only when the check failed, since a successful result has none to
        // give.
        EXPECT_TRUE(c) << (c ? "" : c.error());
    }
    const Result<void> d = check_plan_demand(plan, pieces);
    EXPECT_TRUE(d) << (d ? "" : d.error());
}

// Six strips of the full plate width whose heights sum to the plate: a pattern of one copy of
// each fills the plate exactly, so the repeated pattern ties with any other two-plate plan.
std::vector<PanelSpec> strips(std::initializer_list<Mm> heights, Mm quantity) {
    std::vector<PanelSpec> out;
    // The id is built before the push, so numbering starts at H1. Each strip is as wide as the
    // 1000 mm plate.
    for (const Mm h : heights) out.push_back(panel("H" + std::to_string(out.size() + 1), 1000, h, quantity));
    return out;
}

// The heights add up to 100 + 150 + 150 + 200 + 200 + 200 = 1000, and each strip is wanted twice.
// One full plate, cut twice, therefore meets the demand without waste.
TEST(StockCapsCandidates, RepeatedPatternWinsTiesOverSheetBySheet) {
    const std::vector<StockSheet> stock{plate("S", 1000, 1000)};
    const std::vector<PanelSpec> pieces = strips({100, 150, 150, 200, 200, 200}, 2);
    // With all three weights at zero, cuts and template counts cannot decide between plans that
    // use the same plates, so the tie is settled by candidate order.
    auto plan = pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                       .stock = stock,
                                       .pieces = pieces,
                                       .weights = {.cut_weight = 0,
                                                   .uncut_weight = 0,
                                                   .template_weight = 0},
                                       .allow_column_generation = false});
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(ids(*plan), std::vector<std::string>{"T-K-1"});
    // The pattern is stored once and repeated, instead of appearing as two equal templates.
    EXPECT_EQ(plan->front().repeat_count, 2u);
    expect_sound(*plan, pieces);
}

// These heights also sum to 1000, so a pattern would fill the plate just as well. What differs
// from the test above is the seventh kind: with column generation off, the pattern is not tried
// and the sheet-by-sheet plan remains.
TEST(StockCapsCandidates, SevenKindsWithoutColumnGenerationSkipThePattern) {
    const std::vector<StockSheet> stock{plate("S", 1000, 1000)};
    const std::vector<PanelSpec> pieces = strips({100, 100, 100, 100, 200, 200, 200}, 2);
    auto plan = pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                       .stock = stock,
                                       .pieces = pieces,
                                       .weights = {.cut_weight = 0,
                                                   .uncut_weight = 0,
                                                   .template_weight = 0},
                                       .allow_column_generation = false});
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_FALSE(plan->empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(plan->front().template_id.rfind("T-G-", 0), 0u) << plan->front().template_id;
    expect_sound(*plan, pieces);
}

// The areas add up to 1 + 2 + 4 * (0.5 + 0.5) = 7 square metres, the same as one wide plate and
// five small ones.
TEST(StockCapsCandidates, WholePlatesThenPatternNumberedInOrder) {
    // Two whole plates, then X and Y (4 each, divisor 4) side by side on the small plate. The
    // plan covers exactly the pieces' area, so nothing beats it.
    const std::vector<StockSheet> stock{plate("small", 1000, 1000), plate("wide", 2000, 1000)};
    const std::vector<PanelSpec> pieces{panel("W1", 1000, 1000, 1), panel("W2", 2000, 1000, 1),
                                        panel("X", 500, 1000, 4), panel("Y", 500, 1000, 4)};
    auto plan = pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                       .stock = stock,
                                       .pieces = pieces,
                                       .weights = {.cut_weight = 0,
                                                   .uncut_weight = 0,
                                                   .template_weight = 0},
                                       .allow_column_generation = false});
    ASSERT_TRUE(plan) << plan.error().message();
    // One running number spans the whole plates and the pattern; numbering each group separately
    // would produce duplicate ids.
    EXPECT_EQ(ids(*plan), (std::vector<std::string>{"T-K-1", "T-K-2", "T-K-3"}));
    ASSERT_EQ(plan->size(), 3u);
    EXPECT_TRUE((*plan)[0].is_uncut_full_sheet);
    EXPECT_EQ((*plan)[0].source_sheet_id, "small");
    EXPECT_TRUE((*plan)[1].is_uncut_full_sheet);
    EXPECT_EQ((*plan)[1].source_sheet_id, "wide");
    // Dividing both quantities by 4 leaves one X and one Y per plate, 500 + 500 = 1000 wide, so
    // the plate is cut four times.
    EXPECT_EQ((*plan)[2].repeat_count, 4u);
    expect_sound(*plan, pieces);
}

// The panel has exactly the plate's size and its quantity equals the cap of 3. Equal whole plates
// share one uncut template, and using up the cap completely is still allowed.
TEST(StockCapsCandidates, WholePlatesOnlyKeepTheirIds) {
    const std::vector<StockSheet> stock{plate("S", 2500, 1250, 3)};
    const std::vector<PanelSpec> pieces{panel("P", 2500, 1250, 3)};
    auto plan = pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                       .stock = stock,
                                       .pieces = pieces,
                                       .weights = {.cut_weight = 0,
                                                   .uncut_weight = 0,
                                                   .template_weight = 0},
                                       .allow_column_generation = false});
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_TRUE(plan->front().is_uncut_full_sheet);
    EXPECT_EQ(plan->front().repeat_count, 3u);
    expect_sound(*plan, pieces);
}

// A 2500 x 1250 plate holds just one 2000 x 1000 panel: two would need 4 square metres of its
// 3.125. Three panels thus need three plates against a cap of two, and both cutting modes, with or
// without column generation, must end in the same error.
TEST(StockCapsCandidates, QuotaTooSmallFails) {
    const std::vector<StockSheet> stock{plate("S", 2500, 1250, 2)};
    for (const CuttingMode mode : {CuttingMode::GUILLOTINE, CuttingMode::FREE_CUT}) {
        for (const bool cg : {false, true}) {
            auto plan = pack_sheets_with_caps({.cutting_mode = mode,
                                               .stock = stock,
                                               .pieces = {panel("P", 2000, 1000, 3)},
                                               .weights = {.cut_weight = 0,
                                                           .uncut_weight = 0,
                                                           .template_weight = 0},
                                               .allow_column_generation = cg});
            ASSERT_FALSE(plan) << "mode " << static_cast<int>(mode) << " cg " << cg;
            EXPECT_EQ(plan.error().message(),
                      "no feasible packing solution found: Seçili stok plakalar kalan panelleri "
                      "yerleştiremedi");
        }
    }
}

TEST(StockCapsCandidates, EveryModeAndSwitchGivesASoundPlan) {
    // Mixed sizes on two plate kinds, one capped, a notched piece among them.
    VoidRect notch;
    notch.id = "n";
    notch.width = 200;
    notch.height = 200;
    // Rotatable and notched, so the modes have to handle a piece that is not a plain rectangle and
    // may be turned.
    PanelSpec notched = panel("N", 800, 600, 2, true);
    notched.cutouts = {notch};
    const std::vector<PanelSpec> pieces{panel("A", 1200, 800, 3, true), panel("B", 500, 400, 7),
                                        notched};
    const std::vector<StockSheet> stock{plate("S", 2440, 1220, 2), plate("L", 3050, 1530)};
    for (const CuttingMode mode : {CuttingMode::GUILLOTINE, CuttingMode::FREE_CUT}) {
        for (const bool cg : {false, true}) {
            // Here the weights are above zero, so cuts, uncut plates and template count all take
            // part in choosing the winner, unlike in the tie tests.
            auto plan = pack_sheets_with_caps({.cutting_mode = mode,
                                               .stock = stock,
                                               .pieces = pieces,
                                               .weights = {.cut_weight = 1.0,
                                                           .uncut_weight = 0.5,
                                                           .template_weight = 2.0},
                                               .allow_column_generation = cg});
            ASSERT_TRUE(plan) << plan.error().message();
            // Free-cut layouts need not be separable by edge-to-edge cuts, so that rule is applied
            // only to the guillotine runs.
            expect_sound(*plan, pieces, mode == CuttingMode::GUILLOTINE);
            // Counts plates, not templates: a single template with repeat_count 3 would already
            // break the cap of 2.
            std::uint64_t on_s = 0;
            for (const CuttingTemplate& t : *plan) {
                if (t.source_sheet_id == "S") on_s += t.repeat_count;
            }
            EXPECT_LE(on_s, 2u) << "the cap of S";
        }
    }
}

TEST(StockCapsCandidates, NotchedPieceWantedZeroTimesLeavesColumnGenerationWhole) {
    // The notched piece has no copy to lay, so column generation takes the whole demand; its
    // plan ties with the free-cut one and, coming first, wins.
    VoidRect notch;
    notch.id = "n";
    notch.width = 100;
    notch.height = 100;
    // Quantity 0 keeps the piece in the input, cut-out included, while asking for no copy of it.
    PanelSpec notched = panel("N", 400, 400, 0);
    notched.cutouts = {notch};
    // Two 1000 x 500 panels stack to exactly one 1000 x 1000 plate, so a single template is the
    // best possible plan and the candidates can only tie.
    const std::vector<PanelSpec> pieces{panel("P", 1000, 500, 2), notched};
    const std::vector<StockSheet> stock{plate("S", 1000, 1000)};
    auto plan = pack_sheets_with_caps({.cutting_mode = CuttingMode::FREE_CUT,
                                       .stock = stock,
                                       .pieces = pieces,
                                       .weights = {.cut_weight = 0,
                                                   .uncut_weight = 0,
                                                   .template_weight = 0},
                                       .allow_column_generation = true});
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), 1u);
    // The T-DP- prefix identifies the column generation plan; the free-cut candidate would bring a
    // different one.
    EXPECT_EQ(plan->front().template_id, "T-DP-1");
    expect_sound(*plan, pieces, false);
}

}  // namespace
