// The packer entry: stock-usage orders, the plates-only check, the give-back of offcuts and the
// plates-first tail.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "json/result.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/layout_check.hpp"
#include "packer/packer.hpp"
#include "packer/portfolio.hpp"
#include "packer/stock_caps.hpp"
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

// Short names for the three orders; the tests loop over kOrders and kModes where a rule must hold
// for all of them.
constexpr StockUsageOrder kFull = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
constexpr StockUsageOrder kOffcutsFirst = StockUsageOrder::OFFCUTS_FIRST;
constexpr StockUsageOrder kPlatesFirst = StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS;
constexpr StockUsageOrder kOrders[] = {kFull, kOffcutsFirst, kPlatesFirst};
constexpr CuttingMode kModes[] = {CuttingMode::GUILLOTINE, CuttingMode::FREE_CUT};

// One packing problem with defaults that a test overrides in part. The defaults offer unlimited
// 1000 x 1000 plates and no offcuts.
struct Inputs {
    CuttingMode mode = CuttingMode::GUILLOTINE;
    StockUsageOrder order = kFull;
    // The main sheet is no supply by itself: with an empty stock the packer reports that there is
    // none, even though this field is still set. A plate that should be cut must also be in stock.
    StockSheet main = plate("M", 1000, 1000);
    std::vector<StockSheet> stock{plate("M", 1000, 1000)};
    std::vector<OffcutSheet> offcuts;
    std::vector<PanelSpec> pieces;
    bool cg = false;
};

// Sets no weights, so the packer's defaults apply. Tests that call an inner step directly have to
// pass weights themselves, and they pass zeros.
EngineResult<std::vector<CuttingTemplate>> pack(const Inputs& in) {
    return pack_portfolio({
        .cutting_mode = in.mode,
        .stock_usage_order = in.order,
        .main_sheet = in.main,
        .stock = in.stock,
        .offcuts = in.offcuts,
        .pieces = in.pieces,
        .allow_column_generation = in.cg,
    });
}

// Every layout sound on its sheet and every piece cut exactly as often as wanted.
void expect_sound(const Inputs& in, const std::vector<CuttingTemplate>& plan) {
    for (const CuttingTemplate& t : plan) {
        // One kerf, that of the main sheet, is used for the check of every template, so inputs
        // with several plates must give them all the same kerf. The guillotine rule is asked for
        // only in that mode.
        const Result<void> c =
            check_layout(t, LayoutRules{in.main.kerf, in.mode == CuttingMode::GUILLOTINE});
        EXPECT_TRUE(c) << (c ? "" : c.error());
    }
    // Panels of quantity 0 are left out here as well, so the demand check compares the plan with
    // what was really asked for.
    std::vector<PanelSpec> wanted;
    for (const PanelSpec& p : in.pieces) {
        if (p.quantity > 0) wanted.push_back(p);
    }
    const Result<void> d = check_plan_demand(plan, wanted);
    EXPECT_TRUE(d) << (d ? "" : d.error());
}

// A set, so an offcut used by several templates or repeats counts once, and the order of the
// templates does not matter.
std::set<std::string> offcuts_used(const std::vector<CuttingTemplate>& plan) {
    std::set<std::string> ids;
    for (const CuttingTemplate& t : plan) {
        if (t.is_offcut) ids.insert(t.source_sheet_id.value_or("?"));
    }
    return ids;
}

TEST(PortfolioEntry, NoStockAtAllFailsBeforeAnythingElse) {
    Inputs in;
    in.stock.clear();
    // Nothing is wanted either, which would otherwise give an empty plan. The error shows that the
    // check for stock comes before the check for demand.
    in.pieces = {panel("P", 100, 100, 0)};
    for (const StockUsageOrder order : kOrders) {
        in.order = order;
        auto r = pack(in);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "no feasible packing solution found: stok plaka ve artan parça havuzu boş");
    }
}

// No demand is a success with an empty list, even though plates and an offcut are at hand.
TEST(PortfolioEntry, NothingWantedGivesNoTemplates) {
    Inputs in;
    in.offcuts = {offcut("O", 500, 500)};
    in.pieces = {panel("P", 100, 100, 0), panel("Q", 200, 200, 0)};
    for (const StockUsageOrder order : kOrders) {
        in.order = order;
        EXPECT_EQ(pack(in).value(), std::vector<CuttingTemplate>{});
    }
}

TEST(PortfolioEntry, WithoutOffcutsExactlyPackingUnderCaps) {
    Inputs in;
    // S is limited to 3 but L is not, so there is a plan in every mode and order.
    in.stock = {plate("S", 2440, 1220, 3), plate("L", 3050, 1530)};
    in.pieces = {panel("A", 1200, 800, 4, true), panel("B", 600, 400, 0), panel("C", 500, 450, 9)};
    for (const CuttingMode mode : kModes) {
        for (const StockUsageOrder order : kOrders) {
            in.mode = mode;
            in.order = order;
            auto got = pack(in);
            ASSERT_TRUE(got) << got.error().message();
            // Pieces of quantity 0 are left out before packing under caps.
            auto direct = pack_sheets_with_caps({.cutting_mode = mode,
                                                 .stock = in.stock,
                                                 .pieces = {in.pieces[0], in.pieces[2]},
                                                 .weights = {.cut_weight = 0.0,
                                                             .uncut_weight = 0.0,
                                                             .template_weight = 0.0},
                                                 .allow_column_generation = false});
            ASSERT_TRUE(direct);
            // Compares whole templates, not just plate counts, so without offcuts all three orders
            // must end in the same packing with the same tie-breaks.
            EXPECT_EQ(*got, *direct);
            expect_sound(in, *got);
        }
    }
}

TEST(PortfolioEntry, QuotaTooSmallForThePanels) {
    Inputs in;
    in.stock = {plate("S", 1000, 1000, 2)};
    // Each panel is as wide as the plate and 800 of its 1000 high, so a plate holds one. Three
    // panels need three plates and the cap allows two.
    in.pieces = {panel("P", 1000, 800, 3)};
    for (const StockUsageOrder order : kOrders) {
        in.order = order;
        auto r = pack(in);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "no feasible packing solution found: Seçili stok plakalar kalan panelleri "
                  "yerleştiremedi");
    }
}

TEST(PortfolioEntry, WholePlatesThenTheRestWithinTheCap) {
    // Three copies take the three plates whole; the offcuts cannot take the other two and no
    // plate is left.
    Inputs in;
    in.main = plate("S", 2500, 1250, 3);
    // The stock gets a copy of the main sheet with its cap of 3, so changing one later would not
    // change the other.
    in.stock = {in.main};
    in.offcuts = {offcut("O", 1000, 1000, 5)};
    // Five panels of exactly the plate size: three use up the cap, and the other two are larger
    // than the 1000 x 1000 offcuts.
    in.pieces = {panel("P", 2500, 1250, 5)};
    for (const StockUsageOrder order : {kFull, kOffcutsFirst}) {
        in.order = order;
        auto r = pack(in);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "no feasible packing solution found: Seçili artan parçalar tüm panelleri "
                  "karşılamıyor ve aktif tam plaka yok");
    }
    // With enough plates: one whole-plate template with repeat 3 from the first kind.
    in.stock.push_back(plate("T", 2500, 1250));
    // Set again because the loop above leaves the offcuts-first order behind.
    in.order = kFull;
    auto plan = pack(in);
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_FALSE(plan->empty());
    EXPECT_TRUE(plan->front().is_uncut_full_sheet);
    // S gives its three plates as one repeated template; the other two panels have to come from T.
    EXPECT_EQ(plan->front().repeat_count, 3u);
    EXPECT_EQ(plan->front().source_sheet_id, "S");
    EXPECT_TRUE(offcuts_used(*plan).empty());
    expect_sound(in, *plan);
}

TEST(PortfolioEntry, OffcutsOnlyWithoutPlates) {
    Inputs in;
    in.stock.clear();
    in.offcuts = {offcut("O1", 600, 600), offcut("O2", 400, 400, 2)};
    // The sizes leave one way to do it: A fits just O1 and fills it, so the two B must go on the
    // two copies of O2.
    in.pieces = {panel("A", 600, 600, 1), panel("B", 400, 400, 2)};
    for (const CuttingMode mode : kModes) {
        for (const StockUsageOrder order : kOrders) {
            in.mode = mode;
            in.order = order;
            auto plan = pack(in);
            ASSERT_TRUE(plan) << plan.error().message();
            EXPECT_EQ(offcuts_used(*plan), (std::set<std::string>{"O1", "O2"}));
            expect_sound(in, *plan);
        }
    }
    // A still needs O1, and C is larger than the 400 x 400 of O2, so one panel is left over and
    // the whole call fails instead of returning a partial plan.
    in.pieces.push_back(panel("C", 500, 500, 1));
    for (const StockUsageOrder order : kOrders) {
        in.order = order;
        auto r = pack(in);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "no feasible packing solution found: Seçili artan parçalar tüm panelleri "
                  "karşılamıyor ve aktif tam plaka yok");
    }
}

// Two whole plates, a 600 x 600 and a 300 x 300 piece; the offcut takes the small piece. Both
// plans need three plates costing 300.
Inputs plates_only_tie() {
    Inputs in;
    in.offcuts = {offcut("O", 400, 400)};
    // A does not fit the 400 x 400 offcut and needs the third plate anyway. B fits beside it, as
    // 600 + 300 is within 1000, so the offcut saves no plate.
    in.pieces = {panel("W", 1000, 1000, 2), panel("A", 600, 600, 1), panel("B", 300, 300, 1)};
    return in;
}

TEST(PortfolioEntry, FullFirstPrefersPlatesOnlyWhenOffcutsSaveNothing) {
    Inputs in = plates_only_tie();
    for (const CuttingMode mode : kModes) {
        in.mode = mode;
        // At equal plate count and cost this order takes the plan without offcuts, so O stays in
        // store.
        in.order = kFull;
        auto plan = pack(in);
        ASSERT_TRUE(plan) << plan.error().message();
        EXPECT_TRUE(offcuts_used(*plan).empty());
        EXPECT_EQ(plan_measures(*plan).plate_count, 3u);
        expect_sound(in, *plan);

        // The same input in the other order keeps the offcut at the same three plates, so the
        // check against a plates-only plan must depend on the order.
        in.order = kOffcutsFirst;
        plan = pack(in);
        ASSERT_TRUE(plan) << plan.error().message();
        EXPECT_EQ(offcuts_used(*plan), std::set<std::string>{"O"});
        EXPECT_EQ(plan_measures(*plan).plate_count, 3u);
        expect_sound(in, *plan);
    }
}

// Each A leaves a 1000 x 200 strip; B needs the 500 x 500 offcut or a third plate; C fits a
// strip, so its 200 x 200 offcut saves nothing.
Inputs give_back_case() {
    Inputs in;
    in.offcuts = {offcut("O1", 500, 500), offcut("O2", 200, 200)};
    // B is 500 high and cannot use a strip of 200, so giving O1 back would cost a third plate,
    // while C at 100 x 100 moves to a strip for free.
    in.pieces = {panel("A", 1000, 800, 2), panel("B", 500, 500, 1), panel("C", 100, 100, 1)};
    return in;
}

// Runs the inner step first and then the full entry on the same input, so the difference between
// the two results is the give-back itself.
TEST(PortfolioEntry, FullFirstGivesBackOffcutsThatSaveNothing) {
    Inputs in = give_back_case();
    for (const CuttingMode mode : kModes) {
        in.mode = mode;
        in.order = kFull;
        auto first = pack_by_usage_order({.cutting_mode = in.mode,
                                          .stock_usage_order = in.order,
                                          .main_sheet = in.main,
                                          .stock = in.stock,
                                          .offcuts = in.offcuts,
                                          .pieces = in.pieces,
                                          .weights = {.cut_weight = 0.0,
                                                      .uncut_weight = 0.0,
                                                      .template_weight = 0.0},
                                          .allow_column_generation = false});
        ASSERT_TRUE(first) << first.error().message();
        // Before the give-back both offcuts are in use. Without this check the test could pass
        // because O2 was never taken.
        ASSERT_EQ(first->usages.size(), 2u);
        EXPECT_EQ(first->usages[0].offcut_id, "O1");
        // The second value is the filled share of the offcut: C covers 100 x 100 of 200 x 200,
        // which is 10000 / 40000 = 0.25.
        EXPECT_EQ(first->usages[1], (OffcutUsage{"O2", 0.25}));

        auto plan = pack(in);
        ASSERT_TRUE(plan) << plan.error().message();
        // Each offcut is judged by itself: O2 goes back and O1 stays, and the plate count remains
        // 2.
        EXPECT_EQ(offcuts_used(*plan), std::set<std::string>{"O1"});
        EXPECT_EQ(plan_measures(*plan).plate_count, 2u);
        expect_sound(in, *plan);

        // Offcuts first keeps both: only fewer plates count there, and the give-back is not run.
        in.order = kOffcutsFirst;
        plan = pack(in);
        ASSERT_TRUE(plan) << plan.error().message();
        EXPECT_EQ(offcuts_used(*plan), (std::set<std::string>{"O1", "O2"}));
        expect_sound(in, *plan);
    }
}

TEST(PortfolioEntry, PlatesFirstTail) {
    // P and Q need a plate each; the tail moves the worse-filled plates' pieces onto offcuts
    // only when the offcuts take all of them.
    struct Case {
        const char* name;
        std::vector<OffcutSheet> offcuts;
        // Plates left in the plan after the tail has moved, out of the two needed at first.
        Mm plates;
        std::set<std::string> used;
    };
    // Q fills 0.16 of its plate and P 0.81, so Q's plate is the worse one. O2 at 500 x 500 can
    // take Q but not P, and O3 at 300 x 300 can take neither.
    const Case cases[] = {
        {"both plates move", {offcut("O1", 1000, 1000), offcut("O2", 500, 500)}, 0, {"O1", "O2"}},
        {"only the worst plate moves", {offcut("O2", 500, 500)}, 1, {"O2"}},
        {"offcut too small: nothing moves", {offcut("O3", 300, 300)}, 2, {}},
    };
    for (const CuttingMode mode : kModes) {
        for (const Case& c : cases) {
            Inputs in;
            in.mode = mode;
            in.order = kPlatesFirst;
            in.offcuts = c.offcuts;
            // The two panels cannot share a 1000 x 1000 plate, because 900 + 400 is more than 1000
            // in both directions.
            in.pieces = {panel("P", 900, 900, 1), panel("Q", 400, 400, 1)};
            auto plan = pack(in);
            ASSERT_TRUE(plan) << c.name << ": " << plan.error().message();
            EXPECT_EQ(plan_measures(*plan).plate_count, c.plates) << c.name;
            EXPECT_EQ(offcuts_used(*plan), c.used) << c.name;
            expect_sound(in, *plan);
        }
    }
}

// Puts many features into one problem: panels that may turn, a cut-out, kerf, a capped second
// plate, an offcut with two copies, an offcut without width and a panel of full plate size.
Inputs mixed_inputs() {
    VoidRect notch;
    notch.id = "n";
    notch.width = 150;
    notch.height = 150;
    PanelSpec notched = panel("N", 700, 500, 3, true);
    notched.cutouts = {notch};
    Inputs in;
    in.main = plate("M", 2440, 1220);
    // Kerf and smallest usable offcut are set before the main sheet is copied into the stock; set
    // afterwards, they would be missing from the copy.
    in.main.kerf = 4;
    in.main.min_usable_offcut = 15;
    in.stock = {in.main, plate("X", 3050, 1530, 1)};
    // The second plate is made separately and needs the kerf of the main sheet too, since the
    // soundness check uses that one value for all templates.
    in.stock[1].kerf = 4;
    // O3 has width 0, so no panel can be placed on it; a plan has to be found regardless.
    in.offcuts = {offcut("O1", 900, 700, 2), offcut("O2", 1220, 600), offcut("O3", 0, 600)};
    in.pieces = {panel("A", 1200, 600, 5, true), panel("B", 400, 300, 11), notched,
                 panel("W", 2440, 1220, 1)};
    return in;
}

// Runs 2 modes x 3 orders x 2 settings of column generation, 12 plans in all. It asks for valid
// layouts and exact demand, not for a certain cost, so a better packing does not break it.
TEST(PortfolioEntry, EveryOrderAndModeGivesSoundPlans) {
    Inputs in = mixed_inputs();
    for (const CuttingMode mode : kModes) {
        for (const StockUsageOrder order : kOrders) {
            for (const bool cg : {false, true}) {
                in.mode = mode;
                in.order = order;
                in.cg = cg;
                auto plan = pack(in);
                ASSERT_TRUE(plan) << plan.error().message();
                expect_sound(in, *plan);
            }
        }
    }
}

TEST(PortfolioEntry, ManyThreadsAtOnceGiveTheSameResult) {
    // The driver packs candidate plans on several workers at once; calls share nothing.
    std::vector<Inputs> cases;
    // Gives 6 inputs, one for each mode and order, all with column generation on.
    for (const CuttingMode mode : kModes) {
        for (const StockUsageOrder order : kOrders) {
            Inputs in = mixed_inputs();
            in.mode = mode;
            in.order = order;
            in.cg = true;
            cases.push_back(in);
        }
    }
    // The reference results, computed one after the other before any thread starts and stored in
    // the order of the cases.
    std::vector<EngineResult<std::vector<CuttingTemplate>>> alone;
    for (const Inputs& in : cases) alone.push_back(pack(in));

    // Sized before the threads start and never resized, because each thread holds a reference to
    // its own element and a reallocation would leave it dangling.
    std::vector<std::vector<EngineResult<std::vector<CuttingTemplate>>>> together(4);
    std::vector<std::thread> threads;
    for (auto& results : together) {
        // The inputs are shared but only read, and each thread appends to its own list, so no lock
        // is needed.
        threads.emplace_back([&cases, &results] {
            for (const Inputs& in : cases) results.push_back(pack(in));
        });
    }
    // Joining comes before the comparison, since reading the lists while threads still write would
    // be a data race. Destroying a thread that was not joined would also end the program.
    for (std::thread& t : threads) t.join();
    // Whole templates must match, so shared state or a choice that depends on timing would show up
    // even if the plan were still valid.
    for (const auto& results : together) EXPECT_EQ(results, alone);
}

}  // namespace
