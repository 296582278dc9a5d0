/*
 * Tests the steps that turn a rectangle and a stock sheet into trees of pieces laid in courses,
 * and the lists of candidate lengths gathered from sheets and areas. The sheet's grain settles
 * which side runs along a course, and that side limits the pieces a rectangle or strip is divided
 * into. Candidate lengths are collected for one sheet and then joined over several. Trees are
 * compared exactly and in order, with a leaf given as width then height in vertical courses too.
 * An empty list is a valid answer for a rectangle or sheet that is too small, while an unusable
 * sheet or joist spacing makes the functions that can report errors fail.
 */
#include "panelizer/course_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace korva::panelizer {
namespace {

using Node = SubdivisionNode;

// A test that needs an AUTO sheet must set has_grain itself, since only the two fixed directions
// turn it on here.
StockSheet sheet_of(Mm width, Mm height, GrainDirection grain = GrainDirection::NONE, Mm kerf = 4,
                    Mm trim = 0) {
    StockSheet s;
    s.id = "S1";
    s.width = width;
    s.height = height;
    s.kerf = kerf;
    s.edge_trim = trim;
    s.grain_direction = grain;
    s.has_grain = grain == GrainDirection::HORIZONTAL || grain == GrainDirection::VERTICAL;
    return s;
}

Node row(std::vector<Node> c) {
    return Node::row(std::move(c));
}
Node column(std::vector<Node> c) {
    return Node::column(std::move(c));
}
Node leaf(Mm w, Mm h) {
    return Node::leaf(w, h);
}

// The first number is the length along the course, the second the one across it. Horizontal grain
// puts the sheet's width along the course and vertical grain its height, even where that is the
// shorter side: 2500 x 1250 with vertical grain gives 1250 along. Trim comes off both ends, so
// 2520 - 2 x 10 = 2500.
TEST(CoursePieceSize, FollowsTheGrain) {
    struct Case {
        std::string_view name;
        StockSheet sheet;
        CoursePieceSize expected;
    };
    StockSheet auto_tall = sheet_of(1250, 2500);
    auto_tall.grain_direction = GrainDirection::AUTO;
    auto_tall.has_grain = true;
    const Case cases[] = {
        {"no grain: long side along", sheet_of(1250, 2500), {2500, 1250}},
        {"horizontal grain", sheet_of(1250, 2500, GrainDirection::HORIZONTAL), {1250, 2500}},
        {"vertical grain", sheet_of(2500, 1250, GrainDirection::VERTICAL), {1250, 2500}},
        {"auto grain on a tall sheet runs along its height", auto_tall, {2500, 1250}},
        {"trim taken off", sheet_of(2520, 1270, GrainDirection::NONE, 4, 10), {2500, 1250}},
    };
    for (const Case& c : cases) EXPECT_EQ(course_piece_size(c.sheet), c.expected) << c.name;
}

// A width of 3000 from a 2500 sheet gives the plain split 2500 + 500; the balanced end shares the
// last two pieces, (2500 + 500) / 2 = 1500 each. On joists the length 2440 is cut back to 2400,
// the last multiple of 600 that fits. With start 100 the first piece is 2300, since its joint then
// lies at 100 + 2300 = 2400.
TEST(CourseGridTrees, Cases) {
    struct Case {
        std::string_view name;
        StockSheet sheet;
        CourseGridRequest request;
        std::vector<Node> expected;
    };
    // The requests use designated initializers, which must follow the order in which the fields
    // are declared; fields left out keep their defaults.
    const Case cases[] = {
        {"one course: the plain split and the balanced end",
         sheet_of(2500, 1250),
         {.area_id = "A1", .width = 3000, .height = 1000, .min_piece = 200},
         {row({leaf(2500, 1000), leaf(500, 1000)}), row({leaf(1500, 1000), leaf(1500, 1000)})}},
        {"rectangle below the minimum",
         sheet_of(2500, 1250),
         {.area_id = "A1", .width = 150, .height = 1000, .min_piece = 200},
         {}},
        {"one piece",
         sheet_of(2500, 1250),
         {.area_id = "A1", .width = 2000, .height = 1000, .min_piece = 200},
         {leaf(2000, 1000)}},
        {"vertical courses on a horizontally grained sheet lie turned",
         sheet_of(2500, 1250, GrainDirection::HORIZONTAL),
         {.area_id = "A1", .width = 1000, .height = 3000, .min_piece = 200, .orientation = 1},
         {column({leaf(1000, 2500), leaf(1000, 500)}),
          column({leaf(1000, 1500), leaf(1000, 1500)})}},
        {"two courses of joist-aligned pieces",
         sheet_of(1220, 2440),
         {.area_id = "A1",
          .width = 3000,
          .height = 2000,
          .min_piece = 300,
          .on_joists = true,
          .joist_spacing = 600},
         // Pieces [2400, 600] on the joists; courses the plain split [1220, 780] and the
         // balanced end [1000, 1000].
         {column(
              {row({leaf(2400, 1220), leaf(600, 1220)}), row({leaf(2400, 780), leaf(600, 780)})}),
          column({row({leaf(2400, 1000), leaf(600, 1000)}),
                  row({leaf(2400, 1000), leaf(600, 1000)})})}},
        {"joists counted from the rectangle's start",
         sheet_of(1220, 2440),
         {.area_id = "A1",
          .start = 100,
          .width = 3000,
          .height = 1000,
          .min_piece = 300,
          .on_joists = true,
          .joist_spacing = 600},
         {row({leaf(2300, 1000), leaf(700, 1000)})}},
        {"sheet shorter than the minimum gives nothing",
         sheet_of(250, 250),
         {.area_id = "A1", .width = 3000, .height = 1000, .min_piece = 300},
         {}},
    };
    for (const Case& c : cases) {
        auto got = course_grid_trees(c.sheet, c.request);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

// No piece can reach from one joist to the next when the spacing 2600 exceeds the longest piece,
// 2500. A trim of 625 takes 2 x 625 = 1250, the whole height, and that error names the sheet and
// not the area.
TEST(CourseGridTrees, Errors) {
    auto joist = course_grid_trees(sheet_of(2500, 1250), {.area_id = "A1",
                                                          .width = 3000,
                                                          .height = 1000,
                                                          .min_piece = 200,
                                                          .on_joists = true,
                                                          .joist_spacing = 2600});
    ASSERT_FALSE(joist.has_value());
    EXPECT_EQ(joist.error().message(),
              "invalid joist spacing (2600 mm) for area 'A1': kirişleme aralığı (2600 mm) izin "
              "verilen maksimum plaka genişliğini (2500 mm) aşıyor — damar kilidini (En/Boy) "
              "kontrol edin, plakayı döndürün veya damarsız seçin");

    auto trim =
        course_grid_trees(sheet_of(2500, 1250, GrainDirection::NONE, 4, 625),
                          {.area_id = "A1", .width = 3000, .height = 1000, .min_piece = 200});
    ASSERT_FALSE(trim.has_value());
    EXPECT_EQ(trim.error().message(),
              "invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
              "(2500x1250 mm, trim=625 mm)");
}

TEST(StripDivisionTrees, WholeStripFirstAndCappedAtTen) {
    const auto trees = strip_division_trees(2400, 600, 0, sheet_of(2440, 1220), 300);
    ASSERT_EQ(trees.size(), kMaxStripDivisions);
    EXPECT_EQ(trees.front(), row({leaf(2400, 600)}));
    // The second tree cuts a piece as long as the sheet's short side, 1220, which leaves 2400 -
    // 1220 = 1180.
    EXPECT_EQ(trees[1], row({leaf(1220, 600), leaf(1180, 600)}));
    // The tenth is the halves; thirds and quarters come after the cap.
    EXPECT_EQ(trees.back(), row({leaf(1200, 600), leaf(1200, 600)}));
}

// Orientation 0 gives rows and 1 gives columns, where the strip's thickness becomes the width of
// the leaf. 10 in three parts is 4, 3, 3 and in four parts 3, 3, 2, 2; a minimum of 4 rules out
// both, so the column strip ends at the halves. A trim of 10 uses up the 20 sheet, and the answer
// is then an empty list, as this function returns no error.
TEST(StripDivisionTrees, Cases) {
    struct Case {
        std::string_view name;
        Mm length, thickness;
        std::uint8_t orientation;
        StockSheet sheet;
        Mm min_piece;
        std::vector<Node> expected;
    };
    const Case cases[] = {
        {"thirds and quarters of 10 give the longer parts first",
         10,
         5,
         0,
         sheet_of(20, 20, GrainDirection::NONE, 0),
         2,
         {row({leaf(10, 5)}), row({leaf(6, 5), leaf(4, 5)}), row({leaf(5, 5), leaf(5, 5)}),
          row({leaf(4, 5), leaf(3, 5), leaf(3, 5)}),
          row({leaf(3, 5), leaf(3, 5), leaf(2, 5), leaf(2, 5)})}},
        {"a column strip",
         10,
         5,
         1,
         sheet_of(20, 20, GrainDirection::NONE, 0),
         4,
         {column({leaf(5, 10)}), column({leaf(5, 6), leaf(5, 4)}),
          column({leaf(5, 5), leaf(5, 5)})}},
        {"invalid trim gives nothing",
         10,
         5,
         0,
         sheet_of(20, 20, GrainDirection::NONE, 0, 10),
         2,
         {}},
        // No split of 2000 keeps both pieces at least 1100; the whole 1000 x 2000 piece fits
        // the 2440 x 1220 sheet only turned.
        {"fixed grain does not turn pieces",
         2000,
         1000,
         1,
         sheet_of(2440, 1220, GrainDirection::HORIZONTAL, 0),
         1100,
         {}},
        {"free grain turns them",
         2000,
         1000,
         1,
         sheet_of(2440, 1220, GrainDirection::NONE, 0),
         1100,
         {column({leaf(1000, 2000)})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_division_trees(c.length, c.thickness, c.orientation, c.sheet, c.min_piece),
                  c.expected)
            << c.name;
    }
}

TEST(SheetCandidateLengths, OneSheetOneArea) {
    TargetArea area;
    area.id = "A1";
    area.width = 3000;
    area.height = 1000;
    area.min_piece_width = 200;
    auto got = sheet_candidate_lengths(sheet_of(2500, 1250), {area});
    ASSERT_TRUE(got.has_value());
    // The binary searches below are valid only on a sorted list.
    EXPECT_TRUE(std::is_sorted(got->begin(), got->end()));
    EXPECT_EQ(std::adjacent_find(got->begin(), got->end()), got->end());
    // Among these are 1248 = (2500 - 4) / 2 and 623 = (1250 - 4) / 2, the halves of the sheet
    // sides less one kerf, and 1500, half the area's width.
    for (Mm v : {1248u, 623u, 205u, 3000u, 1000u, 1500u, 375u, 200u, 500u, 1750u, 246u, 1746u}) {
        EXPECT_TRUE(std::binary_search(got->begin(), got->end(), v)) << v;
    }
    // 166 is 1000 / 6 rounded down and lies below the minimum piece of 200.
    EXPECT_FALSE(std::binary_search(got->begin(), got->end(), 166u));
}

TEST(SheetCandidateLengths, JoistLinesBelowTheSideAcross) {
    TargetArea area;
    area.id = "A1";
    area.width = 1900;
    area.height = 700;
    area.min_piece_width = 650;
    area.joist_spacing = 600;
    auto got = sheet_candidate_lengths(sheet_of(2500, 1250), {area});
    ASSERT_TRUE(got.has_value());
    // 600 is listed although the minimum piece is 650: joist lines are not held to that minimum.
    for (Mm v : {600u, 1200u, 1800u}) {
        EXPECT_TRUE(std::binary_search(got->begin(), got->end(), v)) << v;
    }
    // With the axis turned, the lines are counted along the height of 700, so 1800 lies outside
    // the area.
    area.joist_axis = CutAxis::HORIZONTAL;
    got = sheet_candidate_lengths(sheet_of(2500, 1250), {area});
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(std::binary_search(got->begin(), got->end(), 1800u));
}

// A joint moves between two pieces, each at most a sheet: joist lines from twice the longest
// sheet side on are never picked, so a long run with close joists keeps only the first ones.
TEST(SheetCandidateLengths, JoistLinesStopAtTwiceTheLongestSheetSide) {
    TargetArea area;
    area.id = "A1";
    area.width = 20'000'000;
    area.height = 2500;
    area.min_piece_width = 1;
    area.joist_spacing = 1;
    auto got = sheet_candidate_lengths(sheet_of(2500, 1250), {area});
    ASSERT_TRUE(got.has_value());
    // A spacing of 1 over the full width would give millions of entries; the bound 2 x 2500 = 5000
    // keeps the list short.
    EXPECT_LT(got->size(), 6000u);
    EXPECT_TRUE(std::binary_search(got->begin(), got->end(), 4999u));
    EXPECT_FALSE(std::binary_search(got->begin(), got->end(), 5001u));
    // The area's own width stays in the list although it lies far past the bound for joist lines.
    EXPECT_TRUE(std::binary_search(got->begin(), got->end(), 20'000'000u));
    // A wall keeps every stud line two pieces can reach.
    area.width = 6000;
    area.joist_spacing = 600;
    got = sheet_candidate_lengths(sheet_of(2500, 1250), {area});
    ASSERT_TRUE(got.has_value());
    // The lines from 600 to 4800 lie under 5000 and stay; 5400 is inside the width of 6000 but
    // past the bound.
    for (Mm v = 600; v < 5000; v += 600) EXPECT_TRUE(std::binary_search(got->begin(), got->end(), v)) << v;
    EXPECT_FALSE(std::binary_search(got->begin(), got->end(), 5400u));
}

TEST(RunCandidateLengths, UnionAndFirstError) {
    TargetArea area;
    area.id = "A1";
    area.width = 1200;
    area.height = 1200;
    area.min_piece_width = 100;
    auto none = run_candidate_lengths({}, {area});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    auto both = run_candidate_lengths({sheet_of(2500, 1250), sheet_of(2440, 1220)}, {area});
    ASSERT_TRUE(both.has_value());
    // 1200 is a side of the area and so is a candidate with either sheet; the union must hold it
    // once.
    EXPECT_EQ(std::count(both->begin(), both->end(), 1200u), 1);
    EXPECT_TRUE(std::is_sorted(both->begin(), both->end()));

    // The second sheet would lose 2 x 700 = 1400 of its 1220 height. One such sheet fails the
    // whole call, even though the first sheet alone would give lengths.
    auto failed = run_candidate_lengths(
        {sheet_of(2500, 1250), sheet_of(2440, 1220, GrainDirection::NONE, 4, 700)}, {area});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), EngineError::Kind::InvalidStockSheet);
}

}  // namespace
}  // namespace korva::panelizer
