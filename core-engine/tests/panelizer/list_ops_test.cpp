/*
 * Pins down the small list helpers of the panelizer: filtering layouts, cutting voids to a span,
 * finding void edges on a line, building rows and columns of leaves, and turning pieces into panel
 * specs. Each test calls one helper, or a pair of twins, with literal input and compares the whole
 * result, so the order of the output counts as much as its content. Empty lists, absent values and
 * numbers at the top of the 32-bit range get cases of their own. The tests share no state.
 */
#include "panelizer/list_ops.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace korva::panelizer {
namespace {

using Node = SubdivisionNode;

// A spacing of nullopt means no joists, while 0 is a spacing that is present. The two lead to
// different checks in the layout test, so callers must not swap them.
TargetArea area_of_size(Mm width, Mm height, Mm min_piece, std::optional<Mm> spacing,
                        CutAxis axis = CutAxis::VERTICAL) {
    TargetArea a;
    a.id = "a";
    a.width = width;
    a.height = height;
    a.quantity = 1;
    a.min_piece_width = min_piece;
    a.joist_spacing = spacing;
    a.joist_axis = axis;
    return a;
}

TEST(RetainValidLayouts, LayoutTestByCase) {
    struct Case {
        std::string_view name;
        TargetArea area;
        CandidateLayout layout;
        bool kept;
    };
    // With joists, both edges of a piece along the checked axis must be a multiple of the spacing
    // or the area's own edge. In the 2500 area, 600 + 1900 = 2500 is no multiple of 600 but passes
    // as the edge, while a piece from 700 to 2500 fails by its start alone. Without joists, only
    // the minimum applies, to the width and the height alike: 299 fails and 300 passes in either
    // direction. An empty layout has no piece that could fail, so it is kept even at spacing 0.
    const Case cases[] = {
        {"pieces on the joists of a 2400 area",
         area_of_size(2400, 1200, 300, 600),
         {{0, 0, 600, 1200}, {600, 0, 1800, 1200}},
         true},
        {"a piece ending between joists",
         area_of_size(2400, 1200, 300, 600),
         {{0, 0, 500, 1200}, {500, 0, 1900, 1200}},
         false},
        {"last piece ends on the area's edge, not on a joist",
         area_of_size(2500, 1200, 300, 600),
         {{0, 0, 600, 1200}, {600, 0, 1900, 1200}},
         true},
        {"a piece starting between joists",
         area_of_size(2500, 1200, 300, 600),
         {{0, 0, 600, 1200}, {700, 0, 1800, 1200}},
         false},
        {"no joists, one piece too narrow",
         area_of_size(2400, 1200, 300, std::nullopt),
         {{0, 0, 299, 1200}},
         false},
        {"no joists, pieces wide enough",
         area_of_size(2400, 1200, 300, std::nullopt),
         {{0, 0, 300, 1200}, {300, 0, 2100, 300}},
         true},
        {"no joists, too low",
         area_of_size(2400, 1200, 300, std::nullopt),
         {{0, 0, 2400, 299}},
         false},
        {"spacing 0 lets no piece pass",
         area_of_size(2400, 1200, 0, 0),
         {{0, 0, 2400, 1200}},
         false},
        {"spacing 0 keeps an empty layout", area_of_size(2400, 1200, 0, 0), {}, true},
        {"horizontal joists check y edges",
         area_of_size(2400, 1300, 300, 400, CutAxis::HORIZONTAL),
         {{0, 0, 2400, 400}, {0, 400, 2400, 900}},
         true},
        {"horizontal joists ignore x edges",
         area_of_size(2400, 1300, 300, 400, CutAxis::HORIZONTAL),
         {{0, 0, 1234, 800}, {1234, 0, 1166, 800}},
         true},
        {"horizontal joists, a piece ending between them",
         area_of_size(2400, 1300, 300, 400, CutAxis::HORIZONTAL),
         {{0, 0, 2400, 500}},
         false},
    };
    for (const Case& c : cases) {
        // The filter works in place on a list, so each layout goes in alone and the remaining
        // size, 1 or 0, is the verdict.
        std::vector<CandidateLayout> layouts{c.layout};
        retain_valid_layouts(layouts, c.area);
        EXPECT_EQ(layouts.size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(RetainValidLayouts, KeepsOrderOfTheRest) {
    const TargetArea area = area_of_size(2400, 1200, 300, 600);
    const CandidateLayout a{{0, 0, 2400, 1200}};
    const CandidateLayout bad{{0, 0, 500, 1200}};
    const CandidateLayout b{{0, 0, 1200, 1200}, {1200, 0, 1200, 1200}};
    // The rejected layout occurs twice, once between two good ones and once at the end, so that
    // both closing a gap and cutting the tail are covered.
    std::vector<CandidateLayout> layouts{a, bad, b, bad};
    retain_valid_layouts(layouts, area);
    EXPECT_EQ(layouts, (std::vector<CandidateLayout>{a, b}));
}

TEST(CollectVoidsInSpan, EdgesIncludedAndMovedToOrigin) {
    const std::vector<VoidRect> voids{
        {"in", 100, 50, 300, 80},     // 100..400: inside, both edges on the span's edges
        {"left", 90, 50, 310, 80},    // 90..400: starts before the span
        {"right", 150, 50, 251, 80},  // 150..401: ends after it
        {"inner", 200, 10, 100, 20},
    };
    // The span is closed at both ends, and the last argument is the origin subtracted from x: 200
    // becomes 100. The y values, sizes and ids stay as they are.
    const auto out = collect_voids_in_span_x(voids, 100, 400, 100);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (VoidRect{"in", 0, 50, 300, 80}));
    EXPECT_EQ(out[1], (VoidRect{"inner", 100, 10, 100, 20}));

    // The same rule on the other axis: y moves from 100 to 0 while x keeps its 20. The second void
    // starts at 90, before the span, and is dropped.
    const std::vector<VoidRect> rows{{"in", 20, 100, 30, 300}, {"out", 20, 90, 30, 300}};
    const auto out_y = collect_voids_in_span_y(rows, 100, 400, 100);
    ASSERT_EQ(out_y.size(), 1u);
    EXPECT_EQ(out_y[0], (VoidRect{"in", 20, 0, 30, 300}));
}

TEST(CollectVoidsInSpan, HugeVoidDoesNotWrap) {
    // x + width beyond 32 bits must not wrap into the span.
    const std::vector<VoidRect> voids{{"v", 4294967200u, 0, 200, 10}};
    // In 32 bits, 4294967200 + 200 would come out as 104, which is below 1000, and the start is
    // not below 0 either. The sum therefore has to be formed in a wider type.
    EXPECT_TRUE(collect_voids_in_span_x(voids, 0, 1000, 0).empty());
}

TEST(CollectRectsExceptPair, SkipsTwoPositions) {
    const std::vector<Rect> rects{{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}};
    EXPECT_EQ(collect_rects_except_pair(rects, 1, 3),
              (std::vector<Rect>{{0, 0, 1, 1}, {2, 0, 1, 1}}));
    // Naming the same position twice drops one rectangle, not two. A position past the end, such
    // as 9 in a list of four, drops nothing, and the other position still counts.
    EXPECT_EQ(collect_rects_except_pair(rects, 2, 2).size(), 3u);
    EXPECT_EQ(collect_rects_except_pair(rects, 9, 0),
              (std::vector<Rect>{{1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}}));
}

TEST(VoidEdgesOnLines, OverlapsClippedToRange) {
    const std::vector<VoidRect> voids{
        {"left-edge", 500, 100, 200, 300},   // left edge on x = 500, y 100..400
        {"right-edge", 300, 350, 200, 500},  // right edge on x = 500, y 350..850
        {"elsewhere", 501, 0, 100, 100},
        {"outside", 500, 900, 10, 50},  // on the line, but beyond the range
    };
    // Left and right edges both count. The first void gives 100..400 cut to 200..400, the second
    // 350..850 cut to 350..800. The intervals overlap here and are still returned apart, one per
    // void, without merging.
    EXPECT_EQ(void_edges_on_vertical_line(voids, 500, 200, 800),
              (std::vector<Interval>{{200, 400}, {350, 800}}));

    // The first row void starts at y = 500 and the second ends there, 300 + 200, so both lie on
    // the line. The results follow the order of the voids, not their position: {100, 400} comes
    // before {0, 50}.
    const std::vector<VoidRect> rows{{"top", 100, 500, 300, 200}, {"bottom", 0, 300, 50, 200}};
    EXPECT_EQ(void_edges_on_horizontal_line(rows, 500, 0, 1000),
              (std::vector<Interval>{{100, 400}, {0, 50}}));
    // Edges that only touch the range give empty overlaps, which are dropped.
    EXPECT_EQ(void_edges_on_horizontal_line(rows, 500, 400, 1000), std::vector<Interval>{});
    // Here 0..50 touches the range at 50 and 100..400 touches it at 100, so both ends of the range
    // are tested.
    EXPECT_EQ(void_edges_on_horizontal_line(rows, 500, 50, 100), std::vector<Interval>{});
}

TEST(MirrorIntervals, FromTheOtherEndReversed) {
    // An interval from s to e becomes 1000 - e to 1000 - s, so {300, 500} turns into {500, 700}
    // and {0, 100} into {900, 1000}. Reversing the list keeps it ascending after the mirroring.
    EXPECT_EQ(mirror_intervals({{0, 100}, {300, 500}}, 1000),
              (std::vector<Interval>{{500, 700}, {900, 1000}}));
    EXPECT_EQ(mirror_intervals({}, 1000), std::vector<Interval>{});
}

TEST(ContainsPositions, SameValuesSameOrder) {
    const std::vector<std::vector<Mm>> tried{{600, 1200}, {500}};
    EXPECT_TRUE(contains_positions({600, 1200}, tried));
    EXPECT_TRUE(contains_positions({500}, tried));
    EXPECT_FALSE(contains_positions({1200, 600}, tried));
    EXPECT_FALSE(contains_positions({600}, tried));
    // An empty list of positions is found only if an empty list was tried before; the last check
    // passes one such entry, not an empty history.
    EXPECT_FALSE(contains_positions({}, tried));
    EXPECT_TRUE(contains_positions({}, {{}}));
}

TEST(RowItems, FixedSideByFlag) {
    // The flag says which side the fixed 50 is. With true it is the width and the listed sizes are
    // heights; with false it is the height and the sizes are widths.
    EXPECT_EQ(collect_row_items({100, 200}, 50, true),
              (std::vector<Node>{Node::leaf(50, 100), Node::leaf(50, 200)}));
    EXPECT_EQ(collect_row_items({100, 200}, 50, false),
              (std::vector<Node>{Node::leaf(100, 50), Node::leaf(200, 50)}));
    EXPECT_EQ(collect_cut_items({7}, 3, false), (std::vector<Node>{Node::leaf(7, 3)}));
}

TEST(GridRows, OneRowPerHeight) {
    // Heights come first in the call and widths second, while each leaf takes its width first.
    // Swapping the two arguments would still give a valid grid, but a transposed one.
    const auto rows = collect_grid_rows({300, 400}, {1000, 2000});
    EXPECT_EQ(rows, (std::vector<Node>{
                        Node::row({Node::leaf(1000, 300), Node::leaf(2000, 300)}),
                        Node::row({Node::leaf(1000, 400), Node::leaf(2000, 400)}),
                    }));
}

TEST(AreaPieces, ColumnOfRowsOrNothing) {
    // Absent widths mean that there is nothing to build, so the list is empty. Present widths give
    // exactly one node, a column with one row per height.
    EXPECT_TRUE(collect_area_pieces(std::nullopt, {300}).empty());
    const auto pieces = collect_area_pieces(std::vector<Mm>{1000}, {300, 400});
    EXPECT_EQ(pieces, (std::vector<Node>{Node::column({
                          Node::row({Node::leaf(1000, 300)}),
                          Node::row({Node::leaf(1000, 400)}),
                      })}));
    // Present but empty widths still give the column, of empty rows.
    EXPECT_EQ(collect_area_pieces(std::vector<Mm>{}, {300}),
              (std::vector<Node>{Node::column({Node::row({})})}));
}

TEST(FoldRowPieces, SingleLeafStandsAlone) {
    struct Case {
        std::string_view name;
        std::vector<Mm> inner;
        bool size_is_width;
        bool along_x;
        std::vector<Node> expected;
    };
    // The sizes 100 and 200 each give one node, and the inner sizes fill it. With size_is_width
    // they are widths, as in leaf(100, 600), otherwise heights, as in leaf(600, 100). The last
    // flag picks the direction of the split, so it has no effect on a single inner size, where the
    // leaf stands without a split around it.
    const Case cases[] = {
        {"one inner size gives bare leaves",
         {600},
         true,
         false,
         {Node::leaf(100, 600), Node::leaf(200, 600)}},
        {"no inner size gives empty splits",
         {},
         true,
         true,
         {Node::split({}, true), Node::split({}, true)}},
        {"two inner sizes, orientation clear",
         {600, 700},
         false,
         false,
         {Node::column({Node::leaf(600, 100), Node::leaf(700, 100)}),
          Node::column({Node::leaf(600, 200), Node::leaf(700, 200)})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fold_row_pieces({100, 200}, c.inner, c.size_is_width, c.along_x), c.expected)
            << c.name;
    }
}

TEST(TreesToOptions, EachTreeOneOption) {
    const Node tree = Node::row({Node::leaf(100, 50), Node::leaf(200, 50)});
    const auto options = trees_to_options({tree, Node::leaf(5, 5)});
    ASSERT_EQ(options.size(), 2u);
    // The pointer is checked before the next line reads through it; an option that holds no tree
    // would otherwise crash the test instead of failing it.
    ASSERT_NE(options[0].as_tree(), nullptr);
    EXPECT_EQ(options[0].as_tree()->root, tree);
    EXPECT_EQ(options[1].as_tree()->root, Node::leaf(5, 5));
}

TEST(PickCourseAlternatives, IndexCappedAtLast) {
    const Node a = Node::leaf(1, 1);
    const Node b = Node::row({Node::leaf(2, 1), Node::leaf(3, 1)});
    const Node c = Node::leaf(9, 9);
    // The courses hold two, one and four alternatives, so index 3 is capped to 1, 0 and 3. The
    // fourth alternative of the last course is a again, which is why both calls expect a there.
    const std::vector<CourseAlternatives> courses{{10, {a, b}}, {20, {c}}, {30, {a, b, c, a}}};
    auto picked = pick_course_alternatives(courses, 3);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (std::vector<CourseChoice>{{10, b}, {20, c}, {30, a}}));
    auto first = pick_course_alternatives(courses, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (std::vector<CourseChoice>{{10, a}, {20, c}, {30, a}}));
}

TEST(PickCourseAlternatives, CourseWithoutAlternativeFails) {
    const std::vector<CourseAlternatives> courses{{10, {Node::leaf(1, 1)}}, {20, {}}};
    auto picked = pick_course_alternatives(courses, 0);
    ASSERT_FALSE(picked.has_value());
    // The number in the text is the zero-based position of the course in the list, so the second
    // course is reported as 1 and not by its value 20.
    EXPECT_EQ(picked.error(), "course 1 has no alternatives");
}

TEST(CollectPanelSpecs, OnePanelPerDistinctPiece) {
    // The size and the cut-outs together form the key, so three pieces of 1000 x 800 stay three
    // panels. The specs come out in the key order of the map, whatever the order of insertion.
    std::map<PanelKey, PanelEntry> pieces;
    const VoidRect notch{"n1", 0, 0, 200, 300};
    const VoidRect second{"n2", 800, 0, 200, 300};
    pieces[panel_key(1000, 800, {})] = PanelEntry{"P-1000x800", {}, 3};
    pieces[panel_key(1000, 800, {notch})] = PanelEntry{"L-1000x800-0_0_200x300", {notch}, 1};
    pieces[panel_key(1000, 800, {notch, second})] = PanelEntry{"K2", {notch, second}, 2};

    const auto free = collect_panel_specs(pieces, false);
    ASSERT_EQ(free.size(), 3u);
    // Key order: a shorter cut-out list sorts first.
    EXPECT_EQ(free[0].id, "P-1000x800");
    EXPECT_EQ(free[0].quantity, 3u);
    // The single cutout field is filled only for a panel with exactly one cut-out. With none or
    // with two it stays empty, and the cutouts list is the one to read.
    EXPECT_FALSE(free[0].cutout.has_value());
    EXPECT_TRUE(free[0].cutouts.empty());
    EXPECT_TRUE(free[0].rotatable);
    EXPECT_EQ(free[1].id, "L-1000x800-0_0_200x300");
    EXPECT_EQ(free[1].cutout, notch);
    EXPECT_EQ(free[1].cutouts, std::vector<VoidRect>{notch});
    EXPECT_EQ(free[2].id, "K2");
    EXPECT_EQ(free[2].width, 1000u);
    EXPECT_EQ(free[2].height, 800u);
    EXPECT_FALSE(free[2].cutout.has_value());
    EXPECT_EQ(free[2].cutouts.size(), 2u);

    // The second argument locks the turning of every panel in the result, here for all three
    // pieces.
    const auto locked = collect_panel_specs(pieces, true);
    for (const PanelSpec& p : locked) EXPECT_FALSE(p.rotatable) << p.id;
}

TEST(Positions, CandidatesDropZeroJoistLinesKeepIt) {
    // Both helpers sort ascending; they differ only in the 0, which is a joist line but no
    // candidate.
    EXPECT_EQ(collect_candidates({1200, 0, 600}), (std::vector<Mm>{600, 1200}));
    EXPECT_EQ(collect_joist_lines({1200, 0, 600}), (std::vector<Mm>{0, 600, 1200}));
}

TEST(IndexRange, ClosedAndExhausted) {
    // Both ends belong to the range, so 5..5 has one index, and a start past the end gives none.
    // The third argument marks the range as used up and empties it even where 2..4 would hold
    // three.
    EXPECT_EQ(collect_index_range(5, 5), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(collect_index_range(6, 5).empty());
    EXPECT_EQ(collect_index_range(2, 4), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_TRUE(collect_index_range(2, 4, true).empty());
    // The top of the range ends the loop instead of wrapping.
    EXPECT_EQ(collect_index_range(4294967294u, 4294967295u),
              (std::vector<std::uint32_t>{4294967294u, 4294967295u}));
}

TEST(NearEqualLengths, FirstPartsOneLonger) {
    // The arguments are a start index, an end index that is left out, the base length and the
    // number of leading parts that get one more. The count runs from index 0 and not from the
    // start: from 1, only index 1 is still below 2, which gives 601 and then 600.
    EXPECT_EQ(near_equal_lengths(0, 4, 600, 2), (std::vector<Mm>{601, 601, 600, 600}));
    EXPECT_EQ(near_equal_lengths(1, 3, 600, 2), (std::vector<Mm>{601, 600}));
    EXPECT_TRUE(near_equal_lengths(3, 3, 600, 2).empty());
    EXPECT_TRUE(near_equal_lengths(4, 3, 600, 2).empty());
}

}  // namespace
}  // namespace korva::panelizer
