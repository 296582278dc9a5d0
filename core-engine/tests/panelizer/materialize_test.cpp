/*
 * Builds whole plans from stock sheets, target areas and one option per area, then checks the
 * panels and assembly maps that come out, or the text of the failure. Each piece is tested against
 * the area and the stock, turned where the stock or the lay axis asks for it, and counted under a
 * key of size and cut-outs, so equal pieces of several areas become one panel. Placements keep the
 * piece as it lies in the area, while panels carry the turned form. Most tests compare exact ids,
 * because the id spells out the size and the cut-outs.
 */
#include "panelizer/materialize.hpp"

#include <gtest/gtest.h>

#include <string>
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

// Returning a fixed text for a plan that succeeded lets a test compare strings directly: an
// unexpected success shows up as a readable mismatch, and error() is not called on a plan without
// one.
std::string failure_of(const EngineResult<MaterializedPlan>& plan) {
    return plan ? std::string("no failure") : plan.error().message();
}

// The defaults stand for a plain layout: not aligned to courses, and with the orientation value 2,
// which the tests here leave alone. Both lists are taken by value and moved into the option.
AreaOption layout_of(std::vector<NotchedPiece> notched, std::vector<PlacedTree> trees,
                     bool course_aligned = false, std::uint8_t orientation = 2) {
    return LayoutOption{std::move(notched), std::move(trees), course_aligned, orientation};
}

TEST(BuildSubdivisionTree, InvalidTreeNamesTheArea) {
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    const std::vector<TargetArea> areas{target_area(AreaSpec{.width = 1000, .height = 1000})};
    // The leaf is 10 short of the area's width of 1000, so the tree does not fill the area.
    const std::vector<AreaOption> narrower{AreaOption::tree(Node::leaf(990, 1000))};
    EXPECT_EQ(failure_of(build_subdivision_tree(sheets, areas, narrower)),
              "no feasible packing solution found: invalid subdivision tree for area 'A1'");
    // The right size but a piece below the minimum width fails the fit check the same way.
    const std::vector<AreaOption> thin{
        AreaOption::tree(Node::row({Node::leaf(950, 1000), Node::leaf(50, 1000)}))};
    EXPECT_EQ(failure_of(build_subdivision_tree(sheets, areas, thin)),
              "no feasible packing solution found: invalid subdivision tree for area 'A1'");
    // Widths that wrap to the area's width in 32 bits are no valid tree.
    const std::vector<AreaOption> wrapping{
        AreaOption::tree(Node::row({Node::leaf(4294967295u, 1000), Node::leaf(1001, 1000)}))};
    EXPECT_EQ(failure_of(build_subdivision_tree(sheets, areas, wrapping)),
              "no feasible packing solution found: invalid subdivision tree for area 'A1'");
}

TEST(BuildSubdivisionTree, AreasShareAPanelAndAddTheirQuantities) {
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    const std::vector<TargetArea> areas{
        target_area(AreaSpec{.id = "A1", .width = 600, .height = 1200, .quantity = 2}),
        target_area(AreaSpec{.id = "A2", .width = 1200, .height = 1200, .quantity = 3}),
    };
    // Options belong to areas by position: the first to A1, the second to A2. The second splits
    // 1200 into two leaves of 600 x 1200, the same piece that A1 uses once.
    const std::vector<AreaOption> options{
        AreaOption::tree(Node::leaf(600, 1200)),
        AreaOption::tree(Node::row({Node::leaf(600, 1200), Node::leaf(600, 1200)})),
    };
    auto plan = build_subdivision_tree(sheets, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    ASSERT_EQ(plan->panels.size(), 1u);
    EXPECT_EQ(plan->panels[0].id, "P-1200x600");
    EXPECT_EQ(plan->panels[0].width, 1200u);
    EXPECT_EQ(plan->panels[0].height, 600u);
    // Two copies of A1 with one piece, three of A2 with two: 2 + 3 + 3.
    EXPECT_EQ(plan->panels[0].quantity, 8u);
    EXPECT_TRUE(plan->panels[0].rotatable);

    ASSERT_EQ(plan->assembly_maps.size(), 2u);
    const AssemblyMap& second = plan->assembly_maps[1];
    EXPECT_EQ(second.area_id, "A2");
    EXPECT_EQ(second.area_name, "Area A2");
    EXPECT_EQ(second.quantity, 3u);
    ASSERT_EQ(second.placements.size(), 2u);
    // The second piece starts where the first ends, at x = 600, and keeps its 600 x 1200 as laid.
    // The panel is stored as 1200 x 600, and the rotated flag links the two forms.
    EXPECT_EQ(second.placements[1].rect(), (Rect{600, 0, 600, 1200}));
    EXPECT_TRUE(second.placements[1].rotated);
    EXPECT_EQ(second.placements[1].panel_id, "P-1200x600");
}

TEST(BuildSubdivisionTree, CourseAlignedLayoutsAskOnlyForARealPiece) {
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    const std::vector<TargetArea> areas{target_area(AreaSpec{.width = 1000, .height = 1000})};
    // The widths add up to the area, 960 + 40 = 1000, so only the strip of 40 can be refused. Both
    // halves of the test use the same trees and differ in the course_aligned flag alone, which
    // waives the minimum width.
    const std::vector<PlacedTree> trees{PlacedTree{0, 0, Node::leaf(960, 1000)},
                                        PlacedTree{960, 0, Node::leaf(40, 1000)}};
    const std::vector<AreaOption> aligned{layout_of({}, trees, true)};
    auto plan = build_subdivision_tree(sheets, areas, aligned);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    EXPECT_EQ(plan->assembly_maps[0].placements.size(), 2u);

    const std::vector<AreaOption> plain{layout_of({}, trees, false)};
    EXPECT_EQ(failure_of(build_subdivision_tree(sheets, areas, plain)),
              "no feasible packing solution found: sub-region piece 40x1000 invalid for area 'A1'");
}

TEST(BuildSubdivisionTree, WithoutStockEachOptionKindFailsWithItsText) {
    const std::vector<TargetArea> areas{target_area(AreaSpec{.width = 1000, .height = 800})};
    const NotchedPiece notched{{void_rect(0, 0, 200, 300)}, 0, 0, 1000, 800};
    struct Case {
        std::string_view name;
        AreaOption option;
        std::string_view text;
    };
    // No sheets are passed below, so no piece can fit and each kind of option reaches its own
    // message. The notched layout also holds a placed leaf that could not fit either; the expected
    // text shows that notched pieces are checked first.
    const Case cases[] = {
        {"tree", AreaOption::tree(Node::leaf(1000, 800)), "invalid subdivision tree for area 'A1'"},
        {"notched layout", layout_of({notched}, {PlacedTree{0, 0, Node::leaf(10, 10)}}),
         "notched piece 1000x800 invalid for area 'A1'"},
        {"placed trees only", layout_of({}, {PlacedTree{0, 0, Node::leaf(1000, 800)}}),
         "sub-region piece 1000x800 invalid for area 'A1'"},
    };
    for (const Case& c : cases) {
        const std::vector<AreaOption> options{c.option};
        EXPECT_EQ(failure_of(build_subdivision_tree({}, areas, options)),
                  "no feasible packing solution found: " + std::string(c.text))
            << c.name;
    }
}

TEST(BuildSubdivisionTree, OnlyAreasWithAnOptionGetAMap) {
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220)};
    const std::vector<TargetArea> areas{
        target_area(AreaSpec{.id = "A1", .width = 500, .height = 500}),
        target_area(AreaSpec{.id = "A2", .width = 600, .height = 600}),
        target_area(AreaSpec{.id = "A3", .width = 700, .height = 700}),
    };
    // There are three areas but two options, so A3 has no partner and adds neither a map nor a
    // panel. This is not treated as an error.
    const std::vector<AreaOption> options{AreaOption::tree(Node::leaf(500, 500)),
                                          AreaOption::tree(Node::leaf(600, 600))};
    auto plan = build_subdivision_tree(sheets, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    ASSERT_EQ(plan->assembly_maps.size(), 2u);
    EXPECT_EQ(plan->assembly_maps[1].area_id, "A2");
    // Larger net area first.
    ASSERT_EQ(plan->panels.size(), 2u);
    EXPECT_EQ(plan->panels[0].id, "P-600x600");
    EXPECT_EQ(plan->panels[1].id, "P-500x500");
}

TEST(BuildSubdivisionTree, NotchedPiecesTurnKeyAndName) {
    const std::vector<StockSheet> sheets{stock_sheet(2500, 1250)};
    const std::vector<TargetArea> areas{
        target_area(AreaSpec{.id = "A1", .width = 800, .height = 1000, .quantity = 2}),
        target_area(AreaSpec{.id = "A2", .width = 800, .height = 1000, .quantity = 1}),
    };
    // Narrower than tall on stock without grain: turned, and the cut-out with it.
    const NotchedPiece piece{{void_rect(0, 0, 200, 300, "door")}, 0, 0, 800, 1000};
    const std::vector<AreaOption> options{layout_of({piece}, {}), layout_of({piece}, {})};
    auto plan = build_subdivision_tree(sheets, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    ASSERT_EQ(plan->panels.size(), 1u);
    const PanelSpec& panel = plan->panels[0];
    // Turning 800 x 1000 into 1000 x 800 moves the cut-out as well. Its new x is 1000 - (0 + 300)
    // = 700, its new y is the old x, 0, and its sides swap from 200 x 300 to 300 x 200. The id is
    // made from these turned values.
    EXPECT_EQ(panel.id, "L-1000x800-700_0_300x200");
    EXPECT_EQ(panel.width, 1000u);
    EXPECT_EQ(panel.height, 800u);
    // Two copies of A1 and one of A2 share the key, so the quantities add up to 3.
    EXPECT_EQ(panel.quantity, 3u);
    ASSERT_TRUE(panel.cutout.has_value());
    EXPECT_EQ(*panel.cutout, void_rect(700, 0, 300, 200, "door"));
    EXPECT_EQ(panel.cutouts, std::vector<VoidRect>{void_rect(700, 0, 300, 200, "door")});

    // The placement describes the area and not the panel, so its rectangle and cut-outs keep the
    // unturned values, and the rotated flag tells that the panel must be turned to get there.
    const AssemblyPlacement& placed = plan->assembly_maps[0].placements.at(0);
    EXPECT_TRUE(placed.rotated);
    EXPECT_EQ(placed.rect(), (Rect{0, 0, 800, 1000}));
    EXPECT_EQ(placed.cutouts, std::vector<VoidRect>{void_rect(0, 0, 200, 300, "door")});
    EXPECT_EQ(placed.cutout, void_rect(0, 0, 200, 300, "door"));
}

TEST(BuildSubdivisionTree, NotchedPieceMustFitSomeSheet) {
    const std::vector<TargetArea> areas{target_area(AreaSpec{.width = 2400, .height = 1200})};
    const NotchedPiece piece{{void_rect(0, 0, 600, 400)}, 0, 0, 2400, 1200};
    const std::vector<AreaOption> options{layout_of({piece}, {})};
    // A sheet with grain along y does not take the piece lying along x.
    const std::vector<StockSheet> grained{stock_sheet(1250, 2500, GrainDirection::VERTICAL)};
    EXPECT_EQ(failure_of(build_subdivision_tree(grained, areas, options)),
              "no feasible packing solution found: notched piece 2400x1200 invalid for area 'A1'");
    // One fitting sheet is enough: the second, with grain along x, takes the piece as it lies.
    // Grain in the plan also means that the panel may not be turned later.
    const std::vector<StockSheet> both{stock_sheet(1250, 2500, GrainDirection::VERTICAL),
                                       stock_sheet(2500, 1250, GrainDirection::HORIZONTAL)};
    auto plan = build_subdivision_tree(both, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    EXPECT_EQ(plan->panels[0].id, "L-2400x1200-0_0_600x400");
    EXPECT_FALSE(plan->panels[0].rotatable);
}

// Panels by net area, and wider first where the net areas agree.
TEST(BuildSubdivisionTree, PanelOrder) {
    const std::vector<StockSheet> sheets{stock_sheet(2500, 1250)};
    const std::vector<TargetArea> areas{target_area(AreaSpec{.width = 1600, .height = 800})};
    // Two columns, 1000 and 600 wide, fill the 1600 x 800 area. The net areas are 500000 for 1000
    // x 500, 300000 for both 1000 x 300 and 600 x 500, and 180000 for 600 x 300. The tie goes to
    // the wider panel, and the tree lists its leaves in another order than expected, so the sort
    // has to do the work.
    const std::vector<AreaOption> options{
        AreaOption::tree(Node::row({Node::column({Node::leaf(1000, 300), Node::leaf(1000, 500)}),
                                    Node::column({Node::leaf(600, 500), Node::leaf(600, 300)})}))};
    auto plan = build_subdivision_tree(sheets, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    std::vector<std::string> ids;
    for (const PanelSpec& p : plan->panels) ids.push_back(p.id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"P-1000x500", "P-1000x300", "P-600x500", "P-600x300"}));
}

TEST(BuildSubdivisionTree, GrainAndLayAxisTurnTreeLeaves) {
    // Grain along x, lay direction vertical: a 600 x 1200 leaf lies across the grain.
    const std::vector<StockSheet> sheets{stock_sheet(2440, 1220, GrainDirection::HORIZONTAL)};
    const std::vector<TargetArea> areas{target_area(
        AreaSpec{.width = 600, .height = 1200, .lay_direction = LayDirection::VERTICAL})};
    const std::vector<AreaOption> options{AreaOption::tree(Node::leaf(600, 1200))};
    auto plan = build_subdivision_tree(sheets, areas, options);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    // The leaf fits the sheet only by size when upright; its grain has to follow the vertical lay
    // axis, so the panel is cut as 1200 x 600 along the sheet's grain and turned on placement.
    EXPECT_EQ(plan->panels[0].id, "P-1200x600");
    EXPECT_FALSE(plan->panels[0].rotatable);
    EXPECT_TRUE(plan->assembly_maps[0].placements[0].rotated);
}

}  // namespace
}  // namespace korva::panelizer
