/*
 * Runs panelize_area on areas with known voids and checks which options come back, in what order,
 * and what error a refusal carries. Sheet, cutting mode, notch switch and area together decide the
 * route: a corner void on a large sheet gives a notched piece over the whole area, a narrow sheet
 * gives layouts laid in one direction, and an area without voids gives plain trees. joist_layout
 * and fewest_option_pieces are called directly, the second being held against the smallest piece
 * count among the options built from the same arguments.
 */
#include "panelizer/panelize_area.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panelizer/tree_shape.hpp"
#include "panelizer_fixtures.hpp"

namespace korva::panelizer {
namespace {

using test::AreaSpec;
using test::stock_sheet;
using test::target_area;
using test::void_rect;

bool has_notched(const AreaOption& option) {
    const auto* layout = option.as_layout();
    return layout != nullptr && !layout->notched_pieces.empty();
}

// The floor of the worked example: 2400 x 1200 with a 600 x 400 corner void, notched panels
// through `allow_l_shapes`, minimum piece 300.
TargetArea corner_void_floor(Mm void_x = 0) {
    // The void keeps y 0 and slides along that edge: at void_x 0 it fills a corner, at 900 it
    // spans 900 to 1500 and leaves solid parts on both sides.
    return target_area(AreaSpec{.width = 2400,
                                .height = 1200,
                                .min_piece_width = 300,
                                .voids = {void_rect(void_x, 0, 600, 400)},
                                .allow_l_shapes = true});
}

TEST(PanelizeArea, CornerVoidBecomesOneNotchedPiece) {
    const StockSheet sheet = stock_sheet(2500, 1250);
    auto options = panelize_area(sheet, corner_void_floor(), CuttingMode::FREE_CUT, std::nullopt,
                                 CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value()) << options.error().message();
    ASSERT_FALSE(options->empty());
    const auto* first = options->front().as_layout();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->notched_pieces.size(), 1u);
    const NotchedPiece& piece = first->notched_pieces[0];
    // The whole 2400 x 1200 area fits the 2500 x 1250 sheet, so a single piece with the void cut
    // out can cover it. Its arms are 2400 - 600 = 1800 and 1200 - 400 = 800, above the minimum of
    // 300.
    EXPECT_EQ((Rect{piece.x, piece.y, piece.width, piece.height}), (Rect{0, 0, 2400, 1200}));
    EXPECT_EQ(piece.cutouts, std::vector<VoidRect>{void_rect(0, 0, 600, 400)});
    EXPECT_TRUE(first->placed_trees.empty());
    EXPECT_FALSE(first->course_aligned);
    // The narrow-sheet test sees 0 for horizontal and 1 for vertical layouts; the whole-area piece
    // carries 2 instead.
    EXPECT_EQ(first->orientation, 2);
    EXPECT_LE(options->size(), kMaxAreaOptions);
}

TEST(PanelizeArea, NoWholeAreaNotchWhereTheRulesSayNo) {
    const StockSheet sheet = stock_sheet(2500, 1250);
    struct Case {
        std::string name;
        TargetArea area;
        CuttingMode mode;
        // Empty leaves the decision to the area's allow_l_shapes; a value takes its place for this
        // run.
        std::optional<bool> allow;
    };
    TargetArea not_allowed = corner_void_floor();
    not_allowed.allow_l_shapes = false;
    // Each case departs in one condition from the floor that does give a whole-area notch, so a
    // failure names the rule that stopped holding.
    const Case cases[] = {
        {"guillotine", corner_void_floor(), CuttingMode::GUILLOTINE, std::nullopt},
        {"void in the middle of an edge", corner_void_floor(900), CuttingMode::FREE_CUT,
         std::nullopt},
        {"the run's switch off", corner_void_floor(), CuttingMode::FREE_CUT, false},
        {"the area's switch off", not_allowed, CuttingMode::FREE_CUT, std::nullopt},
    };
    for (const Case& c : cases) {
        auto options = panelize_area(sheet, c.area, c.mode, c.allow, CourseAlignmentMode::NONE);
        ASSERT_TRUE(options.has_value()) << c.name << ": " << options.error().message();
        EXPECT_FALSE(options->empty()) << c.name;
        // Two-rectangle L pieces may still join parts of the area; never the whole of it.
        EXPECT_TRUE(std::none_of(options->begin(), options->end(), [](const AreaOption& o) {
            const auto* layout = o.as_layout();
            return layout != nullptr &&
                   std::any_of(layout->notched_pieces.begin(), layout->notched_pieces.end(),
                               [](const NotchedPiece& p) { return p.width == 2400 && p.height == 1200; });
        })) << c.name;
        // The void in the middle of an edge is left out of this stricter check, because two
        // rectangles may still join into an L there, as the next test shows.
        if (c.mode == CuttingMode::GUILLOTINE || c.allow == false || !c.area.allow_l_shapes) {
            EXPECT_TRUE(std::none_of(options->begin(), options->end(), has_notched)) << c.name;
        }
    }
    // The run's switch overrides the area's.
    auto forced =
        panelize_area(sheet, not_allowed, CuttingMode::FREE_CUT, true, CourseAlignmentMode::NONE);
    ASSERT_TRUE(forced.has_value());
    EXPECT_TRUE(has_notched(forced->front()));
}

// Two rectangles of a layout that make an L with one corner of their bounding box become one
// notched piece, cut-out "l-notch", the layout's other rectangles placed trees beside it.
TEST(PanelizeArea, TwoRectanglesOfALayoutJoinIntoAnLPiece) {
    const StockSheet sheet = stock_sheet(2500, 1250);
    // Picks layouts with one notched piece whose one cut-out is named l-notch, which leaves out
    // pieces cut around a void under another id. The returned pointers refer to elements of the
    // options vector, so they are valid only until options is assigned again; the checks below
    // collect a new list after each assignment.
    auto l_pieces = [](const std::vector<AreaOption>& options) {
        std::vector<const LayoutOption*> out;
        for (const AreaOption& o : options) {
            const auto* layout = o.as_layout();
            if (layout == nullptr || layout->notched_pieces.size() != 1) continue;
            const auto& cutouts = layout->notched_pieces[0].cutouts;
            if (cutouts.size() == 1 && cutouts[0].id == "l-notch") out.push_back(layout);
        }
        return out;
    };
    // A void in the middle of the bottom edge: the left part and the part above the void join.
    auto options = panelize_area(sheet, corner_void_floor(900), CuttingMode::FREE_CUT, std::nullopt,
                                 CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value()) << options.error().message();
    const auto found = l_pieces(*options);
    ASSERT_FALSE(found.empty());
    for (const LayoutOption* layout : found) {
        const NotchedPiece& piece = layout->notched_pieces[0];
        const VoidRect& notch = piece.cutouts[0];
        // The box fits the sheet, both arms are at least the minimum piece, and the notch is a
        // corner of the piece.
        EXPECT_LE(std::max(piece.width, piece.height), 2500u);
        // Comparing the shorter side with the shorter and the longer with the longer allows the
        // piece to be turned on the sheet.
        EXPECT_LE(std::min(piece.width, piece.height), 1250u);
        // Box less notch is the width of an arm: a 1500 wide box with a 600 wide notch leaves 900,
        // which passes the minimum of 300.
        EXPECT_GE(piece.width - notch.width, 300u);
        EXPECT_GE(piece.height - notch.height, 300u);
        // The notch must touch a side in x and also one in y; touching in one direction alone
        // would make it a slot in an edge.
        EXPECT_TRUE(notch.x == 0 || notch.x + notch.width == piece.width);
        EXPECT_TRUE(notch.y == 0 || notch.y + notch.height == piece.height);
        EXPECT_FALSE(layout->placed_trees.empty());
    }
    // The corner void: the whole-area piece first, then the L of the layout's two rectangles.
    options = panelize_area(sheet, corner_void_floor(), CuttingMode::FREE_CUT, std::nullopt,
                            CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value());
    const auto corner = l_pieces(*options);
    ASSERT_FALSE(corner.empty());
    // Two rectangles that fill the area around the corner void, such as 1800 x 1200 beside 600 x
    // 800, have the area itself as their bounding box, so the missing corner is again the 600 x
    // 400 void.
    const NotchedPiece& whole = corner.front()->notched_pieces[0];
    EXPECT_EQ((Rect{whole.x, whole.y, whole.width, whole.height}), (Rect{0, 0, 2400, 1200}));
    EXPECT_EQ((Rect{whole.cutouts[0].x, whole.cutouts[0].y, whole.cutouts[0].width, whole.cutouts[0].height}),
              (Rect{0, 0, 600, 400}));
    // Not in GUILLOTINE mode, and not with a sheet too small for any pair's box.
    options = panelize_area(sheet, corner_void_floor(900), CuttingMode::GUILLOTINE, std::nullopt,
                            CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(l_pieces(*options).empty());
    options = panelize_area(stock_sheet(1000, 1250), corner_void_floor(900), CuttingMode::FREE_CUT,
                            std::nullopt, CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value()) << options.error().message();
    EXPECT_TRUE(l_pieces(*options).empty());
}

TEST(PanelizeArea, AreaWithoutVoidsGivesTheDivisionAsTrees) {
    const TargetArea area = target_area(AreaSpec{.width = 2400, .height = 1200});
    auto options = panelize_area(stock_sheet(2500, 1250), area, CuttingMode::FREE_CUT, std::nullopt,
                                 CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value()) << options.error().message();
    ASSERT_FALSE(options->empty());
    for (const AreaOption& option : *options) {
        // Options may divide the area in different ways, but without voids each must be a tree
        // that adds up to the full 2400 x 1200.
        ASSERT_NE(option.as_tree(), nullptr);
        EXPECT_TRUE(tree_has_size(option.as_tree()->root, 2400, 1200));
    }
}

TEST(PanelizeArea, Failures) {
    TargetArea along_joists = corner_void_floor();
    along_joists.lay_direction = LayDirection::HORIZONTAL;
    along_joists.joist_spacing = 600;
    along_joists.joist_axis = CutAxis::HORIZONTAL;
    // The lay direction is refused before the sheet is looked at.
    auto refused = panelize_area(stock_sheet(1000, 1000, GrainDirection::NONE, 500), along_joists,
                                 CuttingMode::FREE_CUT, std::nullopt, CourseAlignmentMode::NONE);
    // A trim of 500 leaves nothing of this 1000 x 1000 sheet, so both inputs are bad at once and
    // the error kind tells which check ran first.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), EngineError::Kind::InvalidJoistSpacing);

    auto trimmed =
        panelize_area(stock_sheet(1000, 1250, GrainDirection::NONE, 500, "S1"), corner_void_floor(),
                      CuttingMode::FREE_CUT, std::nullopt, CourseAlignmentMode::NONE);
    ASSERT_FALSE(trimmed.has_value());
    // The trim comes off both sides: 1000 - 2 * 500 = 0 in width, while 1250 - 2 * 500 = 250 is
    // left in height, so one exhausted side is enough to refuse the sheet. The text reports the
    // untrimmed size.
    EXPECT_EQ(trimmed.error().message(),
              "invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
              "(1000x1250 mm, trim=500 mm)");

    // Every piece would have to be at least 1000 wide: no layout passes.
    TargetArea wide_pieces = corner_void_floor();
    wide_pieces.min_piece_width = 1000;
    auto plain = panelize_area(stock_sheet(2500, 1250), wide_pieces, CuttingMode::FREE_CUT,
                               std::nullopt, CourseAlignmentMode::NONE);
    ASSERT_FALSE(plain.has_value());
    // The message is compared in full, including the Turkish letters and the multiplication sign,
    // so a rewording in the engine has to be matched here byte for byte.
    EXPECT_EQ(plain.error().message(),
              "no feasible packing solution found: boşluklu 'A1' (2400×1200 mm) alanı "
              "min_piece_width=1000 mm ve 2500×1250 mm plaka kısıtlarıyla bölünemedi");

    // A narrow sheet takes the direction route, whose text names the lay direction.
    auto direction = panelize_area(stock_sheet(2500, 600), wide_pieces, CuttingMode::FREE_CUT,
                                   std::nullopt, CourseAlignmentMode::NONE);
    ASSERT_FALSE(direction.has_value());
    EXPECT_EQ(direction.error().message(),
              "no feasible packing solution found: boşluklu 'A1' (2400×1200 mm) alanı 2500×600 mm "
              "plaka, Auto yönü ve min_parça=1000 mm ile tutarlı tek yönde bölünemedi");
}

TEST(PanelizeArea, NarrowSheetTriesBothOrientationsHorizontalFirst) {
    const TargetArea area = target_area(AreaSpec{.width = 2400,
                                                 .height = 1200,
                                                 .min_piece_width = 100,
                                                 .voids = {void_rect(1000, 400, 400, 400)}});
    auto options = panelize_area(stock_sheet(2500, 600), area, CuttingMode::GUILLOTINE,
                                 std::nullopt, CourseAlignmentMode::NONE);
    ASSERT_TRUE(options.has_value()) << options.error().message();
    // The count and the layout form are asserted before the orientations are read, since at()
    // throws past the end and a tree option has no layout to dereference.
    ASSERT_GE(options->size(), 2u);
    ASSERT_NE(options->at(0).as_layout(), nullptr);
    ASSERT_NE(options->at(1).as_layout(), nullptr);
    EXPECT_EQ(options->at(0).as_layout()->orientation, 0);
    EXPECT_EQ(options->at(1).as_layout()->orientation, 1);
}

TEST(JoistLayout, LinesThatCrowdAVoidAreSkipped) {
    // Joists every 600; a void from 650 to 1150: the line at 600 lies 50 before it (skipped with a
    // minimum of 100), the line at 1200 lies 50 after it (skipped too); 1800 is used.
    TargetArea crowded = target_area(AreaSpec{.width = 2400,
                                              .height = 1200,
                                              .min_piece_width = 100,
                                              .joist_spacing = 600,
                                              .voids = {void_rect(650, 0, 500, 400)}});
    // Strips run from x 0 to the next usable line, 1800, and then to the border. In the first
    // strip the void's sides split the part up to y 400 into 0 to 650 and 1150 to 1800; past y 400
    // one rectangle spans the full 1800. The parts total 2,680,000, which is 2400 x 1200 less the
    // 500 x 400 void. The order of the rectangles is compared too.
    EXPECT_EQ(
        joist_layout(crowded),
        (std::vector<Rect>{
            {0, 0, 650, 400}, {1150, 0, 650, 400}, {0, 400, 1800, 800}, {1800, 0, 600, 1200}}));
    // A void side exactly on a line does not stop it.
    TargetArea on_line = crowded;
    // The void now ends on the lines at 600 and 1200, a distance of 0, so all three lines cut. The
    // strip from 600 to 1200 keeps its part from y 400 on, 600 x 800.
    on_line.voids = {void_rect(600, 0, 600, 400)};
    EXPECT_EQ(
        joist_layout(on_line),
        (std::vector<Rect>{
            {0, 0, 600, 1200}, {600, 400, 600, 800}, {1200, 0, 600, 1200}, {1800, 0, 600, 1200}}));
    on_line.joist_spacing.reset();
    // Without a spacing there are no lines to cut on, and the answer is an empty list, not one
    // undivided rectangle.
    EXPECT_TRUE(joist_layout(on_line).empty());
}

// The fewest pieces counted without building any option is the fewest of the options built,
// for walls and floors the direction route cuts; 0 where the count is not made.
TEST(FewestOptionPieces, IsTheFewestOfTheOptionsBuilt) {
    // A notched piece counts as one however many cut-outs it has, and placed trees add their
    // leaves. The return type is deduced, so subdivision_leaf_count must return the same type as n
    // or this lambda does not compile.
    auto pieces_of = [](const AreaOption& o) {
        if (const auto* tree = o.as_tree()) return subdivision_leaf_count(tree->root);
        std::uint64_t n = o.as_layout()->notched_pieces.size();
        for (const PlacedTree& t : o.as_layout()->placed_trees) n += subdivision_leaf_count(t.node);
        return n;
    };
    struct Case {
        const char* name;
        AreaSpec area;
        StockSheet sheet;
    };
    // The cases vary what limits a cut. In the wall, a trim of 10 leaves 2420 x 1200 of the sheet,
    // so no piece reaches the full 2500 height. On the floor, the spacing of 625 goes evenly into
    // 2500 and 6250, 4 and 10 times. The third combines a grained sheet with a fixed lay direction
    // and a void that starts at y 0.
    const Case cases[] = {
        {"studded wall with a window",
         {.width = 30000, .height = 2500, .min_piece_width = 100, .joist_spacing = 600,
          .voids = {void_rect(1200, 900, 1200, 1000)}},
         stock_sheet(2440, 1220, GrainDirection::NONE, 10)},
        {"floor, joists across, two ducts",
         {.width = 9000, .height = 6250, .min_piece_width = 150, .joist_spacing = 625,
          .joist_axis = CutAxis::HORIZONTAL,
          .voids = {void_rect(300, 300, 400, 400, "d1"), void_rect(5000, 2000, 800, 600, "d2")}},
         stock_sheet(2500, 1250)},
        {"grained sheet laid vertically",
         {.width = 12000, .height = 2700, .min_piece_width = 100, .joist_spacing = 400,
          .joist_axis = CutAxis::HORIZONTAL, .lay_direction = LayDirection::VERTICAL, .voids = {void_rect(4000, 0, 900, 2100)}},
         stock_sheet(2800, 2070, GrainDirection::VERTICAL)},
    };
    for (const Case& c : cases) {
        const TargetArea area = target_area(c.area);
        auto options = panelize_area(c.sheet, area, CuttingMode::GUILLOTINE, std::nullopt,
                                     CourseAlignmentMode::NONE);
        ASSERT_TRUE(options.has_value()) << c.name << ": " << options.error().message();
        ASSERT_FALSE(options->empty()) << c.name;
        std::uint64_t fewest = pieces_of(options->front());
        for (const AreaOption& o : *options) fewest = std::min(fewest, pieces_of(o));
        // Both functions must get the same arguments; another mode or alignment here would compare
        // counts for different sets of options.
        EXPECT_EQ(fewest_option_pieces(c.sheet, area, CuttingMode::GUILLOTINE, std::nullopt,
                                       CourseAlignmentMode::NONE),
                  fewest)
            << c.name;
    }
    // Not counted: no voids, no supports (the plain route), notched pieces, course alignment.
    const StockSheet sheet = stock_sheet(2440, 1220);
    // A result of 0 means that no count was made and must not be read as an area needing no
    // pieces: this solid one measures 30000 x 2500.
    const TargetArea solid = target_area(AreaSpec{.width = 30000, .height = 2500, .joist_spacing = 600});
    const TargetArea plain = target_area(AreaSpec{.width = 30000, .height = 2500, .voids = {void_rect(0, 0, 500, 500)}});
    const TargetArea notched = target_area(AreaSpec{.width = 30000, .height = 2500, .joist_spacing = 600,
                                                    .voids = {void_rect(0, 0, 500, 500)}});
    EXPECT_EQ(fewest_option_pieces(sheet, solid, CuttingMode::GUILLOTINE, std::nullopt, CourseAlignmentMode::NONE), 0u);
    EXPECT_EQ(fewest_option_pieces(sheet, plain, CuttingMode::GUILLOTINE, std::nullopt, CourseAlignmentMode::NONE), 0u);
    // This area has both a void and joists, so the arguments alone rule out the count: here true
    // with FREE_CUT permits notched pieces, and in the last check the alignment is no longer NONE.
    EXPECT_EQ(fewest_option_pieces(sheet, notched, CuttingMode::FREE_CUT, true, CourseAlignmentMode::NONE), 0u);
    EXPECT_EQ(fewest_option_pieces(sheet, notched, CuttingMode::GUILLOTINE, std::nullopt,
                                   CourseAlignmentMode::FROM_BOTTOM),
              0u);
}

}  // namespace
}  // namespace korva::panelizer
