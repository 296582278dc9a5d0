/*
 * Checks how a plan's grain axis is found from its stock sheets, and how the lay axis of one area
 * is chosen from the area, its option and the sheets. The area cases run one function over a table
 * whose rows follow the order of the rules: a set lay direction, then the layout's own
 * orientation, then the joists, and last the shape of the pieces when the stock is narrow.
 */
#include "panelizer/lay_axis.hpp"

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

TEST(PlanGrain, FirstGrainedSheetGivesTheAxis) {
    EXPECT_FALSE(plan_is_grained(std::vector{stock_sheet(2440, 1220)}));
    EXPECT_EQ(plan_grain_axis(std::vector{stock_sheet(2440, 1220)}), ResolvedGrain::NONE);
    // This AUTO sheet is taller than wide, 1220 x 2440, so its grain resolves to VERTICAL. It
    // stands between an ungrained and a HORIZONTAL sheet, so taking simply the first or the last
    // sheet would fail.
    StockSheet auto_tall = stock_sheet(1220, 2440, GrainDirection::AUTO);
    auto_tall.has_grain = true;
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220), auto_tall,
                                         stock_sheet(2440, 1220, GrainDirection::HORIZONTAL)};
    EXPECT_TRUE(plan_is_grained(sheets));
    EXPECT_EQ(plan_grain_axis(sheets), ResolvedGrain::VERTICAL);
}

TEST(AreaLayAxis, RulesInOrder) {
    const std::vector<StockSheet> wide{stock_sheet(2440, 1220)};
    const std::vector<StockSheet> narrow{stock_sheet(2440, 600)};
    const AreaOption tall_leaf = AreaOption::tree(Node::leaf(600, 1200));
    const AreaOption row = AreaOption::tree(Node::row({Node::leaf(600, 1200)}));
    const AreaOption vertical_layout = LayoutOption{{}, {}, false, 1};
    // The leading leaf is passed over for the row behind it. That row has no children, so the kind
    // of split alone gives the axis.
    const AreaOption free_layout_with_row = LayoutOption{
        {}, {PlacedTree{0, 0, Node::leaf(100, 50)}, PlacedTree{0, 50, Node::row({})}}, false, 2};
    // The notched piece stands tall and the placed leaf lies wide, so VERTICAL shows that the
    // notched piece is asked first.
    const AreaOption notched_tall = LayoutOption{
        {NotchedPiece{{}, 0, 0, 500, 900}}, {PlacedTree{0, 0, Node::leaf(900, 50)}}, false, 2};
    const AreaOption empty_layout = LayoutOption{};
    struct Case {
        std::string_view name;
        AreaSpec area;
        AreaOption option;
        const std::vector<StockSheet>& sheets;
        ResolvedGrain axis;
    };
    // The tall leaf on narrow stock would give VERTICAL by its shape, so HORIZONTAL across
    // vertical joists proves that joists come before shape.
    const Case cases[] = {
        {"vertical lay direction",
         {.lay_direction = LayDirection::VERTICAL},
         vertical_layout,
         wide,
         ResolvedGrain::VERTICAL},
        {"horizontal lay direction beats the layout's own",
         {.lay_direction = LayDirection::HORIZONTAL},
         vertical_layout,
         wide,
         ResolvedGrain::HORIZONTAL},
        {"auto takes the layout's orientation",
         {.joist_spacing = 600},
         vertical_layout,
         wide,
         ResolvedGrain::VERTICAL},
        {"across vertical joists",
         {.joist_spacing = 600},
         tall_leaf,
         narrow,
         ResolvedGrain::HORIZONTAL},
        {"across horizontal joists",
         {.joist_spacing = 600, .joist_axis = CutAxis::HORIZONTAL},
         tall_leaf,
         narrow,
         ResolvedGrain::VERTICAL},
        {"no narrow sheet: free", {}, tall_leaf, wide, ResolvedGrain::NONE},
        {"narrow: tall leaf", {}, tall_leaf, narrow, ResolvedGrain::VERTICAL},
        {"narrow: a row", {}, row, narrow, ResolvedGrain::VERTICAL},
        {"narrow: the layout's first split",
         {},
         free_layout_with_row,
         narrow,
         ResolvedGrain::VERTICAL},
        {"narrow: the first notched piece", {}, notched_tall, narrow, ResolvedGrain::VERTICAL},
        {"narrow: an empty layout", {}, empty_layout, narrow, ResolvedGrain::NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(area_lay_axis(target_area(c.area), c.option, c.sheets), c.axis) << c.name;
    }
}

}  // namespace
}  // namespace korva::panelizer
