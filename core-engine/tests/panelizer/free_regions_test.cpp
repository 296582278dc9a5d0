/*
 * Tests the split of an area around its voids into free rectangles, and the checks whether a
 * straight edge lies on the area's border or on void sides for its whole length. The origin is the
 * top left corner and y grows downwards. Horizontal strips are listed by y and then x, vertical
 * ones by x and then y; the vectors are compared whole, so this order is fixed here too.
 */
#include "panelizer/free_regions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::panelizer {
namespace {

TargetArea area_with(Mm width, Mm height, std::vector<VoidRect> voids) {
    TargetArea a;
    a.id = "A";
    a.quantity = 1;
    a.width = width;
    a.height = height;
    a.voids = std::move(voids);
    return a;
}

VoidRect void_at(Mm x, Mm y, Mm w, Mm h) {
    return VoidRect{"v", x, y, w, h};
}

TEST(FreeRegionStrips, Cases) {
    struct Case {
        std::string name;
        TargetArea area;
        std::uint8_t orientation;
        std::vector<Rect> expected;
    };
    // The void spans x 1000 to 2000 and y 0 to 1000. Horizontal strips leave a 1000 wide piece on
    // each side and one strip of the full 3000 below; vertical strips keep the side columns at
    // full height and put only the part under the void between them.
    const TargetArea notch_top = area_with(3000, 2000, {void_at(1000, 0, 1000, 1000)});
    // In the case past the border the void starts at x 600 and is held at the width 1000, so it
    // takes 400, leaving 600 beside it and the full width from y 500 down.
    const Case cases[] = {
        {"void at the top, horizontal",
         notch_top,
         0,
         {{0, 0, 1000, 1000}, {2000, 0, 1000, 1000}, {0, 1000, 3000, 1000}}},
        {"void at the top, vertical",
         notch_top,
         1,
         {{0, 0, 1000, 2000}, {1000, 1000, 1000, 1000}, {2000, 0, 1000, 2000}}},
        {"any other orientation is vertical",
         notch_top,
         7,
         {{0, 0, 1000, 2000}, {1000, 1000, 1000, 1000}, {2000, 0, 1000, 2000}}},
        {"no voids, horizontal", area_with(2400, 1200, {}), 0, {{0, 0, 2400, 1200}}},
        {"no voids, vertical", area_with(2400, 1200, {}), 1, {{0, 0, 2400, 1200}}},
        // A window in the middle: the strips beside it keep the window's height.
        {"hole, horizontal",
         area_with(3000, 2500, {void_at(1000, 800, 1000, 1000)}),
         0,
         {{0, 0, 3000, 800}, {0, 800, 1000, 1000}, {2000, 800, 1000, 1000}, {0, 1800, 3000, 700}}},
        {"hole, vertical",
         area_with(3000, 2500, {void_at(1000, 800, 1000, 1000)}),
         1,
         {{0, 0, 1000, 2500},
          {1000, 0, 1000, 800},
          {1000, 1800, 1000, 700},
          {2000, 0, 1000, 2500}}},
        // Two voids one above the other in the same columns: the strip between them is one row.
        {"stacked voids",
         area_with(3000, 2000, {void_at(1000, 0, 500, 800), void_at(1000, 1200, 500, 800)}),
         0,
         {{0, 0, 1000, 800},
          {1500, 0, 1500, 800},
          {0, 800, 3000, 400},
          {0, 1200, 1000, 800},
          {1500, 1200, 1500, 800}}},
        {"zero width", area_with(0, 1000, {}), 0, {}},
        {"zero height", area_with(1000, 0, {}), 1, {}},
        {"void covers everything", area_with(1000, 1000, {void_at(0, 0, 1000, 1000)}), 0, {}},
        // A void reaching past the border is held at it: nothing outside the area appears.
        {"void past the border",
         area_with(1000, 1000, {void_at(600, 0, 4000000000u, 500)}),
         0,
         {{0, 0, 600, 500}, {0, 500, 1000, 500}}},
        {"zero-sized void changes nothing",
         area_with(1000, 1000, {void_at(300, 300, 0, 0)}),
         0,
         {{0, 0, 1000, 1000}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(free_region_strips(c.area, c.orientation), c.expected) << c.name;
    }
}

// The line is an x for a vertical edge and a y for a horizontal one; from and to run along the
// other axis. The edge must be covered without a break, so 0 to 1000 fails against a void that
// ends at 900. An empty range passes even with no void on its line.
TEST(EdgeSupport, Cases) {
    struct Case {
        std::string name;
        TargetArea area;
        bool vertical;
        Mm line, from, to;
        bool expected;
    };
    const TargetArea left_side = area_with(3000, 2000, {void_at(1500, 0, 500, 1000)});
    const TargetArea right_side = area_with(3000, 2000, {void_at(1000, 0, 500, 1000)});
    const TargetArea short_void = area_with(3000, 2000, {void_at(1500, 0, 500, 900)});
    // The first void has its left side at x 1500 and the second its right side at 1200 + 300 =
    // 1500. Voids on opposite sides of the line thus join to cover 0 to 1000.
    const TargetArea end_to_end =
        area_with(3000, 2000, {void_at(1500, 0, 500, 500), void_at(1200, 500, 300, 500)});
    // Only y 400 to 500 is open between these voids, which is enough to fail the whole edge.
    const TargetArea gap =
        area_with(3000, 2000, {void_at(1500, 0, 500, 400), void_at(1500, 500, 500, 500)});
    const Case cases[] = {
        {"void left side on the line", left_side, true, 1500, 0, 1000, true},
        {"void right side on the line", right_side, true, 1500, 0, 1000, true},
        {"void covers only part", short_void, true, 1500, 0, 1000, false},
        {"two voids end to end", end_to_end, true, 1500, 0, 1000, true},
        {"two voids with a gap", gap, true, 1500, 0, 1000, false},
        {"left border", short_void, true, 0, 0, 2000, true},
        {"right border", short_void, true, 3000, 0, 2000, true},
        {"empty range", short_void, true, 700, 900, 900, true},
        {"no void on the line", short_void, true, 700, 0, 900, false},
        {"range clipped to the void", short_void, true, 1500, 100, 800, true},
        {"void bottom side on the line", left_side, false, 1000, 1500, 2000, true},
        {"void top side on the line", area_with(3000, 2000, {void_at(1000, 1200, 500, 800)}), false,
         1200, 1000, 1500, true},
        {"horizontal side wider than the void", left_side, false, 1000, 1400, 2000, false},
        {"top border", left_side, false, 0, 0, 3000, true},
        {"bottom border", left_side, false, 2000, 0, 3000, true},
    };
    for (const Case& c : cases) {
        const bool got = c.vertical ? vertical_edge_supported(c.area, c.line, c.from, c.to)
                                    : horizontal_edge_supported(c.area, c.line, c.from, c.to);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korva::panelizer
