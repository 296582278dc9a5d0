/*
 * Checks how an area with voids is cut into solid rectangles, how one such rectangle becomes an
 * area of its own, and how the division trees of several rectangles are picked and then paired
 * with their positions. The expected values fix the order of results as well as their content, so
 * a change of tie-breaking or scan order shows up here. Each test builds its own input, and the
 * tests can run in any order.
 */
#include "panelizer/subregions.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "panelizer_fixtures.hpp"

namespace korva::panelizer {
namespace {

using Node = SubdivisionNode;
using test::AreaSpec;
using test::stock_sheet;
using test::target_area;
using test::void_rect;

TEST(GreedySolidRectangles, WideAndTallAroundAVoid) {
    const TargetArea area = target_area(
        AreaSpec{.width = 3000, .height = 2000, .voids = {void_rect(1000, 500, 800, 1000)}});
    // With 0 the rectangle grows in width first and the next corner is the topmost free one, then
    // the leftmost. From (0,0) it spans 3000 and stops at the void's top edge, y=500. The
    // remaining strips left of, right of and below the void follow, and the four areas add up to
    // 5.2 million, the 6 million of the sheet less the void's 0.8 million.
    EXPECT_EQ(greedy_solid_rectangles(area, 0), (CandidateLayout{{0, 0, 3000, 500},
                                                                 {0, 500, 1000, 1500},
                                                                 {1800, 500, 1200, 1500},
                                                                 {1000, 1500, 800, 500}}));
    // With 1 height is grown first and corners are taken by x, then y. At (1000,0) the void limits
    // the height to 500, and the rectangle then widens to 2000. The strip at x=1000 below the void
    // therefore comes before the one at x=1800.
    EXPECT_EQ(greedy_solid_rectangles(area, 1), (CandidateLayout{{0, 0, 1000, 2000},
                                                                 {1000, 0, 2000, 500},
                                                                 {1000, 1500, 2000, 500},
                                                                 {1800, 500, 1200, 1000}}));
}

TEST(GreedySolidRectangles, WholeAreaWithoutVoidsAndNothingWithoutSize) {
    const TargetArea plain = target_area(AreaSpec{.width = 1200, .height = 800});
    EXPECT_EQ(greedy_solid_rectangles(plain, 0), (CandidateLayout{{0, 0, 1200, 800}}));
    EXPECT_EQ(greedy_solid_rectangles(plain, 1), (CandidateLayout{{0, 0, 1200, 800}}));
    // A zero side gives an empty layout, not a rectangle without area.
    EXPECT_TRUE(
        greedy_solid_rectangles(target_area(AreaSpec{.width = 0, .height = 800}), 0).empty());
}

TEST(SubregionArea, IdJoistsAndCopiedFields) {
    TargetArea area = target_area(AreaSpec{.width = 3000,
                                           .height = 2000,
                                           .min_piece_width = 150,
                                           .quantity = 3,
                                           .joist_spacing = 600,
                                           .lay_direction = LayDirection::VERTICAL,
                                           .voids = {void_rect(1000, 500, 800, 1000)},
                                           .allow_l_shapes = true});
    // The id joins the parent's id and the corner. The spacing of 600 survives because x=1200 is a
    // multiple of it, so joists counted from the new left edge still fall on the parent's. Voids
    // and L-shapes are set on the parent to show that they are not carried over.
    const TargetArea on_grid = subregion_area(area, {1200, 500, 1800, 1500});
    EXPECT_EQ(on_grid.id, "A1-sub-1200-500");
    EXPECT_EQ(on_grid.name, area.name);
    EXPECT_EQ(on_grid.quantity, 3u);
    EXPECT_EQ(on_grid.width, 1800u);
    EXPECT_EQ(on_grid.height, 1500u);
    EXPECT_EQ(on_grid.min_piece_width, 150u);
    EXPECT_TRUE(on_grid.voids.empty());
    EXPECT_FALSE(on_grid.allow_l_shapes);
    EXPECT_EQ(on_grid.lay_direction, LayDirection::VERTICAL);
    EXPECT_EQ(on_grid.joist_spacing, 600u);

    // 1000 leaves 400 over when divided by 600, so the joists would be shifted and the spacing is
    // dropped.
    EXPECT_EQ(subregion_area(area, {1000, 0, 800, 500}).joist_spacing, std::nullopt);
    // Horizontal joists count the sub-region's y.
    area.joist_axis = CutAxis::HORIZONTAL;
    // y=1200 is on the grid although x=1000 is not; the next case swaps this, with x on the grid
    // and y=500 off it.
    EXPECT_EQ(subregion_area(area, {1000, 1200, 800, 500}).joist_spacing, 600u);
    EXPECT_EQ(subregion_area(area, {1200, 500, 800, 500}).joist_spacing, std::nullopt);
    // A spacing of 0 counts as no joists, even at the origin.
    area.joist_spacing = 0;
    EXPECT_EQ(subregion_area(area, {0, 0, 800, 500}).joist_spacing, std::nullopt);
}

TEST(CheckSubregion, TooSmallBeforeDividing) {
    const TargetArea area =
        target_area(AreaSpec{.width = 3000, .height = 2000, .min_piece_width = 100});
    // The width of 50 is below the minimum of 100 while the height is ample, so one short side is
    // enough to refuse the sub-region.
    auto trees = check_subregion(stock_sheet(2440, 1220), area, {0, 0, 50, 1000});
    ASSERT_FALSE(trees.has_value());
    EXPECT_EQ(trees.error().message(),
              "no feasible packing solution found: solid sub-region 50x1000 mm is smaller than "
              "min_piece_width=100 mm");
}

TEST(SubregionAlternatives, SimplestAndOwnOrderInTurn) {
    const Node two_rows = Node::column({Node::leaf(1000, 500), Node::leaf(1000, 500)});
    const Node one = Node::leaf(1000, 1000);
    const Node three =
        Node::row({Node::leaf(300, 1000), Node::leaf(300, 1000), Node::leaf(400, 1000)});
    // Sorted: one, two_rows, three; taken as sorted[0], own[0], sorted[1], own[1], ...
    EXPECT_EQ(subregion_alternatives({three, two_rows, one}),
              (std::vector<Node>{one, three, two_rows}));
    // A tree the division gives twice is kept once.
    EXPECT_EQ(subregion_alternatives({one, one}), (std::vector<Node>{one}));
}

TEST(SubregionAlternatives, StopsOnceMoreThanSevenAreKept) {
    std::vector<Node> trees;
    // Twelve single leaves of falling width: the sorted list runs the other way, so every step
    // adds two new trees until the list holds more than seven.
    for (Mm i = 0; i < 12; ++i) trees.push_back(Node::leaf(2000 - 10 * i, 1000));
    // Two trees per step give 2, 4, 6 and 8, and 8 is the first count above seven.
    EXPECT_EQ(subregion_alternatives(trees).size(), 8u);
    // With an odd step the last step ends at nine.
    std::vector<Node> odd{Node::leaf(500, 1000)};
    for (Mm i = 0; i < 11; ++i) odd.push_back(Node::leaf(2000 - 10 * i, 1000));
    EXPECT_EQ(subregion_alternatives(odd).size(), 9u);
}

TEST(CombineAlternatives, ShorterListsRepeatTheirLast) {
    const CandidateLayout layout{{0, 0, 500, 1000}, {500, 0, 500, 1000}};
    std::vector<Node> first{Node::leaf(500, 1000), Node::leaf(501, 1000), Node::leaf(502, 1000)};
    std::vector<Node> second;
    for (Mm i = 0; i < 9; ++i) second.push_back(Node::leaf(600 + i, 1000));
    // Combination k takes entry k of each list, or the last entry where the list is shorter. With
    // 3 and 9 trees there would be nine combinations, but the result is capped at eight, so
    // second[8] goes unused.
    const auto combinations = combine_alternatives(layout, {first, second});
    ASSERT_EQ(combinations.size(), 8u);
    std::vector<Node> first_used;
    for (const auto& c : combinations) {
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].x, 0u);
        EXPECT_EQ(c[1].x, 500u);
        first_used.push_back(c[0].node);
    }
    EXPECT_EQ(first_used, (std::vector<Node>{first[0], first[1], first[2], first[2], first[2],
                                             first[2], first[2], first[2]}));
    EXPECT_EQ(combinations[7][1].node, second[7]);

    // No rectangles still give one combination, an empty one, rather than an empty list.
    const auto none = combine_alternatives({}, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].empty());
}

}  // namespace
}  // namespace korva::panelizer
