/*
 * Checks how a run is broken into piece lengths when the last piece may come out shorter than the
 * least allowed. The three tables cover a single split, the list of alternative splits for one
 * sheet length, and the split into full sheet lengths plus an optional remainder. Results are
 * compared whole, so the order of pieces and of candidates counts as well as their sizes.
 */
#include "panelizer/run_lengths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace korva::panelizer {
namespace {

TEST(SplitRunLengths, Cases) {
    struct Case {
        std::string_view name;
        Mm run, greatest, least;
        std::optional<LengthList> expected;
    };
    // Full pieces come first and a short rest borrows from the last of them: 5000 - 2 x 2400
    // leaves 200, so 100 moves over and gives 2300 and 300. With 1000 and 450 the rest of 100
    // would need 200, leaving a 250 piece below 300, so the run is shared as 334, 333, 333. For
    // 700 and 300 even that share, about 233, is too short.
    const Case cases[] = {
        {"short rest borrows from the last full piece", 5000, 2400, 300,
         LengthList{2400, 2300, 300}},
        {"borrowing leaves exactly the least", 1100, 500, 300, LengthList{500, 300, 300}},
        {"rest and two full pieces shared evenly", 1000, 450, 300, LengthList{334, 333, 333}},
        {"run shorter than the least piece", 250, 2400, 300, std::nullopt},
        {"run fits one piece", 2000, 2440, 300, LengthList{2000}},
        {"whole number of pieces", 4800, 2400, 300, LengthList{2400, 2400}},
        {"rest long enough stands alone", 5300, 2400, 300, LengthList{2400, 2400, 500}},
        {"greatest below least", 1000, 200, 300, std::nullopt},
        {"greatest equals least, short rest", 700, 300, 300, std::nullopt},
        // Decided: no division by zero, a zero run or greatest length has no split.
        {"greatest length 0", 500, 0, 0, std::nullopt},
        {"run 0", 0, 2400, 0, std::nullopt},
        {"pieces past the cap", 4'000'000'000u, 2, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_run_lengths(c.run, c.greatest, c.least), c.expected) << c.name;
    }
}

TEST(RunLengthCandidates, Cases) {
    struct Case {
        std::string_view name;
        Mm run, greatest, kerf, least;
        std::vector<LengthList> expected;
    };
    // A share n ways loses n - 1 kerfs before dividing: 2400 gives (2400 - 4) / 2 = 1198, (2400 -
    // 8) / 3 = 797 and (2400 - 12) / 4 = 597. Each share then acts as the greatest length, so 5000
    // - 4 x 1198 = 208 borrows 92 and ends in 1106, 300.
    const Case cases[] = {
        {"long run: plain, balanced end, then the sheet shared 2, 3 and 4 ways",
         5000,
         2400,
         4,
         300,
         {{2400, 2300, 300},
          {2400, 1300, 1300},
          {1198, 1198, 1198, 1106, 300},
          {797, 797, 797, 797, 797, 715, 300},
          {597, 597, 597, 597, 597, 597, 597, 521, 300}}},
        {"run shorter than the sheet",
         2000,
         2440,
         4,
         300,
         {{2000}, {1218, 782}, {810, 810, 380}, {607, 607, 486, 300}}},
        {"least 0 gives nothing", 2000, 2440, 4, 0, {}},
        {"greatest 0 gives nothing", 2000, 0, 4, 300, {}},
        {"run 0 gives nothing", 0, 2440, 4, 300, {}},
        // The kerfs use up the sheet before the 3-way share: only the whole run and the 2-way.
        {"kerfs stop the shares", 1000, 1200, 600, 100, {{1000}, {300, 300, 300, 100}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_length_candidates(c.run, c.greatest, c.kerf, c.least), c.expected) << c.name;
    }
}

TEST(SplitSpanIntoSheetLengths, Cases) {
    struct Case {
        std::string_view name;
        Mm length, sheet_length, least;
        bool on_joists;
        Mm spacing;
        std::optional<SheetLengths> expected;
    };
    // The first part holds the sheet lengths and the second the remainder, absent when nothing is
    // left over. For 5000 the rest is 120, 180 short of 300, so the last sheet drops to 2260. On
    // joists at 600 that 180 is rounded up to 600, which gives 1840 and 720.
    const Case cases[] = {
        {"short rest lengthened", 5000, 2440, 300, false, 0, SheetLengths{{2440, 2260}, 300}},
        {"one full piece shortened", 2600, 2440, 300, false, 0, SheetLengths{{2300}, 300}},
        {"on joists the shortening is a whole spacing", 5000, 2440, 300, true, 600,
         SheetLengths{{2440, 1840}, 720}},
        {"shortened to exactly the least", 700, 400, 350, false, 0, SheetLengths{{350}, 350}},
        {"shortened above the least", 1000, 600, 450, false, 0, SheetLengths{{550}, 450}},
        {"sheet too short to give up the shortfall", 1300, 600, 500, false, 0, std::nullopt},
        {"sheet length below the least", 5000, 200, 300, false, 0, std::nullopt},
        {"length below the least", 200, 2440, 300, false, 0, std::nullopt},
        {"fits one sheet", 2000, 2440, 300, false, 0, SheetLengths{{2000}, std::nullopt}},
        {"whole sheets", 4880, 2440, 300, false, 0, SheetLengths{{2440, 2440}, std::nullopt}},
        {"rest long enough", 5200, 2440, 300, false, 0, SheetLengths{{2440, 2440}, 320}},
        {"rounded shortfall too long for the sheet", 2500, 2440, 300, true, 2400, std::nullopt},
        {"sheet length 0", 100, 0, 0, false, 0, std::nullopt},
        {"joists with spacing 0", 5000, 2440, 300, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_span_into_sheet_lengths(c.length, c.sheet_length, c.least, c.on_joists,
                                                c.spacing),
                  c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace korva::panelizer
