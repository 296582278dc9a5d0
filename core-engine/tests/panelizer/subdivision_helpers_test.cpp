/*
 * Checks the small building blocks under the panelizer: measuring, normalizing and flattening
 * subdivision trees, testing them against stock and joists, filing leaves as panels, choosing cut
 * positions, and ordering and comparing options. Trees are built by hand from rows, which add up
 * widths, and columns, which add up heights. The expected values are written out, so a change in
 * rounding, tie order or saturation shows up here first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "panelizer/area_option.hpp"
#include "panelizer/panel_catalogue.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"
#include "panelizer_fixtures.hpp"

namespace korva::panelizer {
namespace {

using Node = SubdivisionNode;
using test::AreaSpec;
using test::stock_sheet;
using test::target_area;

// The remainder is handed out one unit at a time from the front: 1000 / 3 is 333 with 1 left, so
// the first part is 334. Zero parts return the whole length instead of dividing by zero, and 2
// over 4 parts yields parts of length 0.
TEST(SplitEvenly, FirstPartsTakeTheRemainder) {
    EXPECT_EQ(split_evenly(1000, 3), (std::vector<Mm>{334, 333, 333}));
    EXPECT_EQ(split_evenly(10, 1), (std::vector<Mm>{10}));
    EXPECT_EQ(split_evenly(7, 0), (std::vector<Mm>{7}));
    EXPECT_EQ(split_evenly(2, 4), (std::vector<Mm>{1, 1, 0, 0}));
}

TEST(SubdivisionSize, RowsAndColumns) {
    // Sizes add along the split axis and stay the same across it: 600 + 400 wide, still 1200 high.
    const Node row = Node::row({Node::leaf(600, 1200), Node::leaf(400, 1200)});
    EXPECT_EQ(subdivision_size(row), (TreeSize{1000, 1200}));
    const Node column = Node::column({Node::leaf(600, 300), Node::leaf(600, 900)});
    EXPECT_EQ(subdivision_size(column), (TreeSize{600, 1200}));
    // A split without children measures 0 x 0 and is not an error.
    EXPECT_EQ(subdivision_size(Node::row({})), (TreeSize{0, 0}));
}

// A row whose widths wrap to the area's width in 32 bits must not pass as that width.
TEST(SubdivisionSize, SumAboveThirtyTwoBitsNeverEqualsAnArea) {
    // The widths sum to 4294968296, which in 32 bits would wrap to exactly 1000, the width asked
    // for below. Keeping the sum in 64 bits is what makes the size test refuse this row.
    const Node row =
        Node::row({Node::leaf(std::numeric_limits<Mm>::max(), 100), Node::leaf(1001, 100)});
    EXPECT_EQ(subdivision_size(row).width, 4294967295ull + 1001);
    EXPECT_FALSE(tree_has_size(row, 1000, 100));
}

TEST(NormalizeSubdivisionTree, FlattensSameAxisAndUnwrapsSingleChildren) {
    // An inner row continues the outer row's axis, so its children can move up without shifting a
    // leaf.
    Node nested = Node::row(
        {Node::leaf(600, 1200), Node::row({Node::leaf(600, 1200), Node::leaf(600, 1200)})});
    normalize_subdivision_tree(nested);
    EXPECT_EQ(nested,
              Node::row({Node::leaf(600, 1200), Node::leaf(600, 1200), Node::leaf(600, 1200)}));

    // A split with one child divides nothing, so the leaf replaces it, even at the root.
    Node single = Node::column({Node::leaf(600, 1200)});
    normalize_subdivision_tree(single);
    EXPECT_EQ(single, Node::leaf(600, 1200));

    // A column inside a row stays; an empty same-axis child disappears; a child reduced to one
    // leaf is kept as that leaf.
    Node mixed = Node::row({Node::column({Node::leaf(300, 600), Node::leaf(300, 600)}),
                            Node::row({}), Node::column({Node::leaf(200, 1200)})});
    // Changes the tree in place. The first column survives because its axis differs from the row's
    // and it has two children.
    normalize_subdivision_tree(mixed);
    EXPECT_EQ(mixed, Node::row({Node::column({Node::leaf(300, 600), Node::leaf(300, 600)}),
                                Node::leaf(200, 1200)}));
}

TEST(CollectSubdivisionLeaves, OffsetsFollowTheSplitAxis) {
    std::vector<Rect> leaves;
    // In a row the second leaf starts where the first one's width ends, at x 600, while y stays at
    // 0.
    collect_subdivision_leaves(Node::row({Node::leaf(600, 1200), Node::leaf(400, 1200)}), 0, 0,
                               leaves);
    EXPECT_EQ(leaves, (std::vector<Rect>{{0, 0, 600, 1200}, {600, 0, 400, 1200}}));

    leaves.clear();
    const Node grid = Node::column(
        {Node::row({Node::leaf(500, 300), Node::leaf(500, 300)}), Node::leaf(1000, 700)});
    // The start offset is added to the whole tree: the row's leaves begin at 10 and 510, and the
    // leaf above the 300 high row begins at y 20 + 300 = 320. The function appends, so the vector
    // is cleared between cases.
    collect_subdivision_leaves(grid, 10, 20, leaves);
    EXPECT_EQ(leaves,
              (std::vector<Rect>{{10, 20, 500, 300}, {510, 20, 500, 300}, {10, 320, 1000, 700}}));

    // Offsets stop at the top of the range instead of wrapping.
    leaves.clear();
    // The second leaf would start at the maximum - 50 + 100, past the range; wrapping would place
    // it at 49, near the origin.
    collect_subdivision_leaves(Node::row({Node::leaf(100, 10), Node::leaf(100, 10)}),
                               std::numeric_limits<Mm>::max() - 50, 0, leaves);
    EXPECT_EQ(leaves.back().x, std::numeric_limits<Mm>::max());
}

TEST(CheckSubtreeFits, SupportRuleAndSplitShape) {
    // The sheet is large enough for the pieces in the table, so the refusals come from joists or
    // shape and not from stock.
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    // Joist lines fall at 0, 400 and 800, and the right side at 1150 lies on none of them, so a
    // piece can end there just because the area's edge is exempt.
    const TargetArea joists = target_area(
        AreaSpec{.width = 1150, .height = 1200, .min_piece_width = 100, .joist_spacing = 400});
    struct Case {
        std::string_view name;
        Node node;
        Mm x;
        bool fits;
    };
    // The leaf from 600 fails at its start, and the one from 800 to 1100 at its end, while 800 to
    // 1150 reaches the edge. In a split the children must share the size across the axis, so 1200
    // beside 1100 fails even though their joints lie on joists.
    const Case cases[] = {
        {"leaf starting between joists", Node::leaf(400, 1200), 600, false},
        {"leaf ending on the area's right side", Node::leaf(350, 1200), 800, true},
        {"leaf ending between joists", Node::leaf(300, 1200), 800, false},
        {"leaf from a joist to a joist", Node::leaf(400, 1200), 400, true},
        {"row whose second child is lower",
         Node::row({Node::leaf(400, 1200), Node::leaf(400, 1100)}), 0, false},
        {"row with a zero-width child",
         Node::row({Node::leaf(400, 1200), Node::leaf(0, 1200), Node::leaf(400, 1200)}), 0, false},
        {"row on the joists", Node::row({Node::leaf(400, 1200), Node::leaf(750, 1200)}), 0, true},
        {"empty split", Node::row({}), 0, false},
    };
    for (const Case& c : cases) {
        auto fits = check_subtree_fits(
            c.node, c.x, 0,
            {.sheets = sheets, .area = joists, .orientation = model::ResolvedGrain::NONE});
        // A tree that does not fit is a successful answer of false; an error is kept for stock
        // that cannot be used.
        ASSERT_TRUE(fits.has_value()) << c.name;
        EXPECT_EQ(*fits, c.fits) << c.name;
    }
}

TEST(CheckSubtreeFits, ZeroJoistSpacingFailsEveryLeaf) {
    // The leaf covers the whole area and fits the sheet, so the zero spacing alone causes the
    // refusal. It is a plain false, not an error, and must not reach a division.
    const TargetArea area = target_area(
        AreaSpec{.width = 1000, .height = 1000, .min_piece_width = 100, .joist_spacing = 0});
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    EXPECT_EQ(check_subtree_fits(
                  Node::leaf(1000, 1000), 0, 0,
                  {.sheets = sheets, .area = area, .orientation = model::ResolvedGrain::NONE}),
              false);
}

TEST(CheckSubtreeFits, SheetsAndMinimumWidth) {
    // The least piece width is left at the spec's default of 100, which the 99 wide leaf below
    // misses by 1.
    const TargetArea area = target_area(AreaSpec{.width = 1000, .height = 3000});
    // The second sheet takes the piece the first one cannot.
    const std::vector<StockSheet> sheets{stock_sheet(1000, 1000), stock_sheet(1200, 3100)};
    const FitTarget fit_target{
        .sheets = sheets, .area = area, .orientation = model::ResolvedGrain::NONE};
    EXPECT_EQ(check_subtree_fits(Node::leaf(1000, 3000), 0, 0, fit_target), true);
    EXPECT_EQ(check_subtree_fits(Node::leaf(99, 3000), 0, 0, fit_target), false);
    // An invalid trim is the fit test's error, passed on.
    const std::vector<StockSheet> bad{stock_sheet(1000, 1000, GrainDirection::NONE, 500, "B")};
    // Trimming 500 from both sides of a 1000 sheet leaves nothing usable. The error has to come
    // through as it is, since false would suggest that the piece was merely too large.
    auto r = check_subtree_fits(
        Node::leaf(500, 500), 0, 0,
        {.sheets = bad, .area = area, .orientation = model::ResolvedGrain::NONE});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "invalid stock sheet 'B': usable dimensions must be positive after edge trim "
              "(1000x1000 mm, trim=500 mm)");
}

TEST(CheckTreeFitsArea, SizeStockAndLayAxis) {
    const TargetArea area = target_area(
        AreaSpec{.width = 1220, .height = 2440, .lay_direction = LayDirection::HORIZONTAL});
    const Node whole = Node::leaf(1220, 2440);
    // Grain along x: a horizontal lay direction wants the piece as it stands, which does not fit.
    const StockSheet grained = stock_sheet(2440, 1220, GrainDirection::HORIZONTAL);
    EXPECT_EQ(check_tree_fits_area_one_sheet(whole, grained, area), false);
    TargetArea vertical = area;
    vertical.lay_direction = LayDirection::VERTICAL;
    // With a vertical lay direction the piece is turned on the sheet, so 1220 x 2440 becomes 2440
    // x 1220 and fills it exactly.
    EXPECT_EQ(check_tree_fits_area_one_sheet(whole, grained, vertical), true);
    // An empty stock list fits nothing and gives false, not an error.
    EXPECT_EQ(check_tree_fits_area(whole, {}, vertical), false);
    // The piece would fit the sheet, but the tree is 10 narrower than the area, and a tree must
    // match the area's size exactly.
    EXPECT_EQ(check_tree_fits_area(Node::leaf(1210, 2440), std::vector{grained}, vertical), false);
}

TEST(IsCornerVoid, CornersOnly) {
    struct Case {
        VoidRect v;
        bool corner;
    };
    // The area is 1000 x 800. A corner void touches one vertical and one horizontal side: 600 +
    // 400 = 1000 and 500 + 300 = 800 meet at the top right. One that spans the full width touches
    // both vertical sides and is refused, as are a void without width and one that touches just
    // the left side.
    const Case cases[] = {
        {test::void_rect(600, 0, 400, 300), true},   {test::void_rect(0, 0, 200, 300), true},
        {test::void_rect(600, 500, 400, 300), true}, {test::void_rect(300, 0, 400, 300), false},
        {test::void_rect(0, 0, 1000, 300), false},   {test::void_rect(0, 0, 0, 300), false},
        {test::void_rect(0, 300, 200, 200), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_corner_void(c.v, 1000, 800), c.corner)
            << c.v.x << "," << c.v.y << " " << c.v.width << "x" << c.v.height;
    }
}

TEST(RegisterLeafPanel, KeyAndTurnByGrainAndLayAxis) {
    using G = model::ResolvedGrain;
    struct Case {
        std::string_view name;
        model::ResolvedGrain grain;
        model::ResolvedGrain lay_axis;
        PanelKey key;
        bool rotated;
    };
    // The leaf is 600 x 1200 throughout. Without grain the lay axis is ignored and the long side
    // goes first, so both positions of a piece share a key. With grain the sides are swapped just
    // when the lay axis runs across it. The flag records that the key is turned against the leaf.
    const Case cases[] = {
        {"no grain: long side first", G::NONE, G::HORIZONTAL, {1200, 600, {}}, true},
        {"grain and lay axis agree", G::VERTICAL, G::VERTICAL, {600, 1200, {}}, false},
        {"free lay axis", G::VERTICAL, G::NONE, {600, 1200, {}}, false},
        {"lay axis across the grain", G::VERTICAL, G::HORIZONTAL, {1200, 600, {}}, true},
    };
    for (const Case& c : cases) {
        // Fresh containers for each case, because filing adds to what is already there and the
        // counts below expect a single entry.
        PanelCatalogue catalogue;
        std::vector<AssemblyPlacement> placements;
        register_leaf_panel({.grain = c.grain,
                             .lay_axis = c.lay_axis,
                             .quantity = 3,
                             .catalogue = catalogue,
                             .placements = placements},
                            {10, 20, 600, 1200});
        ASSERT_EQ(catalogue.panels.size(), 1u) << c.name;
        EXPECT_EQ(catalogue.panels.begin()->first, c.key) << c.name;
        EXPECT_EQ(catalogue.panels.begin()->second.quantity, 3u) << c.name;
        ASSERT_EQ(placements.size(), 1u) << c.name;
        EXPECT_EQ(placements[0].rotated, c.rotated) << c.name;
        // The placement keeps the leaf's own position and size even when the key has its sides
        // swapped.
        EXPECT_EQ(placements[0].rect(), (Rect{10, 20, 600, 1200})) << c.name;
        EXPECT_EQ(placements[0].panel_id, catalogue.panels.begin()->second.id) << c.name;
    }
}

TEST(RegisterLeafPanel, QuantitiesAddAndSaturate) {
    PanelCatalogue catalogue;
    std::vector<AssemblyPlacement> placements;
    // Two pieces of 4000000000 exceed the 32-bit maximum of 4294967295, so the second call must
    // stop at the maximum instead of wrapping to a smaller quantity.
    const LeafFiling filing{.grain = model::ResolvedGrain::NONE,
                            .lay_axis = model::ResolvedGrain::NONE,
                            .quantity = 4000000000u,
                            .catalogue = catalogue,
                            .placements = placements};
    register_leaf_panel(filing, {0, 0, 600, 1200});
    // The same piece lying the other way; without grain it lands on the first one's key.
    register_leaf_panel(filing, {0, 0, 1200, 600});
    ASSERT_EQ(catalogue.panels.size(), 1u);
    EXPECT_EQ(catalogue.panels.begin()->second.id, "P-1200x600");
    EXPECT_EQ(catalogue.panels.begin()->second.quantity, std::numeric_limits<Mm>::max());
    // One placement per call: the quantity multiplies the panel, not its places in the area.
    EXPECT_EQ(placements.size(), 2u);
}

TEST(BuildStripRow, OneLeafOrARow) {
    // The first argument is the strip's breadth and the list holds the lengths along it. The flag
    // sets the strip along x, otherwise it stands upright. A single length gives a bare leaf, with
    // no split around it.
    EXPECT_EQ(build_strip_row(600, {2400}, true), Node::leaf(2400, 600));
    EXPECT_EQ(build_strip_row(600, {2400}, false), Node::leaf(600, 2400));
    EXPECT_EQ(build_strip_row(600, {1200, 800}, false),
              Node::column({Node::leaf(600, 1200), Node::leaf(600, 800)}));
}

TEST(CollectValidCutPositions, BoundsPiecesAndJoists) {
    const std::vector<Mm> candidates{0, 100, 300, 600, 700, 1200, 1900, 2000};
    // Span 0..2000, first piece at most 1500, pieces at least 200.
    const CutWindow window{
        .lo = 0, .hi = 2000, .greatest_first = 1500, .least = 200, .exempt_a = 0, .exempt_b = 2000};
    EXPECT_EQ(collect_valid_cut_positions(candidates, window),
              (std::vector<Mm>{300, 600, 700, 1200}));
    // Joists every 600: only lines on them, or an exempt position.
    CutWindow joists = window;
    joists.joist_spacing = 600;
    joists.exempt_a = 700;
    // 300 is dropped for lying between joists, while 700 stays as an exempt position. Exemption
    // lifts the joist rule alone: 2000 is exempt too and is still refused by the length bounds.
    EXPECT_EQ(collect_valid_cut_positions(candidates, joists), (std::vector<Mm>{600, 700, 1200}));
    // A zero spacing does not filter.
    CutWindow zero = window;
    // Differs from the fit check above, where a zero spacing refuses the leaf.
    zero.joist_spacing = 0;
    EXPECT_EQ(collect_valid_cut_positions(candidates, zero),
              (std::vector<Mm>{300, 600, 700, 1200}));
}

TEST(SubdivisionSortKey, LeavesThenWidthThenHeight) {
    std::vector<Node> trees{
        Node::row({Node::leaf(500, 1000), Node::leaf(500, 1000)}),
        Node::leaf(1000, 1000),
        Node::leaf(900, 1000),
        Node::column({Node::leaf(1000, 500), Node::leaf(1000, 500)}),
        Node::leaf(900, 800),
    };
    // The key is the leaf count, then the width, then the height, so the three single leaves come
    // before the two-leaf trees. The row and the column both have two leaves and measure 1000 x
    // 1000; their order is kept by the stable sort, not by the key.
    std::stable_sort(trees.begin(), trees.end(), subdivision_sort_key);
    EXPECT_EQ(trees[0], Node::leaf(900, 800));
    EXPECT_EQ(trees[1], Node::leaf(900, 1000));
    EXPECT_EQ(trees[2], Node::leaf(1000, 1000));
    // Equal keys keep their order.
    EXPECT_EQ(trees[3], Node::row({Node::leaf(500, 1000), Node::leaf(500, 1000)}));
}

TEST(OptionEquality, TreesLayoutsAndCutoutIds) {
    const AreaOption tree = AreaOption::tree(Node::leaf(100, 100));
    LayoutOption layout;
    layout.notched_pieces.push_back(
        NotchedPiece{{test::void_rect(0, 0, 10, 10, "a")}, 0, 0, 100, 100});
    layout.placed_trees.push_back(PlacedTree{100, 0, Node::leaf(50, 100)});
    // Copies that differ from the original in one field each, so a failed comparison points at the
    // field that was overlooked.
    LayoutOption other_id = layout;
    other_id.notched_pieces[0].cutouts[0].id = "b";
    LayoutOption other_axis = layout;
    other_axis.orientation = 0;

    EXPECT_TRUE(area_option_eq(tree, AreaOption::tree(Node::leaf(100, 100))));
    EXPECT_FALSE(area_option_eq(tree, AreaOption::tree(Node::leaf(100, 90))));
    EXPECT_FALSE(area_option_eq(tree, AreaOption(layout)));
    EXPECT_TRUE(area_option_eq(AreaOption(layout), AreaOption(layout)));
    // Geometry alone is not enough: the same cutout under another id makes a different option.
    EXPECT_FALSE(area_option_eq(AreaOption(layout), AreaOption(other_id)));
    EXPECT_FALSE(area_option_eq(AreaOption(layout), AreaOption(other_axis)));

    // Comparison is by structure, so a row around one leaf differs from the bare leaf although
    // both cover the same rectangle. Trees have to be normalized first if such wrappers should not
    // count.
    EXPECT_TRUE(subdivision_node_ne(Node::leaf(1, 2), Node::row({Node::leaf(1, 2)})));
    EXPECT_FALSE(subdivision_node_ne(Node::row({Node::leaf(1, 2)}), Node::row({Node::leaf(1, 2)})));
    // The sides are compared in order: 2 x 1 does not match 1 x 2, so the match is the second
    // entry.
    EXPECT_TRUE(contains_node(Node::leaf(1, 2), {Node::leaf(2, 1), Node::leaf(1, 2)}));
    EXPECT_FALSE(contains_node(Node::leaf(1, 2), {}));
    EXPECT_TRUE(placed_trees_eq(layout.placed_trees, layout.placed_trees, 1));
    EXPECT_FALSE(placed_trees_eq(layout.placed_trees, {}, 1));
}

}  // namespace
}  // namespace korva::panelizer
