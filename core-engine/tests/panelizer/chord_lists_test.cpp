/*
 * Checks the two filters that split a chord list by a parallel list of flags, and the fold that
 * adds up the area of flagged grid cells over a range of rows. The filters keep the order of the
 * chords, which the vector comparisons rely on. The fold takes the first row, the row past the
 * last and a starting sum.
 */
#include "panelizer/min_partition/chord_lists.hpp"

#include <gtest/gtest.h>

namespace korva::min_partition {
namespace {

TEST(ChordLists, MarkedAndUnmarkedSplitTheList) {
    const std::vector<Chord> chords{{1, 0, 2}, {2, 1, 3}, {3, 0, 1}};
    const std::vector<bool> flags{true, false, true};
    EXPECT_EQ(collect_marked_chords(chords, flags), (std::vector<Chord>{{1, 0, 2}, {3, 0, 1}}));
    EXPECT_EQ(collect_unmarked_chords(chords, flags), (std::vector<Chord>{{2, 1, 3}}));
}

TEST(ChordLists, ChordWithoutFlagIsKeptByNeither) {
    const std::vector<Chord> chords{{1, 0, 2}, {2, 1, 3}};
    const std::vector<bool> flags{false};
    EXPECT_TRUE(collect_marked_chords(chords, flags).empty());
    EXPECT_EQ(collect_unmarked_chords(chords, flags), (std::vector<Chord>{{1, 0, 2}}));
}

// Columns 0..100..300, rows 0..50..150; cell areas 5000, 10000 / 10000, 20000.
PartitionGrid small_grid() {
    return PartitionGrid{{0, 100, 300}, {0, 50, 150}, {{1, 0}, {1, 1}}};
}

TEST(FoldMarkedCellArea, SumsFlaggedCellsOfTheRows) {
    const PartitionGrid grid = small_grid();
    EXPECT_EQ(fold_marked_cell_area(grid, 0, 2, 0), 5000u + 10000u + 20000u);
    // Row 1 alone gives 100 x 100 + 200 x 100 = 30000, added to the 7 passed in.
    EXPECT_EQ(fold_marked_cell_area(grid, 1, 2, 7), 7u + 30000u);
    EXPECT_EQ(fold_marked_cell_area(grid, 0, 1, 0), 5000u);
    EXPECT_EQ(fold_marked_cell_area(grid, 1, 1, 3), 3u);
}

TEST(FoldMarkedCellArea, OutsideTheGridCountsNothing) {
    PartitionGrid grid = small_grid();
    // The row end 9 is cut to the two rows there are: 5000 + 10000 + 20000 = 35000.
    EXPECT_EQ(fold_marked_cell_area(grid, 0, 9, 0), 35000u);
    grid.cells[0].push_back(1);  // a flag beyond the last column edge
    EXPECT_EQ(fold_marked_cell_area(grid, 0, 1, 0), 5000u);
    EXPECT_EQ(fold_marked_cell_area(PartitionGrid{}, 0, 3, 11), 11u);
}

}  // namespace
}  // namespace korva::min_partition
