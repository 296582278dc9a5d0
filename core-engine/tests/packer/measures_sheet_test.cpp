// Remaining caps, the better of two sheet layouts and repeat counts.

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

// Pins the bookkeeping around a packed sheet: which of two layouts is better, how often the chosen
// one is repeated, and how many plates are left afterwards. apply_sheet_repeats lowers the wanted
// list in place, while the caps are kept apart from the stock and matched to it by index. So
// remaining_caps_of comes first, and later calls need the same stock list in the same order.
// Nothing is packed here, so the panel and sheet sizes do not affect the results.
PanelSpec panel(std::string id, Mm quantity) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = 100;
    p.height = 100;
    p.quantity = quantity;
    return p;
}

// An absent cap means unlimited, while a cap of 0 means that no plate may be taken.
StockSheet sheet(std::string id, std::optional<Mm> cap) {
    StockSheet s;
    s.id = std::move(id);
    s.width = 2000;
    s.height = 1000;
    s.max_quantity = cap;
    return s;
}

// Sets just the two values that are compared, and uses the sheet id as a marker to tell which
// argument came back.
PackedSheet layout(Mm2 used_area, Mm cut_count, std::string marker) {
    PackedSheet p;
    p.used_area = used_area;
    p.cutting_template.cut_count = cut_count;
    p.cutting_template.source_sheet_id = std::move(marker);
    return p;
}

std::string marker(const std::optional<PackedSheet>& p) {
    return p ? p->cutting_template.source_sheet_id.value_or("?") : "none";
}

// The larger used area decides, then the lower cut count, and a full tie keeps the first argument,
// so the result does not change between runs.
TEST(PackingMeasures, BetterPackedSheet) {
    struct Case {
        const char* name;
        std::optional<PackedSheet> a, b;
        const char* expected;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, "none"},
        {"first absent", std::nullopt, layout(10, 1, "b"), "b"},
        {"second absent keeps an empty first", layout(0, 0, "a"), std::nullopt, "a"},
        {"equal area and cuts keep the first", layout(10, 3, "a"), layout(10, 3, "b"), "a"},
        {"larger area wins", layout(10, 1, "a"), layout(11, 9, "b"), "b"},
        {"equal area, fewer cuts wins", layout(10, 3, "a"), layout(10, 2, "b"), "b"},
        {"equal area, more cuts loses", layout(10, 2, "a"), layout(10, 3, "b"), "a"},
        {"smaller area loses despite fewer cuts", layout(11, 9, "a"), layout(10, 0, "b"), "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marker(better_packed_sheet(c.a, c.b)), c.expected) << c.name;
    }
}

// The repeat is the smallest wanted / count over the panels on the sheet, cut to the limit but at
// least 1. In the first case A allows 3 / 1 = 3 and B 9 / 1 = 9, so 3 sheets are taken, A drops
// out of the list and B keeps 9 - 3 = 6.
TEST(PackingMeasures, ApplySheetRepeats) {
    struct Case {
        const char* name;
        PanelCounts counts;
        Mm limit;
        Mm expected_repeat;
        std::vector<std::pair<std::string, Mm>> expected_left;
    };
    const Case cases[] = {
        {"fewest sheets of the panels decides", {{"A", 1}, {"B", 1}}, 4, 3, {{"B", 6}}},
        {"limit caps the repeat", {{"A", 1}, {"B", 1}}, 2, 2, {{"A", 1}, {"B", 7}}},
        {"limit 0 still takes one sheet", {{"A", 1}, {"B", 1}}, 0, 1, {{"A", 2}, {"B", 8}}},
        {"unknown ids: one sheet", {{"X", 2}}, 5, 1, {{"A", 3}, {"B", 9}}},
        {"more copies on a sheet than wanted: one sheet, floored at 0",
         {{"A", 5}},
         9,
         1,
         {{"B", 9}}},
        {"zero counts are passed over", {{"A", 0}, {"B", 3}}, 9, 3, {{"A", 3}}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since the call lowers quantities and erases the panels that
        // reach 0.
        std::vector<PanelSpec> wanted{panel("A", 3), panel("B", 9)};
        EXPECT_EQ(apply_sheet_repeats(wanted, c.counts, c.limit), c.expected_repeat) << c.name;
        std::vector<std::pair<std::string, Mm>> left;
        for (const PanelSpec& p : wanted) left.emplace_back(p.id, p.quantity);
        EXPECT_EQ(left, c.expected_left) << c.name;
    }
}

TEST(PackingMeasures, ApplySheetRepeatsTakesFromTheFirstPieceOfAnId) {
    // The first entry allows 4 / 2 = 2 sheets and is used up by them; the second entry with the
    // same id keeps its 1.
    std::vector<PanelSpec> wanted{panel("A", 4), panel("A", 1)};
    EXPECT_EQ(apply_sheet_repeats(wanted, {{"A", 2}}, 10), 2u);
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(wanted[0].quantity, 1u);
}

TEST(PackingMeasures, RemainingCaps) {
    const std::vector<StockSheet> stock{sheet("S0", 0), sheet("S1", 3), sheet("S2", std::nullopt)};
    RemainingCaps caps = remaining_caps_of(stock);
    // kMaxMm stands for "no cap" in the caps.
    EXPECT_EQ(caps, (RemainingCaps{0, 3, kMaxMm}));

    // S0 has nothing left and drops out, so positions shift: S1 is index 1 in the stock but 0
    // here. use_plates therefore gets the index in the full list.
    const std::vector<StockSheet> usable = stock_with_remaining_caps(stock, caps);
    ASSERT_EQ(usable.size(), 2u);
    EXPECT_EQ(usable[0].id, "S1");
    EXPECT_EQ(usable[0].max_quantity, std::optional<Mm>(3));
    EXPECT_EQ(usable[1].id, "S2");
    // The unlimited marker turns back into an absent cap and does not leak out as a number.
    EXPECT_EQ(usable[1].max_quantity, std::nullopt);

    use_plates(caps, stock, 1, 2);
    // Taking 5 from an unlimited plate leaves the marker as it is; subtracting would turn it into
    // a real cap.
    use_plates(caps, stock, 2, 5);
    EXPECT_EQ(caps, (RemainingCaps{0, 1, kMaxMm}));
    use_plates(caps, stock, 1, 4);  // more than left: floored at 0
    EXPECT_EQ(caps, (RemainingCaps{0, 0, kMaxMm}));
    ASSERT_EQ(stock_with_remaining_caps(stock, caps).size(), 1u);
}

}  // namespace
