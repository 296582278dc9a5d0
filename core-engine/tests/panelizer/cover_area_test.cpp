/*
 * Tests how the options that several sheets give for one area are merged into one list. Most
 * expected values come from running the single-sheet panelizer on the same floor and combining its
 * lists, so the merge is checked here and not the layouts themselves. Both helpers must pass the
 * same cutting and alignment settings, or their results could not be compared.
 */
#include "panelizer/cover_area.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "panelizer/panelize_area.hpp"
#include "panelizer_fixtures.hpp"

namespace korva::panelizer {
namespace {

using test::AreaSpec;
using test::stock_sheet;
using test::target_area;
using test::void_rect;

const TargetArea kFloor = target_area(AreaSpec{.width = 2400,
                                               .height = 1200,
                                               .min_piece_width = 300,
                                               .voids = {void_rect(0, 0, 600, 400)},
                                               .allow_l_shapes = true});

EngineResult<std::vector<AreaOption>> cover(const std::vector<StockSheet>& sheets,
                                            const TargetArea& area = kFloor) {
    return cover_area_with_sheets(sheets, area, CuttingMode::FREE_CUT, std::nullopt,
                                  CourseAlignmentMode::NONE);
}

EngineResult<std::vector<AreaOption>> one(const StockSheet& sheet) {
    return panelize_area(sheet, kFloor, CuttingMode::FREE_CUT, std::nullopt,
                         CourseAlignmentMode::NONE);
}

TEST(CoverAreaWithSheets, OneSheetIsPanelizedUnchanged) {
    const StockSheet sheet = stock_sheet(2500, 1250);
    EXPECT_EQ(cover({sheet}), one(sheet));
    // A trim of 500 on both sides uses up the width of 1000, so this line compares two errors: a
    // failure must come through unchanged too.
    const StockSheet trimmed = stock_sheet(1000, 1250, GrainDirection::NONE, 500, "T");
    EXPECT_EQ(cover({trimmed}), one(trimmed));
}

TEST(CoverAreaWithSheets, IdenticalListsMergeToOne) {
    const StockSheet sheet = stock_sheet(2500, 1250);
    // The sheets differ only in their id, so each option of the second one is a duplicate and is
    // dropped.
    auto merged = cover({sheet, stock_sheet(2500, 1250, GrainDirection::NONE, 0, "S2")});
    ASSERT_TRUE(merged.has_value()) << merged.error().message();
    EXPECT_EQ(merged, one(sheet));
}

TEST(CoverAreaWithSheets, RanksInTurnAndEachOptionOnce) {
    const StockSheet a = stock_sheet(2500, 1250);
    const StockSheet b = stock_sheet(1250, 2500, GrainDirection::VERTICAL, 0, "B");
    auto list_a = one(a);
    auto list_b = one(b);
    ASSERT_TRUE(list_a && list_b);
    std::vector<AreaOption> expected;
    // Takes one option from each sheet per rank, in the order of the sheets. The limit is tested
    // between ranks only, so a rank once begun is finished and the list may end above the limit.
    for (std::size_t rank = 0; rank < std::max(list_a->size(), list_b->size()); ++rank) {
        if (expected.size() > kCoverMergeLimit) break;
        if (rank < list_a->size()) append_unique_option(expected, (*list_a)[rank]);
        if (rank < list_b->size()) append_unique_option(expected, (*list_b)[rank]);
    }
    EXPECT_EQ(cover({a, b}), expected);
}

TEST(CoverAreaWithSheets, ErrorsOnlyWhenNoSheetGivesAnOption) {
    const StockSheet bad_x = stock_sheet(1000, 1250, GrainDirection::NONE, 500, "X");
    const StockSheet bad_y = stock_sheet(1250, 1000, GrainDirection::NONE, 500, "Y");
    const StockSheet good = stock_sheet(2500, 1250);
    EXPECT_EQ(cover({bad_x, good}), one(good));
    auto both_bad = cover({bad_x, bad_y});
    ASSERT_FALSE(both_bad.has_value());
    // When no sheet gives an option, the error of the first sheet is the one returned.
    EXPECT_EQ(both_bad.error(), one(bad_x).error());

    auto none = cover({});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(),
              "no feasible packing solution found: no sheet size could cover area 'A1'");
}

}  // namespace
}  // namespace korva::panelizer
