// Grids of a plain area, strip covers, the support-aligned division and the coupling step.

#include "panelizer/solid_division.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panelizer/coupling.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/plain_grids.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {
namespace {

using Node = SubdivisionNode;
using Trees = std::vector<Node>;

// The fixed 4 mm kerf shows up in the expected sizes: half of a 2440 side is (2440 - 4) / 2 =
// 1218, not 1220. Changing it here would shift the grids and the coupling numbers below.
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

// The id and the name are quoted in the error messages that the failure cases compare in full, so
// both are part of the expected text.
TargetArea area_of(Mm width, Mm height, Mm min_piece) {
    TargetArea a;
    a.id = "A1";
    a.name = "Duvar";
    a.quantity = 1;
    a.width = width;
    a.height = height;
    a.min_piece_width = min_piece;
    return a;
}

// Works on its own copy, so one base area can be given different joists without the variants
// affecting each other.
TargetArea with_joists(TargetArea a, Mm spacing, CutAxis axis) {
    a.joist_spacing = spacing;
    a.joist_axis = axis;
    return a;
}

Node row(Trees c) {
    return Node::row(std::move(c));
}
Node column(Trees c) {
    return Node::column(std::move(c));
}
Node leaf(Mm w, Mm h) {
    return Node::leaf(w, h);
}

// Whether every joint across the given axis lies on a joist line or the area's edge.
bool joints_on_joists(const Node& tree, const TargetArea& area) {
    // Leaves are collected from the origin, so their coordinates are area coordinates and the
    // joist lines are the multiples of the spacing.
    std::vector<Rect> leaves;
    collect_subdivision_leaves(tree, 0, 0, leaves);
    // The spacing must be present and above 0, since it is dereferenced here and used as a divisor
    // below.
    const Mm s = *area.joist_spacing;
    // Vertical joists are spaced along x, so the left and right sides of a leaf are tested;
    // horizontal joists are spaced along y and use the bottom and top.
    const bool vertical = area.joist_axis == CutAxis::VERTICAL;
    const std::uint64_t extent = vertical ? area.width : area.height;
    return std::all_of(leaves.begin(), leaves.end(), [&](const Rect& r) {
        const std::uint64_t start = vertical ? r.x : r.y;
        const std::uint64_t end = vertical ? r.right() : r.top();
        // The far edge is exempt because an area need not end on a joist: with a spacing of 600
        // and a width of 3100, a leaf from 2400 to 3100 passes. A start at 0 passes the modulus by
        // itself.
        return start % s == 0 && (end == extent || end % s == 0);
    });
}

// ---- grids of a plain area ----------------------------------------------------------------

TEST(PlainAreaCourses, JoistWidthsFirst) {
    // maxW 1220 (grained): [1200, 1800] and [600, 2400] are refused, only the joist split stays.
    auto grids = plain_area_courses(sheet_of(1220, 2440, GrainDirection::HORIZONTAL),
                                    with_joists(area_of(3000, 2000, 300), 600, CutAxis::VERTICAL));
    ASSERT_TRUE(grids.has_value()) << grids.error().message();
    // Six height lists: [2000], [1218, 782], [810, 810, 380], [607, 607, 486, 300], and the even
    // splits in two and three.
    ASSERT_EQ(grids->size(), 6u);
    // Joints go to the farthest joist within 1220: 1200, then 2400, which leaves 600. The height
    // of 2000 stays whole under the sheet's 2440. The column keeps its single row because these
    // grids are returned without being normalized.
    EXPECT_EQ(grids->front(), column({row({leaf(1200, 2000), leaf(1200, 2000), leaf(600, 2000)})}));
}

TEST(PlainAreaCourses, OneSheetArea) {
    auto grids = plain_area_courses(sheet_of(2440, 1220), area_of(2440, 1220, 300));
    ASSERT_TRUE(grids.has_value());
    // Just the presence of the uncut piece is required, not its place in the list, and it is still
    // wrapped in a column and a row.
    EXPECT_NE(std::find(grids->begin(), grids->end(), column({row({leaf(2440, 1220)})})),
              grids->end());
}

TEST(PlainAreaCourses, AtMostTenWidthLists) {
    // 5000 wide on an ungrained 2440 x 1220 sheet has twelve width lists and 1000 high eight
    // height lists; every piece fits, so the grids are the first ten width lists times eight.
    auto grids = plain_area_courses(sheet_of(2440, 1220), area_of(5000, 1000, 100));
    ASSERT_TRUE(grids.has_value());
    // The count is tied to the constant, so a changed cap moves the expectation with it as long as
    // at least that many width lists exist.
    EXPECT_EQ(grids->size(), kMaxGridLengthLists * 8);
}

TEST(PlainAreaCourses, JoistSpacingWiderThanTheSheet) {
    // Without grain the sheet may be turned, so its longer side of 2440 is the greatest width, and
    // a spacing of 2500 leaves no joist within reach of the first piece.
    const TargetArea area = with_joists(area_of(3000, 2000, 300), 2500, CutAxis::VERTICAL);
    auto courses = plain_area_courses(sheet_of(2440, 1220), area);
    ASSERT_FALSE(courses.has_value());
    // The text is compared character for character, including the Turkish letters, so the encoding
    // of this source must match that of the engine's.
    EXPECT_EQ(courses.error().message(),
              "invalid joist spacing (2500 mm) for area 'A1': kirişleme aralığı (2500 mm) izin "
              "verilen maksimum plaka genişliğini (2440 mm) aşıyor — damar kilidini (En/Boy) "
              "kontrol edin, plakayı döndürün veya damarsız seçin");
    // The sheet-length grids skip both ways of laying the sheet instead.
    auto grids = plain_area_grids(sheet_of(2440, 1220), area);
    ASSERT_TRUE(grids.has_value());
    // Success with an empty list, not an error: a caller has to handle both outcomes for the same
    // area.
    EXPECT_TRUE(grids->empty());
}

TEST(PlainAreaGrids, ColumnsThenRowsForEachWay) {
    auto grids = plain_area_grids(sheet_of(2440, 1220), area_of(3000, 1000, 300));
    ASSERT_TRUE(grids.has_value());
    // The 2440 column and the 560 remainder strip cut six ways; the row of the same pieces; then
    // the same with the sheet turned (1220 columns).
    ASSERT_EQ(grids->size(), 14u);
    EXPECT_EQ(grids->front(), row({leaf(2440, 1000), leaf(560, 1000)}));
    // The strip is cut at half the sheet's height after a kerf: (1220 - 4) / 2 = 608, and 1000 -
    // 608 = 392.
    EXPECT_EQ((*grids)[1], row({leaf(2440, 1000), column({leaf(560, 608), leaf(560, 392)})}));
    // Equal to the first grid, since the plain row holds the same pieces; duplicates are not
    // removed at this stage.
    EXPECT_EQ((*grids)[6], row({leaf(2440, 1000), leaf(560, 1000)}));
    // With the sheet turned the columns are 1220 wide: two of them cover 2440 and leave the same
    // 560 remainder, long enough for the least piece of 300.
    EXPECT_EQ((*grids)[7], row({leaf(1220, 1000), leaf(1220, 1000), leaf(560, 1000)}));
}

TEST(PlainAreaGrids, JoistsKeepOnlyTheStripsAcrossThem) {
    for (CutAxis axis : {CutAxis::VERTICAL, CutAxis::HORIZONTAL}) {
        const TargetArea area = with_joists(area_of(3000, 2000, 300), 600, axis);
        auto grids = plain_area_grids(sheet_of(2440, 1220), area);
        ASSERT_TRUE(grids.has_value());
        // Without this check an empty list would let the loop below pass without testing a single
        // tree.
        ASSERT_FALSE(grids->empty());
        for (const Node& t : *grids) EXPECT_TRUE(joints_on_joists(t, area));
    }
}

// ---- strip covering -----------------------------------------------------------------------

TEST(CoverStrips, Cases) {
    // The first argument is the length the strips run, the list gives their breadths. Horizontal
    // strips are stacked in a column, and 2000 fits the 2440 side, so both strips are single
    // leaves and there is one cover.
    auto whole =
        cover_strips(2000, {600, 400}, sheet_of(2440, 1220), 300, StripDirection::HORIZONTAL);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, Trees{column({leaf(2000, 600), leaf(2000, 400)})});

    // The same strip standing upright: the breadth becomes the width, the length becomes the
    // height, and the strips are set side by side in a row.
    auto vertical = cover_strips(2000, {600}, sheet_of(2440, 1220), 300, StripDirection::VERTICAL);
    ASSERT_TRUE(vertical.has_value());
    EXPECT_EQ(*vertical, Trees{row({leaf(600, 2000)})});

    // A 1300 strip across the grain of a 1220 high sheet has no piece at all.
    auto uncovered =
        cover_strips(2000, {600, 1300}, sheet_of(2440, 1220, GrainDirection::HORIZONTAL), 300,
                     StripDirection::HORIZONTAL);
    // One strip without a piece empties the whole result, even though the 600 strip beside it
    // could be covered. It counts as a success without covers, unlike the trim error further down.
    ASSERT_TRUE(uncovered.has_value());
    EXPECT_TRUE(uncovered->empty());

    // Many candidates for a 3000 strip: four alternatives, the first a full sheet and the rest.
    auto capped = cover_strips(3000, {600}, sheet_of(2440, 1220), 300, StripDirection::HORIZONTAL);
    ASSERT_TRUE(capped.has_value());
    // The exact count shows that the cap was reached, so the order of the candidates decides which
    // covers survive it.
    ASSERT_EQ(capped->size(), kMaxStripCovers);
    EXPECT_EQ(capped->front(), column({row({leaf(2440, 600), leaf(560, 600)})}));
    // The next cover starts with a turned sheet: 1220 along the strip, which leaves 1780.
    EXPECT_EQ((*capped)[1], column({row({leaf(1220, 600), leaf(1780, 600)})}));
    // Here the 1780 rest is shared as two pieces of 890, and the second is cut across the strip
    // into two halves of 300, exactly the least piece.
    EXPECT_EQ(
        (*capped)[2],
        column({row({leaf(1220, 600), leaf(890, 600), column({leaf(890, 300), leaf(890, 300)})})}));

    // Trim comes off both sides, so 1220 - 2 x 610 leaves a usable height of 0 and the sheet
    // itself is rejected.
    auto trim = cover_strips(2000, {600}, sheet_of(2440, 1220, GrainDirection::NONE, 610), 300,
                             StripDirection::HORIZONTAL);
    ASSERT_FALSE(trim.has_value());
    EXPECT_EQ(trim.error().kind(), EngineError::Kind::InvalidStockSheet);
}

// ---- dividing a solid area ----------------------------------------------------------------

TEST(DivideSolidArea, StripPathStartsWithTheWholeArea) {
    // At 2000 x 1000 the area fits one 2440 x 1220 sheet uncut, so the single leaf must lead the
    // list.
    auto trees = divide_solid_area(sheet_of(2440, 1220), area_of(2000, 1000, 300));
    ASSERT_TRUE(trees.has_value()) << trees.error().message();
    EXPECT_EQ(trees->front(), leaf(2000, 1000));
    EXPECT_LE(trees->size(), kMaxStripPathTrees);
    // This catches equal trees that stand next to each other; equal trees further apart would not
    // be noticed.
    EXPECT_EQ(std::adjacent_find(trees->begin(), trees->end()), trees->end());
}

TEST(DivideSolidArea, NarrowSheetTakesTheCourseGrids) {
    // The sheet's short side of 600 is what sends this area down the course-grid path, although it
    // has neither joists nor a lay direction.
    const StockSheet narrow = sheet_of(2440, 600);
    const TargetArea area = area_of(3000, 1000, 300);
    auto trees = divide_solid_area(narrow, area);
    ASSERT_TRUE(trees.has_value()) << trees.error().message();
    // The expected trees come from the course-grid builder itself, so this test fixes the order in
    // which the two orientations are merged, not the shape of the trees. Leaving the orientation
    // out gives the horizontal one; 1 gives the vertical.
    auto horizontal = course_grid_trees(
        narrow, {.area_id = "A1", .width = 3000, .height = 1000, .min_piece = 300});
    auto vertical = course_grid_trees(
        narrow,
        {.area_id = "A1", .width = 3000, .height = 1000, .min_piece = 300, .orientation = 1});
    ASSERT_TRUE(horizontal.has_value() && vertical.has_value());
    // Guards the two index accesses below.
    ASSERT_GE(trees->size(), 2u);
    // Pass 0 takes each orientation's first tree, horizontal first.
    EXPECT_EQ((*trees)[0], horizontal->front());
    EXPECT_EQ((*trees)[1], vertical->front());
}

TEST(DivideSolidArea, JoistsLeaveTheWholeAreaAndTheGrids) {
    const StockSheet sheet = sheet_of(2440, 1220);
    // At 3000 x 2000 the area is larger than the sheet, so the uncut leaf cannot be a result here
    // and is not among the allowed trees.
    const TargetArea area = with_joists(area_of(3000, 2000, 300), 600, CutAxis::VERTICAL);
    auto trees = divide_solid_area(sheet, area);
    ASSERT_TRUE(trees.has_value()) << trees.error().message();
    auto grids = plain_area_grids(sheet, area);
    auto courses = plain_area_courses(sheet, area);
    ASSERT_TRUE(grids.has_value() && courses.has_value());
    Trees allowed = *grids;
    for (Node t : *courses) {
        // The division returns normalized trees, while the courses still carry wrappers such as a
        // column around a single row. Without this step equal layouts would compare as different.
        normalize_subdivision_tree(t);
        allowed.push_back(std::move(t));
    }
    // Checked in one direction: a returned tree must come from one of the two builders, but a
    // builder's tree may be missing from the result.
    for (const Node& t : *trees) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), t), allowed.end());
    }
}

TEST(DivideSolidArea, Failures) {
    struct Case {
        std::string_view name;
        StockSheet sheet;
        TargetArea area;
        std::string message;
    };
    // A least piece of 1300 is above the sheet's 1220 side, so no piece can satisfy it in either
    // position. That makes the area impossible to divide whichever path handles it.
    TargetArea horizontal = area_of(3000, 3000, 1300);
    horizontal.lay_direction = LayDirection::HORIZONTAL;
    // Vertical joists lie across a horizontal lay direction, so this area gets past the joist
    // check and fails later for want of a piece. Horizontal joists run along it, and that pairing
    // is refused with its own message.
    TargetArea horizontal_on_joists = with_joists(horizontal, 600, CutAxis::VERTICAL);
    TargetArea along_joists = with_joists(horizontal, 600, CutAxis::HORIZONTAL);
    // The wording tells which path was taken: the strip path names the sheet and the least piece,
    // the course-grid path adds the lay direction and the joist spacing. In the last case the area
    // would fit the sheet, so the trim alone causes the error.
    const Case cases[] = {
        {"strip path, no piece fits", sheet_of(2440, 1220), area_of(3000, 3000, 1300),
         "no feasible packing solution found: 'Duvar' (3000×3000 mm) alanı 2440×1220 mm plaka "
         "ölçüsü veya kiriş/kenar kısıtlarıyla (1300 mm min parça) bölünemedi"},
        {"course-grid path, no piece fits", sheet_of(2440, 1220), horizontal,
         "no feasible packing solution found: 'Duvar' (3000×3000 mm) alanı 2440×1220 mm plaka ve "
         "Horizontal yönüyle (min_parça=1300 mm, kiriş=None) bölünemedi"},
        {"course-grid path names the joist spacing", sheet_of(2440, 1220), horizontal_on_joists,
         "no feasible packing solution found: 'Duvar' (3000×3000 mm) alanı 2440×1220 mm plaka ve "
         "Horizontal yönüyle (min_parça=1300 mm, kiriş=Some(600)) bölünemedi"},
        {"lay direction along the joists", sheet_of(2440, 1220), along_joists,
         "invalid joist spacing (600 mm) for area 'A1': Yatay kirişleme tanımlıyken 'Yatay' "
         "kaplama yönü seçilemez; kirişlere dik basması için 'Dikey' veya 'Otomatik' seçin"},
        {"strip path needs a valid trim", sheet_of(2440, 1220, GrainDirection::NONE, 610),
         area_of(2000, 1000, 300),
         "invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
         "(2440x1220 mm, trim=610 mm)"},
    };
    for (const Case& c : cases) {
        auto got = divide_solid_area(c.sheet, c.area);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().message(), c.message) << c.name;
    }
}

// ---- coupling -----------------------------------------------------------------------------

std::vector<AreaOption> seeded_with(Mm leaf_side) {
    // A shortlist with one square leaf, whose side is the length the coupling step subtracts from
    // a sheet.
    return {AreaOption::tree(leaf(leaf_side, leaf_side))};
}

TEST(CoupleAreaOptions, RestOfTheSheetBecomesACourse) {
    // Usable 2500 x 1250, kerf 4, seed 800: the rest of the width is 1696, and the 3000 x 2000
    // area gets the courses [304, 1696] across its height.
    const std::vector<StockSheet> sheets{sheet_of(2500, 1250)};
    // The first area starts with an empty shortlist and the second supplies the seed, so options
    // for the first can come just from coupling the two.
    const std::vector<TargetArea> areas{area_of(3000, 2000, 100), area_of(800, 800, 100)};
    std::vector<std::vector<AreaOption>> lists{{}, seeded_with(800)};
    // The shortlists are extended in place, and the return value is the number of options added
    // over both.
    const std::size_t added = couple_area_options(sheets, areas, lists);
    EXPECT_GT(added, 0u);
    // The 1 is the seed that was there before the call; the first list began empty.
    EXPECT_EQ(added, lists[0].size() + lists[1].size() - 1);
    ASSERT_FALSE(lists[0].empty());
    // The leading option must be a tree, since the checks below read its root; a layout would give
    // null here.
    const TreeOption* first = lists[0].front().as_tree();
    ASSERT_NE(first, nullptr);
    const SubdivisionSplit* courses = first->root.as_split();
    ASSERT_NE(courses, nullptr);
    // Not along x means the children are stacked, so their heights add up to the area's: 304 +
    // 1696 = 2000.
    EXPECT_FALSE(courses->along_x);
    ASSERT_EQ(courses->children.size(), 2u);
    // 2500 - 800 - 4 = 1696 is what a sheet has left beside the seed, and 2000 - 1696 = 304 is
    // still above the least piece of 100.
    EXPECT_EQ(subdivision_size(courses->children[0]).height, 304u);
    EXPECT_EQ(subdivision_size(courses->children[1]).height, 1696u);
    for (const auto& list : lists) EXPECT_LE(list.size(), kShortlistCap);
}

TEST(CoupleAreaOptions, NothingAdded) {
    struct Case {
        std::string_view name;
        std::vector<StockSheet> sheets;
        std::vector<TargetArea> areas;
        std::vector<std::vector<AreaOption>> lists;
    };
    // Three areas of the same size as the one that gains options above, each with one property
    // that rules it out, so the size cannot be the reason that nothing is added.
    TargetArea voids = area_of(3000, 2000, 100);
    voids.voids.push_back({"v", 0, 0, 100, 100});
    TargetArea laid = area_of(3000, 2000, 100);
    laid.lay_direction = LayDirection::HORIZONTAL;
    const TargetArea horizontal_joists =
        with_joists(area_of(3000, 2000, 100), 600, CutAxis::HORIZONTAL);
    // Filled to the cap with layouts, so there is no room for a further option.
    std::vector<AreaOption> full(kShortlistCap, AreaOption(LayoutOption{}));
    const Case cases[] = {
        {"one area", {sheet_of(2500, 1250)}, {area_of(3000, 2000, 100)}, {seeded_with(800)}},
        {"no sheets",
         {},
         {area_of(3000, 2000, 100), area_of(800, 800, 100)},
         {{}, seeded_with(800)}},
        {"narrow sheets",
         {sheet_of(2440, 600)},
         {area_of(3000, 2000, 100), area_of(800, 800, 100)},
         {{}, seeded_with(800)}},
        {"only layouts lead the lists",
         {sheet_of(2500, 1250)},
         {area_of(3000, 2000, 100), area_of(800, 800, 100)},
         {{AreaOption(LayoutOption{})}, {AreaOption(LayoutOption{})}}},
        {"voids, a lay direction, horizontal joists",
         {sheet_of(2500, 1250)},
         {voids, laid, horizontal_joists, area_of(100, 100, 100)},
         {{}, {}, {}, seeded_with(800)}},
        {"full shortlists",
         {sheet_of(2500, 1250)},
         {area_of(3000, 2000, 100), area_of(3000, 2000, 100)},
         {full,
          [&] {
              auto l = full;
              // A tree in front gives this list a usable seed. The full lists are then the reason
              // that nothing is added, not a missing seed.
              l.front() = AreaOption::tree(leaf(800, 800));
              return l;
          }()}},
    };
    for (const Case& c : cases) {
        // The step changes its argument, so it gets a copy and the case stays as the reference for
        // the comparison below.
        auto lists = c.lists;
        EXPECT_EQ(couple_area_options(c.sheets, c.areas, lists), 0u) << c.name;
        EXPECT_EQ(lists, c.lists) << c.name;
    }
}

}  // namespace
}  // namespace korva::panelizer
