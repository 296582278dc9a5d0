/*
 * Checks the splitting of an area with voids into few rectangles, from the single steps up to the
 * full result. The path runs from the area to a grid of free and blocked cells, from there to
 * reflex vertices and the chords between them, then to the largest set of chords that do not meet,
 * and last to a search that places the remaining cuts in several modes. Fixed cases compare exact
 * partitions, while the hole and the random areas are judged by a coverage check that works for
 * any correct partition.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "panelizer/min_partition/partition.hpp"
#include "panelizer/min_partition/region_grid.hpp"

namespace korva::min_partition {
namespace {

// Only the size, the minimum piece width and the voids vary between the tests; joists and the
// remaining fields keep their defaults.
TargetArea area_with(Mm width, Mm height, Mm min_piece_width, std::vector<VoidRect> voids) {
    TargetArea a;
    a.id = "A";
    a.quantity = 1;
    a.width = width;
    a.height = height;
    a.min_piece_width = min_piece_width;
    a.voids = std::move(voids);
    return a;
}

VoidRect void_at(Mm x, Mm y, Mm w, Mm h) {
    return VoidRect{"v", x, y, w, h};
}

// Every free cell of the grid lies in exactly one rectangle, every blocked cell in none, and the
// rectangles stay inside the area.
::testing::AssertionResult covers_free_region_once(const TargetArea& area, const Partition& p) {
    const PartitionGrid grid = build_region_grid(area);
    for (const Rect& r : p) {
        // This test comes first because the count below only looks at cells inside the area and
        // would not notice a rectangle that sticks out or has no extent.
        if (r.width == 0 || r.height == 0 || r.right() > area.width || r.top() > area.height) {
            return ::testing::AssertionFailure() << "rectangle outside the area";
        }
    }
    for (std::size_t i = 0; i + 1 < grid.ys.size(); ++i) {
        for (std::size_t j = 0; j + 1 < grid.xs.size(); ++j) {
            int count = 0;
            for (const Rect& r : p) {
                // A cell counts only when a rectangle holds it whole. A cut running through the
                // middle of a free cell leaves that cell at 0, so it is reported as uncovered.
                if (r.x <= grid.xs[j] && grid.xs[j + 1] <= r.right() && r.y <= grid.ys[i] &&
                    grid.ys[i + 1] <= r.top()) {
                    ++count;
                }
            }
            if (count != (cell_is_free(grid, i, j) ? 1 : 0)) {
                return ::testing::AssertionFailure()
                       << "cell (" << grid.xs[j] << "," << grid.ys[i] << ") covered " << count;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PartitionRectangles, Cases) {
    struct Case {
        std::string name;
        TargetArea area;
        std::vector<Mm> references;
        std::vector<Partition> expected;
    };
    // Each row lists all partitions in the order they are returned, and modes that agree add only
    // one entry. In the corner case the cut down from (600, 300) gives 600 x 800 beside 400 x 500,
    // and the cut to the left gives 600 x 300 above 1000 x 500. A kept chord settles two vertices
    // with one cut, as between (1000, 500) and (2000, 500). An area without extent gives no
    // partition, while a fully covered one gives a single partition without rectangles.
    const Case cases[] = {
        {"no voids", area_with(2400, 1200, 300, {}), {2440, 1220}, {{{0, 0, 2400, 1200}}}},
        // One reflex vertex at (600, 300): left is 600 long, down 500.
        {"corner void: best score cuts down, horizontal preference cuts left",
         area_with(1000, 800, 200, {void_at(600, 0, 400, 300)}),
         {},
         {{{0, 0, 600, 800}, {600, 300, 400, 500}}, {{0, 0, 600, 300}, {0, 300, 1000, 500}}}},
        {"notch at the top: modes 2 and 1 differ",
         area_with(3000, 2000, 300, {void_at(1000, 0, 1000, 800)}),
         {2440, 1220},
         {{{0, 0, 1000, 800}, {2000, 0, 1000, 800}, {0, 800, 3000, 1200}},
          {{0, 0, 1000, 2000}, {2000, 0, 1000, 2000}, {1000, 800, 1000, 1200}}}},
        {"one horizontal chord kept",
         area_with(3000, 2000, 300, {void_at(0, 0, 1000, 500), void_at(2000, 0, 1000, 500)}),
         {},
         {{{1000, 0, 1000, 500}, {0, 500, 3000, 1500}}}},
        {"two vertical chords kept",
         area_with(3000, 2000, 300, {void_at(1000, 0, 500, 800), void_at(1000, 1200, 500, 800)}),
         {},
         {{{0, 0, 1000, 2000}, {1500, 0, 1500, 2000}, {1000, 800, 500, 400}}}},
        // A 600-long cut loses to the 1700-long one: only the latter reaches the minimum width.
        {"short cut loses to a long one",
         area_with(1000, 2000, 700, {void_at(600, 0, 400, 300)}),
         {},
         {{{0, 0, 600, 2000}, {600, 300, 400, 1700}}, {{0, 0, 600, 300}, {0, 300, 1000, 1700}}}},
        {"zero width", area_with(0, 1000, 100, {}), {}, {}},
        {"zero height", area_with(1000, 0, 100, {}), {}, {}},
        {"void covers the area", area_with(1000, 1000, 100, {void_at(0, 0, 1000, 1000)}), {}, {{}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partition_rectangles(c.area, c.references), c.expected) << c.name;
    }
}

TEST(PartitionRectangles, HoleInTheMiddle) {
    // A window: four reflex vertices, no chords between them through free cells.
    const TargetArea area = area_with(3000, 2500, 300, {void_at(1000, 800, 1000, 1000)});
    const auto partitions = partition_rectangles(area, std::vector<Mm>{2440, 1220});
    // Without this check an empty result would skip the loop and the test would pass without
    // looking at anything.
    ASSERT_FALSE(partitions.empty());
    for (const Partition& p : partitions) {
        EXPECT_TRUE(covers_free_region_once(area, p));
        // None of the four corners can share a cut with another, so each gets its own, and four
        // rectangles remain around the window.
        EXPECT_EQ(p.size(), 4u);
    }
}

TEST(ReflexVertices, CornerTouchIsNone) {
    // Two voids meeting at (1000, 1000) corner to corner: two free cells diagonal there.
    const TargetArea area =
        area_with(2000, 2000, 100, {void_at(0, 0, 1000, 1000), void_at(1000, 1000, 1000, 1000)});
    const PartitionGrid grid = build_region_grid(area);
    // A reflex vertex needs three free cells around it. Here there are two, each a square corner
    // of its own region, so nothing has to be cut and the two free squares are the whole result.
    EXPECT_TRUE(collect_reflex_vertices(grid).empty());
    EXPECT_EQ(partition_rectangles(area, {}),
              (std::vector<Partition>{{{1000, 0, 1000, 1000}, {0, 1000, 1000, 1000}}}));
}

TEST(Chords, OnlyBetweenNeighboursThroughFreeCells) {
    // Reflex vertices at (1000, 1000) and (2000, 1000) with the void (1000, 500, 1000, 500)
    // between them above the line: the segment runs along the void's edge and is no chord.
    const TargetArea along = area_with(
        3000, 2000, 100,
        {void_at(0, 0, 1000, 500), void_at(1000, 500, 1000, 500), void_at(2000, 0, 1000, 500)});
    const PartitionGrid g1 = build_region_grid(along);
    EXPECT_TRUE(collect_horizontal_chords(g1, collect_reflex_vertices(g1)).empty());

    const TargetArea open =
        area_with(3000, 2000, 100, {void_at(0, 0, 1000, 500), void_at(2000, 0, 1000, 500)});
    const PartitionGrid g2 = build_region_grid(open);
    const auto reflex = collect_reflex_vertices(g2);
    // Points hold grid indices, x before y. The lines are x = 0, 1000, 2000, 3000 and y = 0, 500,
    // 2000, so {1, 1} is (1000, 500) and {2, 1} is (2000, 500).
    EXPECT_EQ(reflex, (std::vector<GridPoint>{{1, 1}, {2, 1}}));
    EXPECT_EQ(collect_horizontal_chords(g2, reflex), (std::vector<Chord>{{1, 1, 2}}));
    EXPECT_TRUE(collect_vertical_chords(g2, reflex).empty());
}

TEST(LargestCrossingFreeChords, KeepsTheLargerSide) {
    // A plus sign of chords: one horizontal crosses two verticals; the two verticals are kept.
    const std::vector<Chord> horizontal{{2, 0, 4}};
    const std::vector<Chord> vertical{{1, 1, 3}, {3, 1, 3}};
    const KeptChords kept = largest_crossing_free_chords(horizontal, vertical);
    EXPECT_TRUE(kept.horizontal.empty());
    EXPECT_EQ(kept.vertical, vertical);

    // Chords sharing only an end vertex conflict too.
    const KeptChords touching =
        largest_crossing_free_chords(std::vector<Chord>{{1, 0, 2}}, std::vector<Chord>{{2, 1, 3}});
    // The chords meet at (2, 1), where one ends and the other starts. Either may be kept, so only
    // the total is checked.
    EXPECT_EQ(touching.horizontal.size() + touching.vertical.size(), 1u);

    // No conflicts: everything is kept.
    const KeptChords apart =
        largest_crossing_free_chords(std::vector<Chord>{{1, 0, 1}}, std::vector<Chord>{{5, 3, 4}});
    EXPECT_EQ(apart.horizontal.size(), 1u);
    EXPECT_EQ(apart.vertical.size(), 1u);
}

TEST(LargestCrossingFreeChords, LongAugmentingPath) {
    // Horizontal chord i crosses verticals i and i + 1; the last horizontal crosses vertical 0
    // only, so its augmenting path runs through every earlier pair.
    constexpr std::uint64_t n = 3000;
    std::vector<Chord> horizontal, vertical;
    for (std::uint64_t i = 0; i < n; ++i)
        horizontal.push_back({2 * i + 11, 2 * i + 10, 2 * i + 12});
    horizontal.push_back({9, 10, 10});
    for (std::uint64_t k = 0; k <= n; ++k) vertical.push_back({2 * k + 10, 2 * k + 9, 2 * k + 11});
    const KeptChords kept = largest_crossing_free_chords(horizontal, vertical);
    // n + 1 pairs matched out of 2n + 2 chords.
    EXPECT_EQ(kept.horizontal.size() + kept.vertical.size(), n + 1);
}

TEST(Search, EveryModeAloneCoversTheRegion) {
    const TargetArea area = area_with(3000, 2000, 300, {void_at(1000, 0, 1000, 800)});
    const PartitionGrid grid = build_region_grid(area);
    const auto reflex = collect_reflex_vertices(grid);
    const std::vector<Mm> references{2440, 1220};
    // The two empty lists are the kept chords. Without them each mode has to settle every reflex
    // vertex by its own cuts.
    const SearchInput input{grid, reflex, {}, {}, area.min_piece_width, references};
    for (SearchMode mode : kSearchOrder) {
        const auto p = search(input, mode);
        ASSERT_TRUE(p.has_value());
        EXPECT_TRUE(covers_free_region_once(area, *p));
    }
    // The references change nothing for this area, so these two modes agree. That is why the same
    // area yields two partitions in the case table above.
    EXPECT_EQ(search(input, SearchMode::BEST_SCORE_WITH_REFERENCE),
              search(input, SearchMode::BEST_SCORE));
}

TEST(PartitionRectangles, RandomVoidsCoverTheRegionOnce) {
    // The seed is fixed, so a failing round can be run again.
    std::mt19937 engine(20261215);
    auto random = [&engine] { return static_cast<Mm>(engine()); };
    for (int round = 0; round < 300; ++round) {
        // Widths run from 500 to 4499 and heights from 500 to 3499, so no area is empty, and the
        // products with single digits below stay far within 32 bits.
        const Mm width = 500 + random() % 4000;
        const Mm height = 500 + random() % 3000;
        std::vector<VoidRect> voids;
        const int count = static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            // Coarse positions so that void sides often line up and voids overlap.
            const Mm x = (random() % 10) * width / 10;
            const Mm y = (random() % 10) * height / 10;
            // A void starts at up to 9 tenths of a side and is up to 4 tenths long, so it can
            // reach past the area, to 13 tenths. Such voids are wanted here, and the part outside
            // must not disturb the grid.
            voids.push_back(
                void_at(x, y, (1 + random() % 4) * width / 10, (1 + random() % 4) * height / 10));
        }
        const TargetArea area = area_with(width, height, 100 + random() % 400, voids);
        const auto partitions = partition_rectangles(area, std::vector<Mm>{2440, 1220});
        EXPECT_LE(partitions.size(), 4u);
        for (std::size_t i = 0; i < partitions.size(); ++i) {
            EXPECT_TRUE(covers_free_region_once(area, partitions[i])) << "round " << round;
            // Each partition is compared with all earlier ones, because results that several modes
            // share must be returned once.
            for (std::size_t k = 0; k < i; ++k) EXPECT_NE(partitions[i], partitions[k]);
        }
    }
}

}  // namespace
}  // namespace korva::min_partition
