// The steps of the packer entry: whole plates, the offcut portfolio, offcut grain, plan measures.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/layout_check.hpp"
#include "packer/packing_measures.hpp"
#include "packer/portfolio.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::packer;

namespace {

using korva::test::panel;
using korva::test::offcut;

// Plates priced alike, so the plans compare by count.
StockSheet plate(std::string id, Mm w, Mm h, std::optional<Mm> cap = std::nullopt) {
    return korva::test::plate(std::move(id), w, h, cap, 100.0);
}

// A panel of exactly the plate size takes whole plates until the cap is used up; Q is smaller and
// stays in the list for later steps.
TEST(PortfolioWholeSheets, TakesPlatesUpToTheCap) {
    const std::vector<StockSheet> stock{plate("S", 2500, 1250, 3)};
    RemainingCaps caps = remaining_caps_of(stock);
    std::vector<PanelSpec> wanted{panel("P", 2500, 1250, 5), panel("Q", 300, 300, 1)};
    std::vector<CuttingTemplate> templates;
    take_whole_sheets(stock, caps, wanted, templates);

    ASSERT_EQ(templates.size(), 1u);
    // Comparing the JSON text pins every written field at once, and their order. A whole plate has
    // a tree of a single piece, no cuts, no waste and no offcuts.
    EXPECT_EQ(json::to_json_text(templates[0]),
              R"({"template_id":"","repeat_count":3,"placements":[{"panel_id":"P","x":0,"y":0,)"
              R"("width":2500,"height":1250,"rotated":false,"cut_order":1}],"bsp_tree":{"Piece":)"
              R"({"x":0,"y":0,"width":2500,"height":1250,"panel_id":"P","rotated":false}},)"
              R"("waste_percent":0.0,"usable_offcut_area_mm2":0,"sheet_width":2500,)"
              R"("sheet_height":1250,"source_sheet_id":"S","is_offcut":false,"sheet_cost":100.0,)"
              R"("edge_trim":0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,)"
              R"("is_uncut_full_sheet":true})");
    // The call lowers the caps itself: 3 - 3 = 0 for the one plate in stock.
    EXPECT_EQ(caps, RemainingCaps{0});
    ASSERT_EQ(wanted.size(), 2u);
    // 5 wanted less the 3 taken; the panel keeps its place in the list with the rest.
    EXPECT_EQ(wanted[0].quantity, 2u);
    EXPECT_TRUE(check_layout(templates[0], LayoutRules{0, true}));
}

// Plates are tried in stock order: A gives its single plate, then B the other 4 - 1 = 3, with one
// template per kind of plate.
TEST(PortfolioWholeSheets, WalksOnToTheNextPlatesAndRemovesEmptiedPieces) {
    const std::vector<StockSheet> stock{plate("A", 2500, 1250, 1), plate("B", 2500, 1250)};
    RemainingCaps caps = remaining_caps_of(stock);
    std::vector<PanelSpec> wanted{panel("P", 2500, 1250, 4)};
    std::vector<CuttingTemplate> templates;
    take_whole_sheets(stock, caps, wanted, templates);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].source_sheet_id, "A");
    EXPECT_EQ(templates[0].repeat_count, 1u);
    EXPECT_EQ(templates[1].source_sheet_id, "B");
    EXPECT_EQ(templates[1].repeat_count, 3u);
    // A panel that reaches 0 is erased, not kept with quantity 0.
    EXPECT_TRUE(wanted.empty());
    // The unlimited plate keeps its marker although three were taken.
    EXPECT_EQ(caps, (RemainingCaps{0, kMaxMm}));
}

// A whole plate needs a panel of its exact size, without a cut-out, on a plate without trim. A
// turned panel must also be rotatable and the plate free of grain. HORIZONTAL and VERTICAL lock
// the direction whatever has_grain says, while AUTO follows has_grain.
TEST(PortfolioWholeSheets, WhichPanelsMatchAPlate) {
    VoidRect hole;
    hole.id = "h";
    hole.x = 100;
    hole.y = 100;
    hole.width = 50;
    hole.height = 50;
    struct Case {
        const char* name;
        GrainDirection grain;
        bool has_grain;
        Mm trim;
        PanelSpec piece;
        std::optional<bool> rotated;  // none: no whole plate
    };
    PanelSpec with_cutout = panel("P", 2500, 1250, 1);
    with_cutout.cutout = hole;
    const Case cases[] = {
        {"turned without grain", GrainDirection::NONE, false, 0, panel("P", 1250, 2500, 1, true), true},
        {"AUTO without grain is free", GrainDirection::AUTO, false, 0, panel("P", 1250, 2500, 1, true), true},
        {"AUTO with grain", GrainDirection::AUTO, true, 0, panel("P", 1250, 2500, 1, true), std::nullopt},
        {"HORIZONTAL grain", GrainDirection::HORIZONTAL, false, 0, panel("P", 1250, 2500, 1, true), std::nullopt},
        {"VERTICAL grain", GrainDirection::VERTICAL, false, 0, panel("P", 1250, 2500, 1, true), std::nullopt},
        {"turned but not rotatable", GrainDirection::NONE, false, 0, panel("P", 1250, 2500, 1), std::nullopt},
        {"unturned under grain", GrainDirection::VERTICAL, false, 0, panel("P", 2500, 1250, 1), false},
        {"trimmed plate", GrainDirection::NONE, false, 5, panel("P", 2500, 1250, 1), std::nullopt},
        {"panel with a cut-out", GrainDirection::NONE, false, 0, with_cutout, std::nullopt},
    };
    for (const Case& c : cases) {
        StockSheet s = plate("S", 2500, 1250);
        s.grain_direction = c.grain;
        s.has_grain = c.has_grain;
        s.edge_trim = c.trim;
        RemainingCaps caps = remaining_caps_of({s});
        std::vector<PanelSpec> wanted{c.piece};
        std::vector<CuttingTemplate> templates;
        // Gets a list equal to the one the caps were made from, as the two are matched by index.
        take_whole_sheets({s}, caps, wanted, templates);
        // Tests whether a value is present, not what it is: the unturned case holds false and must
        // still go on to the checks below.
        if (!c.rotated) {
            EXPECT_TRUE(templates.empty()) << c.name;
            EXPECT_EQ(wanted.size(), 1u) << c.name;
            continue;
        }
        ASSERT_EQ(templates.size(), 1u) << c.name;
        const PlacedPiece& pp = templates[0].placements.at(0);
        EXPECT_EQ(pp.rotated, *c.rotated) << c.name;
        // The placed size is the size after turning, so a 1250 x 2500 panel is stored as 2500 x
        // 1250.
        EXPECT_EQ(pp.width, 2500u) << c.name;
        EXPECT_EQ(pp.height, 1250u) << c.name;
        EXPECT_TRUE(wanted.empty()) << c.name;
    }
}

TEST(PortfolioOffcuts, RepeatOnIdenticalOffcuts) {
    // Only A beside B fills the offcut, so each layout holds one copy of each.
    for (const auto& [quantity, repeat] : {std::pair<Mm, Mm>{4, 3}, std::pair<Mm, Mm>{2, 2}}) {
        // A and B fill the offcut side by side, 600 + 400 = 1000. The repeat is the smallest of
        // the offcut's quantity, 3 for A and 9 for B: quantity 4 gives 3, and quantity 2 gives 2.
        std::vector<PanelSpec> wanted{panel("A", 600, 500, 3), panel("B", 400, 500, 9)};
        std::vector<CuttingTemplate> templates;
        const auto usages = offcut_portfolio(CuttingMode::GUILLOTINE, plate("M", 2000, 1000),
                                             {offcut("O", 1000, 500, quantity)}, wanted, templates);
        // Stops the test here if the list is empty, since the next line reads its first element.
        ASSERT_FALSE(templates.empty());
        EXPECT_EQ(templates[0].repeat_count, repeat) << "quantity " << quantity;
        EXPECT_TRUE(templates[0].is_offcut);
        ASSERT_FALSE(usages.empty());
        EXPECT_EQ(usages[0], (OffcutUsage{"O", 1.0}));
        // What is left of B may fill further offcuts, so there can be more templates, and each
        // must be valid.
        for (const CuttingTemplate& t : templates) {
            EXPECT_TRUE(check_layout(t, LayoutRules{0, true}));
        }
    }
}

// Each offcut lacks one thing, quantity, width or height, and any one of them is enough to rule it
// out. The wanted list must come back unchanged.
TEST(PortfolioOffcuts, OffcutsWithoutSizeOrQuantityAreNeverUsed) {
    std::vector<PanelSpec> wanted{panel("P", 100, 100, 3)};
    std::vector<CuttingTemplate> templates;
    const auto usages = offcut_portfolio(
        CuttingMode::FREE_CUT, plate("M", 2000, 1000),
        {offcut("Q0", 500, 500, 0), offcut("W0", 0, 500), offcut("H0", 500, 0)}, wanted, templates);
    EXPECT_TRUE(usages.empty());
    EXPECT_TRUE(templates.empty());
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(wanted[0].quantity, 3u);
}

TEST(PortfolioOffcuts, TiesGoToTheSmallerOffcutThenTheSmallerId) {
    // Both offcuts are filled without waste: the smaller one is taken first.
    {
        // Four panels fill the 1000 x 1000 offcut and one fills the 500 x 500, so neither wastes
        // anything and size has to decide. Being first in the list does not help the big one.
        std::vector<PanelSpec> wanted{panel("P", 500, 500, 4)};
        std::vector<CuttingTemplate> templates;
        const auto usages = offcut_portfolio(CuttingMode::GUILLOTINE, plate("M", 2000, 1000),
                                             {offcut("big", 1000, 1000), offcut("small", 500, 500)},
                                             wanted, templates);
        // Only the first choice is pinned; the three panels left may lead to further usages.
        ASSERT_GE(usages.size(), 1u);
        EXPECT_EQ(usages[0].offcut_id, "small");
    }
    // Same size: the id that sorts first, whatever the list order.
    {
        std::vector<PanelSpec> wanted{panel("P", 500, 500, 1)};
        std::vector<CuttingTemplate> templates;
        const auto usages = offcut_portfolio(CuttingMode::FREE_CUT, plate("M", 2000, 1000),
                                             {offcut("ZB", 500, 500), offcut("ZA", 500, 500)},
                                             wanted, templates);
        ASSERT_EQ(usages.size(), 1u);
        EXPECT_EQ(usages[0].offcut_id, "ZA");
        EXPECT_TRUE(wanted.empty());
    }
}

// Either side can lock the grain: the offcut by its own direction, or the main sheet. AUTO counts
// as a lock only together with has_grain on the same sheet, and NONE ignores has_grain.
TEST(PortfolioOffcuts, GrainLock) {
    struct Case {
        const char* name;
        GrainDirection offcut_grain;
        bool offcut_has_grain;
        GrainDirection main_grain;
        bool main_has_grain;
        bool locked;
    };
    const Case cases[] = {
        {"offcut HORIZONTAL", GrainDirection::HORIZONTAL, false, GrainDirection::NONE, false, true},
        {"offcut AUTO with grain", GrainDirection::AUTO, true, GrainDirection::NONE, false, true},
        {"main VERTICAL", GrainDirection::NONE, false, GrainDirection::VERTICAL, false, true},
        {"main AUTO with grain", GrainDirection::AUTO, false, GrainDirection::AUTO, true, true},
        {"main AUTO without grain", GrainDirection::AUTO, false, GrainDirection::AUTO, false, false},
        {"main NONE gives no lock even with has_grain", GrainDirection::NONE, false,
         GrainDirection::NONE, true, false},
    };
    for (const Case& c : cases) {
        OffcutSheet o = offcut("O", 500, 500);
        o.grain_direction = c.offcut_grain;
        o.has_grain = c.offcut_has_grain;
        StockSheet m = plate("M", 2000, 1000);
        m.grain_direction = c.main_grain;
        m.has_grain = c.main_has_grain;
        EXPECT_EQ(offcut_grain_locked(o, m), c.locked) << c.name;
    }
}

// Two templates of 4294967295 sheets each would wrap in 32 bits to 4294967294, so the counts stop
// at the maximum.
TEST(PortfolioMeasures, PlateAndOffcutCountsSaturate) {
    CuttingTemplate plate_t;
    plate_t.repeat_count = 4294967295u;
    plate_t.sheet_cost = 2.0;
    CuttingTemplate offcut_t;
    offcut_t.repeat_count = 4294967295u;
    offcut_t.is_offcut = true;
    const PlanMeasures m = plan_measures({plate_t, plate_t, offcut_t, offcut_t});
    EXPECT_EQ(m.plate_count, 4294967295u);
    EXPECT_EQ(m.offcut_sheet_count, 4294967295u);
    // The cost is summed as a double from the full repeats, not from the capped count: 2 templates
    // x 2.0 x 4294967295.
    EXPECT_DOUBLE_EQ(m.plate_cost, 4.0 * 4294967295.0);
}

}  // namespace
