/*
 * Checks the small list builders that prepare input for the solver: offcuts turned into sheets or
 * sizes, panel values, piece rectangles, split trees and candidate widths. The expected lists fix
 * the order of the entries as well as their content, since a changed order would change what a
 * "first n" cut keeps. Some builders rely on a sort made by the caller, and those tests run the
 * sort with the shared comparator first.
 */
#include "solver/search_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/orderings.hpp"

namespace korva::solver {
namespace {

using panelizer::AreaOption;
using panelizer::SubdivisionNode;
using G = GrainDirection;

// With free grain, AUTO becomes the direction of the longer side: 600x900 turns vertical, 900x600
// horizontal. Under a horizontal requirement an offcut marked vertical is turned, so 900x600
// becomes 600x900, while an AUTO one keeps its sides and just takes the direction. Quantity and
// text survive, and the grain flag ends up set even where it was false.
TEST(SolverNormalizeOffcuts, AutoSettledByShape) {
    const OffcutSheet tall{"t", 600, 900, 1, true, std::nullopt, G::AUTO};
    const OffcutSheet wide{"w", 900, 600, 1, true, std::nullopt, G::AUTO};
    const OffcutSheet vertical{"v", 900, 600, 4, false, std::string("kept"), G::VERTICAL};
    const auto free = normalize_offcuts({tall, wide}, model::ResolvedGrain::NONE);
    EXPECT_EQ(free[0].grain_direction, G::VERTICAL);
    EXPECT_EQ(free[1].grain_direction, G::HORIZONTAL);

    const auto horizontal = normalize_offcuts({vertical, tall}, model::ResolvedGrain::HORIZONTAL);
    EXPECT_EQ(horizontal[0],
              (OffcutSheet{"v", 600, 900, 4, true, std::string("kept"), G::HORIZONTAL}));
    EXPECT_EQ(horizontal[1], (OffcutSheet{"t", 600, 900, 1, true, std::nullopt, G::HORIZONTAL}));
}

// The entries are given out of order on purpose; the result follows the key, with width 600 before
// 900. The kerf and the smallest usable offcut come from the main sheet, since the same saw cuts
// both. Trim and cost do not: the 10 and 99.0 set here must come out as 0.
TEST(OffcutStockSheets, OneVirtualSheetPerEntryInKeyOrder) {
    StockSheet main;
    main.id = "MAIN";
    main.kerf = 4;
    main.min_usable_offcut = 150;
    main.cost = 99.0;
    main.edge_trim = 10;
    const OffcutQuantities q{
        {{900, 600, G::VERTICAL}, 2},
        {{900, 600, G::NONE}, 5},
        {{600, 1200, G::AUTO}, 1},
    };
    const auto sheets = offcut_stock_sheets(q, main);
    ASSERT_EQ(sheets.size(), 3u);
    StockSheet first;
    first.id = "voff-600x1200";
    first.width = 600;
    first.height = 1200;
    first.kerf = 4;
    first.edge_trim = 0;
    first.has_grain = true;
    first.cost = 0.0;
    first.min_usable_offcut = 150;
    first.max_quantity = 1;
    first.grain_direction = G::AUTO;
    EXPECT_EQ(sheets[0], first);
    // NONE comes before VERTICAL in the key's direction order.
    EXPECT_EQ(sheets[1].id, "voff-900x600");
    EXPECT_EQ(sheets[1].grain_direction, G::NONE);
    EXPECT_FALSE(sheets[1].has_grain);
    // The count of the entry becomes the limit on how many such sheets may be used.
    EXPECT_EQ(sheets[1].max_quantity, 5u);
    EXPECT_EQ(sheets[2].grain_direction, G::VERTICAL);
    EXPECT_TRUE(sheets[2].has_grain);
}

// Entries come out by width, height and then the flag, false before true, so 400x600 without grain
// and 400x600 with grain stay two entries with their own counts. An entry without grain is NONE
// whatever the sheet says. One with grain takes the sheet's direction, or AUTO where the sheet
// names none.
TEST(CollectGeneratedOffcuts, GrainFromTheSheetAutoForNone) {
    const GeneratedOffcutCounts counts{
        {{600, 400, true}, 6}, {{400, 600, false}, 6}, {{400, 600, true}, 1}};
    struct Case {
        G direction;
        G grained;
    };
    const Case cases[] = {{G::HORIZONTAL, G::HORIZONTAL},
                          {G::VERTICAL, G::VERTICAL},
                          {G::NONE, G::AUTO},
                          {G::AUTO, G::AUTO}};
    for (const Case& c : cases) {
        const auto out = collect_generated_offcuts(counts, c.direction);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0], (OffcutSheet{"", 400, 600, 6, false, std::nullopt, G::NONE}));
        EXPECT_EQ(out[1], (OffcutSheet{"", 400, 600, 1, true, std::nullopt, c.grained}));
        EXPECT_EQ(out[2], (OffcutSheet{"", 600, 400, 6, true, std::nullopt, c.grained}));
    }
}

TEST(FirstSizes, AtMostN) {
    std::vector<OffcutSheet> offcuts(3);
    offcuts[0].width = 1;
    offcuts[0].height = 2;
    offcuts[1].width = 3;
    offcuts[1].height = 4;
    offcuts[2].width = 5;
    offcuts[2].height = 6;
    EXPECT_EQ(first_offcut_sizes(offcuts, 2), (std::vector<SheetSize>{{1, 2}, {3, 4}}));
    // Asking for more than there is returns the whole list instead of reading past its end.
    EXPECT_EQ(first_offcut_sizes(offcuts, 4).size(), 3u);
    EXPECT_TRUE(first_offcut_sizes(offcuts, 0).empty());
}

// The id decides first, then the size: "S" precedes "S-2" as its prefix, and the two "S" sheets
// are ordered by width. Bytes must compare as unsigned, since 0xC3 read as a signed char is
// negative and would sort before the hyphen.
TEST(CollectSheetUsage, KeyOrderBytesThenSize) {
    SheetUsageMap usage;
    usage[{"S-2", 2440, 1220}] = {1, 50.0};
    usage[{"S", 2800, 2070}] = {2, 80.0};
    usage[{"S", 2440, 1220}] = {3, 40.0};
    usage[{"S\xC3\xBC", 10, 10}] = {1, 1.0};  // a byte above 0x7F sorts after "S-2"
    EXPECT_EQ(collect_sheet_usage(usage), (std::vector<SheetUsageSummary>{
                                              {"S", 2440, 1220, 3, 40.0},
                                              {"S", 2800, 2070, 2, 80.0},
                                              {"S-2", 2440, 1220, 1, 50.0},
                                              {"S\xC3\xBC", 10, 10, 1, 1.0},
                                          }));
}

PanelSpec panel(std::string id, Mm width, Mm height) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = width;
    p.height = height;
    p.quantity = 1;
    return p;
}

// The weight is value divided by area in square metres after cutouts: 2.0 / 0.5 = 4, 5.4 / 0.54 =
// 10 and 0.6 / 0.3 = 2. Both the `cutouts` list and the lone `cutout` reduce the area. The lower
// bound on the area keeps a tiny panel from getting an enormous weight: 1.0 / 0.0001 = 10000
// instead of 40000.
TEST(CollectPanelValues, ValuePerSquareMetreOfNetArea) {
    PanelSpec notched = panel("L", 1000, 600);
    notched.cutouts = {VoidRect{"n", 0, 0, 200, 300}};  // net area 0.54 m²
    PanelSpec single = panel("U", 1000, 600);
    single.cutout = VoidRect{"n", 0, 0, 500, 600};  // only a `cutout`: net area 0.3 m²
    const auto values = collect_panel_values(
        {panel("P", 1000, 500), panel("tiny", 5, 5), notched, single, panel("unvalued", 10, 10)},
        {2.0, 1.0, 5.4, 0.6});
    ASSERT_EQ(values.size(), 5u);
    EXPECT_DOUBLE_EQ(values[0].weight, 4.0);
    EXPECT_EQ(values[0].width, 1000u);
    EXPECT_EQ(values[0].height, 500u);
    // 25 mm² is counted as 0.0001 m².
    EXPECT_DOUBLE_EQ(values[1].weight, 10000.0);
    EXPECT_DOUBLE_EQ(values[2].weight, 10.0);
    EXPECT_DOUBLE_EQ(values[3].weight, 2.0);
    // Past the end of the value list the value is 0.
    EXPECT_DOUBLE_EQ(values[4].weight, 0.0);
}

TEST(FirstPanelSizes, AfterTheWeightOrdering) {
    // The builder sorts the entries by density, highest first, before it takes the first four.
    std::vector<PanelValue> entries{
        {1.0, 1, 1}, {3.0, 3, 3}, {0.5, 2, 2}, {3.0, 4, 4}, {2.0, 5, 5}};
    // The sort must be stable: 3x3 and 4x4 share the weight 3.0 and keep their input order. The
    // 2x2 entry with 0.5 comes last and is cut off.
    std::stable_sort(entries.begin(), entries.end(), by_weight_desc{});
    EXPECT_EQ(first_panel_sizes(std::move(entries), 4),
              (std::vector<SheetSize>{{3, 3}, {4, 4}, {5, 5}, {1, 1}}));
}

TEST(FirstPanelSizes, AtMostN) {
    std::vector<PanelValue> entries{{3.0, 1, 2}, {2.0, 3, 4}, {1.0, 5, 6}};
    // Passes a copy, because the entries are needed again for the call below, which moves them
    // away.
    EXPECT_EQ(first_panel_sizes(std::vector<PanelValue>(entries), 2),
              (std::vector<SheetSize>{{1, 2}, {3, 4}}));
    EXPECT_EQ(first_panel_sizes(std::move(entries), 9).size(), 3u);
}

TEST(SolverClonePieces, PositionSizeAndId) {
    PlacedPiece p;
    p.panel_id = "P";
    p.x = 5;
    p.y = 6;
    p.width = 7;
    p.height = 8;
    p.rotated = true;
    // Only position, size and id are carried over; the rotation flag set above has no place in
    // this rectangle type.
    EXPECT_EQ(clone_pieces({p}), (std::vector<PieceRect>{{5, 6, 7, 8, "P"}}));
}

// The x position outranks y, so the pieces at x = 0, y = 9 come before the one at x = 5, y = 0.
// Equal positions are settled by id, "0" before "A", which makes the order independent of the
// input.
TEST(SolverClonePieces, SortByThePlacementKey) {
    std::vector<PieceRect> rects{{5, 0, 1, 1, "B"}, {0, 9, 1, 1, "A"}, {0, 9, 1, 1, "0"}};
    std::stable_sort(rects.begin(), rects.end(), by_placement_key{});
    EXPECT_EQ(rects,
              (std::vector<PieceRect>{{0, 9, 1, 1, "0"}, {0, 9, 1, 1, "A"}, {5, 0, 1, 1, "B"}}));
}

// The remaining trees keep their order, but the result is shorter than the input, so an index into
// it is not an index into the options.
TEST(CollectOptionTrees, SkipsFixedLayouts) {
    const SubdivisionNode tree = SubdivisionNode::row({SubdivisionNode::leaf(1, 2)});
    const std::vector<AreaOption> options{AreaOption::tree(tree), panelizer::LayoutOption{},
                                          AreaOption::tree(SubdivisionNode::leaf(3, 4))};
    EXPECT_EQ(collect_option_trees(options),
              (std::vector<SubdivisionNode>{tree, SubdivisionNode::leaf(3, 4)}));
}

// Leaves take width first. A row varies the width and shares the height 1200; a column varies the
// height and shares the width 1000.
TEST(LeavesFromSizes, RowAndColumn) {
    EXPECT_EQ(leaves_from_widths({400, 400}, 1200),
              (std::vector<SubdivisionNode>{SubdivisionNode::leaf(400, 1200),
                                            SubdivisionNode::leaf(400, 1200)}));
    EXPECT_EQ(leaves_from_heights({300, 500}, 1000),
              (std::vector<SubdivisionNode>{SubdivisionNode::leaf(1000, 300),
                                            SubdivisionNode::leaf(1000, 500)}));
}

// A width w is kept if it is at least the minimum, leaves the minimum for its neighbour and
// differs from the last argument. With 300 and 800, 600 fails because 300 + 600 = 900, and 500
// goes because it is that last argument.
TEST(CollectCandidateWidths, NeighbourKeepsTheMinimum) {
    EXPECT_EQ(collect_candidate_widths({300, 400, 500, 600}, 300, 800, 500),
              (std::vector<Mm>{300, 400}));
    EXPECT_EQ(collect_candidate_widths({200, 300}, 300, 800, 0), (std::vector<Mm>{300}));
    // lo + w is formed without wrapping.
    EXPECT_TRUE(collect_candidate_widths({4294967295u}, 2, 4294967295u, 0).empty());
}

}  // namespace
}  // namespace korva::solver
