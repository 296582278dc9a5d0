// The score of a template list and the choice of the best list.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/packing_measures.hpp"

using namespace korva;
using namespace korva::packer;

namespace {

// Pins the two numbers by which a template list is scored and the choice between lists. The
// helpers here build a priced sheet and a template that copies its size, cost and id, and
// score_templates turns these into a primary number for plates and waste and a secondary one for
// templates, cuts, scrap and uncut sheets. Lower is better in both, and select_best_scored looks
// at the secondary only when the primaries tie. The tests share no state, and each passes its own
// weights.
StockSheet plate(std::string id, Mm w, Mm h, double cost) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.cost = cost;
    return s;
}

// Copies the values out of the sheet, so a template may name a sheet that is not in the stock list
// of the call; the "some unpriced, by area" case relies on this.
CuttingTemplate on_plate(const StockSheet& s, Mm repeat, double waste_percent = 0.0) {
    CuttingTemplate t;
    t.repeat_count = repeat;
    t.sheet_width = s.width;
    t.sheet_height = s.height;
    t.sheet_cost = s.cost;
    t.source_sheet_id = s.id;
    t.waste_percent = waste_percent;
    return t;
}

TEST(PackingScore, EmptyListScoresZero) {
    const std::vector<StockSheet> stock{plate("S", 2000, 1000, 10.0)};
    EXPECT_EQ(score_templates({}, stock,
                              {.cut_weight = 1.0, .uncut_weight = 1.0, .template_weight = 1.0}),
              (PackingScore{0, 0}));
}

// One plate of the reference kind counts 1000. With all stock priced the reference is the cheapest
// plate, so big gives 25 / 10 x 1000 = 2500; otherwise it is the smallest, and big gives 6e6 / 2e6
// x 1000 = 3000.
TEST(PackingScore, PlateUnits) {
    const StockSheet small = plate("small", 2000, 1000, 10.0);
    const StockSheet big = plate("big", 3000, 2000, 25.0);
    struct Case {
        const char* name;
        std::vector<StockSheet> stock;
        std::vector<CuttingTemplate> templates;
        std::int64_t primary;
    };
    // A cost of 0 means no price, and one such plate switches the whole list to area units.
    StockSheet unpriced = plate("free", 4000, 4000, 0.0);
    // Seven repeats would show at once if offcuts were counted as plates; with no waste the
    // expected primary is 0.
    CuttingTemplate offcut = on_plate(small, 7);
    offcut.is_offcut = true;
    const Case cases[] = {
        {"all priced, cheapest plate twice", {small, big}, {on_plate(small, 2)}, 2000},
        {"all priced, by cost", {small, big}, {on_plate(big, 1)}, 2500},
        {"some unpriced, smallest plate twice: area units", {small, unpriced}, {on_plate(small, 2)}, 2000},
        {"some unpriced, by area", {small, unpriced}, {on_plate(big, 1)}, 3000},
        {"offcut templates add no plate, only their waste share", {small}, {offcut}, 0},
        {"half waste adds a quarter plate unit per the area", {small}, {on_plate(small, 1, 50.0)}, 1250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_templates(c.templates, c.stock, PackingWeights{}).primary, c.primary)
            << c.name;
    }
}

TEST(PackingScore, SecondaryByTheWeights) {
    const StockSheet s = plate("S", 1000, 1000, 10.0);
    // Waste is given per sheet, so the repeat of 2 doubles it: 2 x 0.4 x 1e6 = 0.8e6.
    CuttingTemplate a = on_plate(s, 2, 40.0);
    a.cut_count = 3;
    a.usable_offcut_area_mm2 = 200000;  // 0.4 of the waste area is usable
    CuttingTemplate b = on_plate(s, 1);
    b.is_uncut_full_sheet = true;
    // area 3e6, used 2 x 0.6e6 + 1e6 = 2.2e6, waste 0.8e6, scrap 0.4e6.
    const PackingScore score = score_templates(
        {a, b}, {s}, {.cut_weight = 0.5, .uncut_weight = 2.0, .template_weight = 3.0});
    EXPECT_EQ(score.primary, 3000 + 133);  // 0.8 / 3 x 500 = 133.3
    // 100 x (3 x 2 templates + 0.5 x 6 cuts + 0.4 / 3 x 250 - 2 x 1 uncut)
    EXPECT_EQ(score.secondary, std::llround(100.0 * (6.0 + 3.0 + 100.0 / 3.0 - 2.0)));
}

TEST(PackingScore, CutSumSaturatesInsteadOfWrapping) {
    const StockSheet s = plate("S", 1000, 1000, 10.0);
    CuttingTemplate t = on_plate(s, 1);
    t.cut_count = std::numeric_limits<Mm>::max();
    CuttingTemplate twice = on_plate(s, 2);
    twice.cut_count = 3;
    // A wrapped sum (4294967295 + 6 mod 2^32 = 5) would make this cut-heavy list look cheap.
    EXPECT_EQ(score_templates({t, twice}, {s},
                              {.cut_weight = 1.0, .uncut_weight = 0.0, .template_weight = 0.0})
                  .secondary,
              100 * std::int64_t{4294967295});
    // Here the product of one template overflows by itself: 65536 x 65536 is 2^32, which would
    // wrap to 0 cuts.
    CuttingTemplate many = on_plate(s, 65536);
    many.cut_count = 65536;
    EXPECT_EQ(score_templates({many}, {s},
                              {.cut_weight = 1.0, .uncut_weight = 0.0, .template_weight = 0.0})
                  .secondary,
              100 * std::int64_t{4294967295});
}

TEST(PackingScore, BrokenNumbersScoreWorst) {
    const StockSheet s = plate("S", 1000, 1000, 10.0);
    // A NaN compares false with everything, so it is turned into the largest integer, which loses
    // against any smaller secondary.
    EXPECT_EQ(
        score_templates({on_plate(s, 1)}, {s},
                        {.cut_weight = std::nan(""), .uncut_weight = 0.0, .template_weight = 0.0})
            .secondary,
        std::numeric_limits<std::int64_t>::max());
    // A NaN waste share counts the whole sheet as waste rather than breaking the sum.
    EXPECT_EQ(score_templates({on_plate(s, 1, std::nan(""))}, {s}, PackingWeights{}).primary, 1500);
    // Values outside the 64-bit range are clamped first, because converting them to an integer is
    // undefined in C++.
    EXPECT_EQ(round_score(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(round_score(-1e300), std::numeric_limits<std::int64_t>::min());
    // Halves round away from zero on both sides; rounding half to even would give 2 and -2.
    EXPECT_EQ(round_score(2.5), 3);
    EXPECT_EQ(round_score(-2.5), -3);
}

TEST(PackingScore, SelectBestScored) {
    const StockSheet s = plate("S", 1000, 1000, 10.0);
    auto list = [&](Mm repeat, Mm cuts, std::string id) {
        CuttingTemplate t = on_plate(s, repeat);
        t.cut_count = cuts;
        t.template_id = std::move(id);
        return std::vector<CuttingTemplate>{t};
    };
    // Only cuts carry weight, so the secondary is 100 x cuts. The id of the first template tells
    // which candidate won.
    auto pick = [&](std::vector<std::vector<CuttingTemplate>> candidates) -> std::string {
        auto best =
            select_best_scored(std::move(candidates), {s},
                               {.cut_weight = 1.0, .uncut_weight = 0.0, .template_weight = 0.0});
        return best ? best->front().template_id : "none";
    };
    EXPECT_EQ(pick({}), "none");
    // B wins with 1000 against 2000 although its secondary is 900 against 0.
    EXPECT_EQ(pick({list(2, 0, "A"), list(1, 9, "B")}), "B");  // fewer plates first
    EXPECT_EQ(pick({list(1, 4, "A"), list(1, 3, "B")}), "B");  // then the secondary
    EXPECT_EQ(pick({list(1, 3, "A"), list(1, 3, "B"), list(1, 3, "C")}), "A");  // ties: earlier
}

}  // namespace
