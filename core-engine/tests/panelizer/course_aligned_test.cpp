/*
 * Tests how an area is laid in courses: which directions its joists allow, how the course heights
 * are chosen, and the complete options that come out. Small builders fill the sheet and the area,
 * and a wrapper adds joists to a copy of an area. Results are compared whole and in order, so the
 * order of pieces and options and the wording of the errors are fixed here as well. Orientation 0
 * stands for horizontal courses and 1 for vertical ones.
 */
#include "panelizer/course_aligned.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::panelizer {
namespace {

// has_grain is derived from the direction and is true only for the two fixed ones, so passing AUTO
// here would leave it false.
StockSheet sheet_of(Mm width, Mm height, GrainDirection grain = GrainDirection::NONE, Mm trim = 0) {
    StockSheet s;
    s.id = "S1";
    s.width = width;
    s.height = height;
    s.kerf = 4;
    s.edge_trim = trim;
    s.grain_direction = grain;
    s.has_grain = grain == GrainDirection::HORIZONTAL || grain == GrainDirection::VERTICAL;
    return s;
}

TargetArea area_of(Mm width, Mm height, Mm min_piece, std::vector<VoidRect> voids = {}) {
    TargetArea a;
    a.id = "A1";
    a.name = "Duvar";
    a.quantity = 1;
    a.width = width;
    a.height = height;
    a.min_piece_width = min_piece;
    a.voids = std::move(voids);
    return a;
}

// Takes the area by value and returns the changed copy, so it can wrap area_of in one expression.
TargetArea with_joists(TargetArea a, LayDirection lay, std::optional<Mm> spacing, CutAxis axis) {
    a.lay_direction = lay;
    a.joist_spacing = spacing;
    a.joist_axis = axis;
    return a;
}

PlacedTree piece(Mm x, Mm y, Mm w, Mm h) {
    return PlacedTree{x, y, SubdivisionNode::leaf(w, h)};
}

TEST(AllowedLayOrientations, ByDirectionAndJoists) {
    struct Case {
        std::string_view name;
        LayDirection lay;
        std::optional<Mm> spacing;
        CutAxis axis;
        std::vector<CourseOrientation> expected;
    };
    // Courses must cross the joists: horizontal joists leave only orientation 1, vertical ones
    // only 0. Without a spacing the axis has no effect, so AUTO keeps both.
    const Case cases[] = {
        {"auto without joists: both", LayDirection::AUTO, std::nullopt, CutAxis::VERTICAL, {0, 1}},
        {"auto across horizontal joists", LayDirection::AUTO, 600, CutAxis::HORIZONTAL, {1}},
        {"auto across vertical joists", LayDirection::AUTO, 600, CutAxis::VERTICAL, {0}},
        {"horizontal across vertical joists",
         LayDirection::HORIZONTAL,
         600,
         CutAxis::VERTICAL,
         {0}},
        {"vertical without joists", LayDirection::VERTICAL, std::nullopt, CutAxis::VERTICAL, {1}},
    };
    for (const Case& c : cases) {
        auto got = allowed_lay_orientations(
            with_joists(area_of(3000, 2500, 100), c.lay, c.spacing, c.axis));
        // ASSERT leaves the whole test at the first failed case, before *got is read from a result
        // that holds an error.
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

// Lay direction and joist axis are the same here, so no orientation is left and the result is an
// error that names the spacing, the area and the directions that would work.
TEST(AllowedLayOrientations, LayAlongTheJoistsFails) {
    auto horizontal = allowed_lay_orientations(
        with_joists(area_of(3000, 2500, 100), LayDirection::HORIZONTAL, 600, CutAxis::HORIZONTAL));
    ASSERT_FALSE(horizontal.has_value());
    EXPECT_EQ(horizontal.error().message(),
              "invalid joist spacing (600 mm) for area 'A1': Yatay kirişleme tanımlıyken 'Yatay' "
              "kaplama yönü seçilemez; kirişlere dik basması için 'Dikey' veya 'Otomatik' seçin");
    auto vertical = allowed_lay_orientations(
        with_joists(area_of(3000, 2500, 100), LayDirection::VERTICAL, 400, CutAxis::VERTICAL));
    ASSERT_FALSE(vertical.has_value());
    EXPECT_EQ(vertical.error().message(),
              "invalid joist spacing (400 mm) for area 'A1': Dik kirişleme tanımlıyken 'Dikey' "
              "kaplama yönü seçilemez; kirişlere dik basması için 'Yatay' veya 'Otomatik' seçin");
    // The course-aligned panelizer is gated by the same rule.
    auto gated = panelize_course_aligned(
        sheet_of(2500, 1250),
        with_joists(area_of(3000, 2500, 100), LayDirection::VERTICAL, 400, CutAxis::VERTICAL),
        CourseAlignmentMode::FROM_BOTTOM);
    ASSERT_FALSE(gated.has_value());
    EXPECT_EQ(gated.error(), vertical.error());
}

// The rest after the full courses comes first, or last when reversed. For 2600 in courses of 1250
// the rest is 100, below the minimum 200, so it takes 100 from one full course: 200, 1150, 1250.
// For 2560 the rest 60 takes 240 and leaves 1010. For 1290 the rest 40 would need 660 and leave
// 590, under the minimum 700, so the 40 stays: a height below the minimum is a possible result.
TEST(CourseHeights, FullCoursesFromTheNamedEdge) {
    struct Case {
        std::string_view name;
        Mm extent, tallest, min_piece;
        bool reversed;
        std::vector<Mm> expected;
    };
    const Case cases[] = {
        {"short rest borrows from a full course", 2600, 1250, 200, false, {200, 1150, 1250}},
        {"reversed", 2600, 1250, 200, true, {1250, 1150, 200}},
        {"borrowing to the minimum", 2560, 1250, 300, false, {300, 1010, 1250}},
        {"too short to borrow: the short course is kept", 1290, 1250, 700, false, {40, 1250}},
        {"whole courses", 2500, 1250, 100, false, {1250, 1250}},
        {"rest long enough", 2900, 1250, 300, true, {1250, 1250, 400}},
        {"one course", 1000, 1250, 100, false, {1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(course_heights(c.extent, c.tallest, c.min_piece, c.reversed), c.expected)
            << c.name;
    }
}

// In the staggered option the joints lie at 2500 in one course and at 500 in the other; in the
// straight one both lie at 2500. The staggered option must come first.
TEST(PanelizeCourseAligned, StaggeredThenStraight) {
    auto got = panelize_course_aligned(sheet_of(2500, 1250, GrainDirection::HORIZONTAL),
                                       area_of(3000, 2500, 100), CourseAlignmentMode::FROM_BOTTOM);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    const std::vector<AreaOption> expected{
        LayoutOption{{},
                     {piece(0, 0, 2500, 1250), piece(2500, 0, 500, 1250), piece(0, 1250, 500, 1250),
                      piece(500, 1250, 2500, 1250)},
                     true,
                     0},
        LayoutOption{{},
                     {piece(0, 0, 2500, 1250), piece(2500, 0, 500, 1250),
                      piece(0, 1250, 2500, 1250), piece(2500, 1250, 500, 1250)},
                     true,
                     0},
    };
    EXPECT_EQ(*got, expected);
}

// The width 2600 follows the same rule as the course heights: the rest 100 is raised to the
// minimum 200, which gives 1250, 1150 and 200 with the full course at the left. The sheet is 2500
// long, so each course of 2000 is a single piece.
TEST(PanelizeCourseAligned, VerticalCoursesFromTheLeft) {
    TargetArea area = area_of(2600, 2000, 200);
    area.lay_direction = LayDirection::VERTICAL;
    auto got =
        panelize_course_aligned(sheet_of(2500, 1250), area, CourseAlignmentMode::FROM_BOTTOM);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // One course each; both passes agree, so one option.
    const std::vector<AreaOption> expected{LayoutOption{
        {},
        {piece(0, 0, 1250, 2000), piece(1250, 0, 1150, 2000), piece(2400, 0, 200, 2000)},
        true,
        1}};
    EXPECT_EQ(*got, expected);
}

// The first void spans 400 to 700 of a 1250 course, so 400 remains above it and 1250 - 700 = 550
// below. In the third case v and w share 100 x 200; their union becomes 300 x 200 and 200 x 100,
// so no part is cut out twice.
TEST(PanelizeCourseAligned, VoidsInACourse) {
    struct Case {
        std::string_view name;
        std::vector<VoidRect> voids;
        LayoutOption expected;
    };
    const Case cases[] = {
        {"a void inside the course: plain pieces above and below it",
         {{"v", 1000, 400, 200, 300}},
         {{},
          {piece(0, 0, 1000, 1250), piece(1000, 0, 200, 400), piece(1000, 700, 200, 550),
           piece(1200, 0, 1800, 1250)},
          true,
          0}},
        {"a void on the course's edge: the piece over it is notched",
         {{"v", 1000, 0, 200, 300}},
         {{NotchedPiece{{{"cut-0", 1000, 0, 200, 300}}, 0, 0, 2500, 1250}},
          {piece(2500, 0, 500, 1250)},
          true,
          0}},
        {"overlapping voids in one piece are rebuilt as disjoint cut-outs",
         {{"v", 1000, 0, 200, 300}, {"w", 1100, 0, 200, 200}},
         {{NotchedPiece{
              {{"cut-1", 1000, 0, 300, 200}, {"cut-2", 1000, 200, 200, 100}}, 0, 0, 2500, 1250}},
          {piece(2500, 0, 500, 1250)},
          true,
          0}},
    };
    for (const Case& c : cases) {
        auto got = panelize_course_aligned(sheet_of(2500, 1250), area_of(3000, 1250, 100, c.voids),
                                           CourseAlignmentMode::FROM_TOP);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
        EXPECT_EQ(*got, std::vector<AreaOption>{c.expected}) << c.name;
    }
}

// A void as large as the area leaves nothing to lay. A trim of 1250 on both sides uses up the 2500
// width, which is reported as an invalid sheet and not as an area that cannot be divided.
TEST(PanelizeCourseAligned, Failures) {
    auto covered = panelize_course_aligned(sheet_of(2500, 1250),
                                           area_of(1000, 1000, 100, {{"v", 0, 0, 1000, 1000}}),
                                           CourseAlignmentMode::FROM_BOTTOM);
    ASSERT_FALSE(covered.has_value());
    EXPECT_EQ(covered.error().message(),
              "no feasible packing solution found: 'A1' (1000×1000 mm) alanı 2500×1250 mm plaka ve "
              "derz takibi (FromBottom) ile bölünemedi");

    auto trim = panelize_course_aligned(sheet_of(2500, 1250, GrainDirection::NONE, 1250),
                                        area_of(1000, 1000, 100), CourseAlignmentMode::FROM_TOP);
    ASSERT_FALSE(trim.has_value());
    EXPECT_EQ(trim.error().kind(), EngineError::Kind::InvalidStockSheet);
}

}  // namespace
}  // namespace korva::panelizer
