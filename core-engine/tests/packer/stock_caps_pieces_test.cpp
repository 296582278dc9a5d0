// Packing under stock caps: the helpers, sheet by sheet and its errors.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/result.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/layout_check.hpp"
#include "packer/stock_caps.hpp"
#include "stock_fixtures.hpp"

using namespace korva;
using namespace korva::packer;

namespace {

using korva::test::panel;
using korva::test::plate;

// Turns either outcome into text, so an unexpected success fails the comparison with "ok" and the
// error is never read from a successful result.
std::string error_text(const EngineResult<std::vector<CuttingTemplate>>& r) {
    return r ? "ok" : r.error().message();
}

// Here the cutting rule has no default, so each test states which one its plan must obey. Which
// plates were used, and how many, needs separate assertions.
void expect_sound(const std::vector<CuttingTemplate>& plan, const std::vector<PanelSpec>& pieces,
                  bool guillotine) {
    for (const CuttingTemplate& t : plan) {
        const Result<void> c = check_layout(t, LayoutRules{0, guillotine});
        EXPECT_TRUE(c) << (c ? "" : c.error());
    }
    const Result<void> d = check_plan_demand(plan, pieces);
    EXPECT_TRUE(d) << (d ? "" : d.error());
}

// Folding splits the demand into equal rounds: each quantity is divided by the repeat count, and
// everything else about the piece stays.
TEST(StockCaps, FoldDemandItemsAndNetAreas) {
    VoidRect notch;
    notch.id = "n";
    notch.width = 200;
    notch.height = 300;
    PanelSpec notched = panel("N", 1000, 600, 7);
    notched.cutouts = {notch};
    const std::vector<PanelSpec> pieces{panel("A", 1000, 2000, 6), notched};

    const std::vector<PanelSpec> folded = fold_demand_items(pieces, 2);
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0].quantity, 3u);
    // Two rounds of 3 cover only 6 of the 7 pieces, so the odd one has to be packed outside the
    // repeated pattern.
    EXPECT_EQ(folded[1].quantity, 3u);  // 7 / 2 rounded down
    EXPECT_EQ(folded[1].cutouts, notched.cutouts);

    // One value per kind and per single copy: the quantities 6 and 7 do not enter.
    const std::vector<double> values = fold_net_areas(pieces);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[0], 2.0 + 1000.0);
    // The outline is 0.6 square metres and the 200 x 300 notch takes 0.06, which leaves 0.54
    // before the constant is added.
    EXPECT_DOUBLE_EQ(values[1], 0.54 + 1000.0);  // the notch is not board
}

// Acceptance depends on plates left, usable size, grain and the piece's sides. It is a first
// filter only: an accepted piece may still fail to be placed later.
TEST(StockCaps, SheetAcceptsPiece) {
    StockSheet grain = plate("G", 2000, 600);
    // With a grain direction set, the turned fit is refused even for a piece marked rotatable.
    grain.grain_direction = GrainDirection::HORIZONTAL;
    StockSheet trimmed = plate("T", 2000, 600);
    // 2 * 300 = 600 uses up the full height, so even a 10 x 10 piece is refused.
    trimmed.edge_trim = 300;  // twice the trim is not below the height: no usable size
    struct Case {
        const char* name;
        StockSheet sheet;
        // Plates still available of this kind; 0 refuses a piece that would otherwise fit.
        Mm cap;
        PanelSpec piece;
        bool accepted;
    };
    const Case cases[] = {
        {"turned fit without grain, even when not rotatable", plate("S", 2000, 600), 1,
         panel("P", 600, 2000, 1), true},
        {"unturned fit", plate("S", 2000, 600), 1, panel("P", 2000, 600, 1), true},
        {"grain allows only the unturned fit", grain, 1, panel("P", 600, 2000, 1, true), false},
        {"no plates left", plate("S", 2000, 600), 0, panel("P", 2000, 600, 1), false},
        {"zero side", plate("S", 2000, 600), 1, panel("P", 0, 600, 1), false},
        {"too large", plate("S", 2000, 600), 1, panel("P", 2001, 600, 1), false},
        {"sheet without usable size", trimmed, 1, panel("P", 10, 10, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sheet_accepts_piece(RemainingCaps{c.cap}, 0, c.sheet, c.piece), c.accepted)
            << c.name;
    }
    // The caps list is empty, so position 0 lies past its end. That counts as no plates left and
    // must not be read.
    EXPECT_FALSE(sheet_accepts_piece(RemainingCaps{}, 0, plate("S", 2000, 600),
                                     panel("P", 10, 10, 1)))
        << "a position without a cap entry";
}

// No pieces is a success with an empty plan, even without stock. As soon as one piece is wanted,
// the same empty stock becomes an error with its own message.
TEST(StockCaps, EmptyInputs) {
    EXPECT_EQ(pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                     .stock = {},
                                     .pieces = {},
                                     .weights = {.cut_weight = 0,
                                                 .uncut_weight = 0,
                                                 .template_weight = 0},
                                     .allow_column_generation = true})
                  .value(),
              std::vector<CuttingTemplate>{});
    EXPECT_EQ(error_text(pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                                .stock = {},
                                                .pieces = {panel("P", 100, 100, 1)},
                                                .weights = {.cut_weight = 0,
                                                            .uncut_weight = 0,
                                                            .template_weight = 0},
                                                .allow_column_generation = true})),
              "no feasible packing solution found: Seçili artan parçalar tüm panelleri "
              "karşılamıyor ve aktif tam plaka yok");
}

// A single kind without a cap needs no plate-by-plate choice, so the job is handed over whole. The
// id prefix shows which packer ran: T-F- for free cutting, T-G- for guillotine.
TEST(StockCaps, OneUncappedKindGoesToTheMultiSheetPacker) {
    const std::vector<PanelSpec> pieces{panel("A", 600, 400, 5), panel("B", 300, 300, 3)};
    for (const bool free_cut : {false, true}) {
        auto plan = pack_remaining_pieces(free_cut, {plate("S", 1000, 1000)}, pieces);
        ASSERT_TRUE(plan) << plan.error().message();
        ASSERT_FALSE(plan->empty());
        EXPECT_EQ(plan->front().template_id, free_cut ? "T-F-1" : "T-G-1");
        expect_sound(*plan, pieces, !free_cut);
    }
}

// A 1000 x 800 panel leaves no room for a second one on its plate, so three panels need three
// plates. With a cap of 2 the third panel finds nothing left, and the error gives its id and size.
TEST(StockCaps, SpentCapFailsNamingThePanel) {
    const std::vector<PanelSpec> pieces{panel("P", 1000, 800, 3)};
    const std::vector<StockSheet> stock{plate("S", 1000, 1000, 2)};
    EXPECT_EQ(error_text(pack_remaining_pieces(false, stock, pieces)),
              "no feasible packing solution found: Seçili stok plaka boyları veya adet "
              "sınırları 'P (1000x800)' paneli için yetersiz");
    // As a whole, the failed candidate is dropped and no plan is left.
    EXPECT_EQ(error_text(pack_sheets_with_caps({.cutting_mode = CuttingMode::GUILLOTINE,
                                                .stock = stock,
                                                .pieces = pieces,
                                                .weights = {.cut_weight = 0,
                                                            .uncut_weight = 0,
                                                            .template_weight = 0},
                                                .allow_column_generation = false})),
              "no feasible packing solution found: Seçili stok plakalar kalan panelleri "
              "yerleştiremedi");

    // One more plate is enough. The three plates get the same layout and are merged into one
    // template repeated three times.
    auto enough = pack_remaining_pieces(false, {plate("S", 1000, 1000, 3)}, pieces);
    ASSERT_TRUE(enough) << enough.error().message();
    ASSERT_EQ(enough->size(), 1u);
    EXPECT_EQ(enough->front().repeat_count, 3u);
    EXPECT_EQ(enough->front().template_id, "");
}

// At 2100 the panel is 100 too long for the larger plate, and turned it exceeds the height of
// 1000. The message is the same as for a spent cap, so it does not tell the two causes apart.
TEST(StockCaps, PieceTooLargeForEveryPlate) {
    const std::vector<StockSheet> stock{plate("S", 1000, 1000), plate("L", 2000, 1000, 4)};
    EXPECT_EQ(error_text(pack_remaining_pieces(false, stock, {panel("W", 2100, 900, 1)})),
              "no feasible packing solution found: Seçili stok plaka boyları veya adet "
              "sınırları 'W (2100x900)' paneli için yetersiz");
}

TEST(StockCaps, PieceThatOnlyOneCappedKindTakesForcesThatKind) {
    // Alone the small piece would go first onto the small plate, which it fills exactly; the big
    // piece fits only the capped large plate, so that plate is the only candidate of the pass.
    const std::vector<StockSheet> stock{plate("small", 1000, 1000), plate("large", 3000, 3000, 5)};
    // The big piece leaves strips only 500 wide on the large plate (3000 - 2500), too narrow for
    // the 1000 x 1000 piece, which therefore needs a plate of its own.
    const std::vector<PanelSpec> pieces{panel("big", 2500, 2500, 1), panel("s", 1000, 1000, 1)};
    auto plan = pack_remaining_pieces(false, stock, pieces);
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), 2u);
    // The order matters here: it shows that the large plate was chosen in the first pass, not
    // merely used at some point.
    EXPECT_EQ((*plan)[0].source_sheet_id, "large");
    EXPECT_EQ((*plan)[1].source_sheet_id, "small");
    expect_sound(*plan, pieces, true);
}

// The piece passes the filter on S because 2000 x 600 fits once turned, so the error is the
// general one and does not name the panel. The tiny second plate can never hold it, but it makes
// two kinds, which keeps the job on the plate-by-plate path.
TEST(StockCaps, NotRotatablePieceEligibleTurnedButNotPlaced) {
    // Eligibility ignores `rotatable`; the greedy packer then cannot lay the piece.
    EXPECT_EQ(error_text(pack_remaining_pieces(false, {plate("S", 2000, 600), plate("T", 10, 10)},
                                               {panel("P", 600, 2000, 1)})),
              "no feasible packing solution found: Seçili stok plakalar kalan panelleri "
              "yerleştiremedi");
}

TEST(StockCaps, PricedPlatesByPricePerPlacedArea) {
    // Both plates take the piece without waste; the cheaper per square metre wins, although it
    // is the larger plate.
    StockSheet dear = plate("dear", 1000, 1000, 9);
    // One panel fits on this plate, so a placed square metre costs 40 / 1 = 40.
    dear.cost = 40.0;
    StockSheet cheap = plate("cheap", 2000, 1000, 9);
    // Both panels fit here, so a placed square metre costs 60 / 2 = 30. Comparing plate prices
    // alone, 40 against 60, would pick the other plate.
    cheap.cost = 60.0;
    auto plan = pack_remaining_pieces(false, {dear, cheap}, {panel("P", 1000, 1000, 2)});
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ(plan->front().source_sheet_id, "cheap");
    // Both panels share one plate, well within the cap of 9, so price and not availability
    // decides.
    EXPECT_EQ(plan->front().repeat_count, 1u);
}

}  // namespace
