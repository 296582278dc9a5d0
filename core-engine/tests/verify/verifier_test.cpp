/*
 * Checks the verifier by starting from one plan that passes, changing it in a small way and
 * comparing the exact verdict text. base_plan builds the sheet, area, settings and result so that
 * they agree with each other; a case's change edits that plan in place, and verdict_text turns the
 * answer into "ok" or the error. Some changes break more than one rule, so the expected text also
 * fixes which check reports first. The last two tests call verify_templates and verify_bsp_tree
 * directly.
 */
#include "json/result.hpp"
#include "verify/verifier.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korva::verify {
namespace {

// A 600 x 500 area covered by P-1 and P-2 side by side, both cut from one 1000 x 500 sheet with a
// 3 mm kerf: Split at x = 300, then at x = 603, then the waste strip.
struct Plan {
    // The four members are the arguments of verify_solution in order, which lets a case disturb
    // one of them and leave the others in agreement.
    StockSheet sheet;
    std::vector<TargetArea> areas;
    OptimizationConfig config;
    OptimizationResult result;
};

// Coordinates are on the stock sheet, where neighbours stand a kerf apart.
PlacedPiece placed(std::string id, Mm x, Mm y, Mm w, Mm h, Mm order) {
    PlacedPiece p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.cut_order = order;
    return p;
}

// Coordinates are on the wall, where pieces touch: P-2 is mounted at x = 300 though it is cut at x
// = 303.
AssemblyPlacement mounted(std::string id, Mm x, Mm y, Mm w, Mm h) {
    AssemblyPlacement p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    return p;
}

OffcutSheet offcut(Mm w, Mm h, Mm quantity) {
    OffcutSheet o;
    o.id = "o";
    o.width = w;
    o.height = h;
    o.quantity = quantity;
    return o;
}

// Rectangles are x, y, width, height, and a cut position is measured from the sheet's edge, not
// the node's. The second child starts one kerf after the cut: 300 + 3 = 303 with 1000 - 303 = 697
// left, then 603 + 3 = 606 with 394 left. The tree must name the same pieces as the template's
// placements.
GuillotineNode base_tree() {
    return GuillotineNode::split(
        {0, 0, 1000, 500}, CutAxis::VERTICAL, 300, 3,
        GuillotineNode::piece({0, 0, 300, 500}, "P-1", false),
        GuillotineNode::split({303, 0, 697, 500}, CutAxis::VERTICAL, 603, 3,
                              GuillotineNode::piece({303, 0, 300, 500}, "P-2", false),
                              GuillotineNode::waste({606, 0, 394, 500})));
}

// The parts depend on each other: the tree repeats the placements, each panel id is cut once and
// mounted once, and the two mounted pieces fill 600 x 500 exactly. A change to one part usually
// needs a matching change in another to stay valid.
Plan base_plan() {
    Plan plan;
    plan.sheet = StockSheet{.id = "S",
                            .width = 1000,
                            .height = 500,
                            .kerf = 3,
                            .edge_trim = 0,
                            .has_grain = false,
                            .cost = 10.0,
                            .min_usable_offcut = 50,
                            .max_quantity = std::nullopt,
                            .grain_direction = GrainDirection::NONE};
    TargetArea area;
    area.id = "A";
    area.name = "Wall";
    area.quantity = 1;
    area.width = 600;
    area.height = 500;
    area.min_piece_width = 100;
    plan.areas = {area};
    plan.config.cutting_mode = CuttingMode::GUILLOTINE;

    CuttingTemplate t;
    t.template_id = "T-1";
    t.repeat_count = 1;
    // The template states its own size, so cases can resize the main sheet without disturbing the
    // checks on this layout and its tree.
    t.sheet_width = 1000;
    t.sheet_height = 500;
    t.placements = {placed("P-1", 0, 0, 300, 500, 1), placed("P-2", 303, 0, 300, 500, 2)};
    t.bsp_tree = base_tree();
    plan.result.templates = {t};

    AssemblyMap map;
    map.area_id = "A";
    map.area_name = "Wall";
    map.width = 600;
    map.height = 500;
    map.quantity = 1;
    map.placements = {mounted("P-1", 0, 0, 300, 500), mounted("P-2", 300, 0, 300, 500)};
    plan.result.assembly_maps = {map};
    return plan;
}

// Only the one error the verifier returns is visible here, so a plan with several faults is judged
// by the first one reported.
std::string verdict_text(const Plan& plan) {
    const Result<void> v = verify_solution(plan.sheet, plan.areas, plan.config, plan.result);
    return v ? "ok" : v.error();
}

// Gives a reference into the plan, so that cases can edit the tree in place. It needs a tree whose
// root is a split, so it must not be called after bsp_tree is reset.
SplitNode& root_split(Plan& p) {
    return *p.result.templates[0].bsp_tree->as_split();
}
// Works only while the root's second child is still a split, which ends once a case puts waste in
// its place.
SplitNode& second_split(Plan& p) {
    return *root_split(p).second->as_split();
}

TEST(VerifySolution, Cases) {
    struct Case {
        std::string name;
        std::function<void(Plan&)> change;
        std::string expected;
    };
    // Plans that pass come first, then one block of refusals that runs from the sheet layout
    // through the tree, the stock and the wall to the final count of panels. The numbers in the
    // texts can be worked out from base_plan: the pieces use 2 x 300 x 500 = 300000, two offcuts
    // of 394 x 500 add 394000, and together they exceed the sheet's 500000.
    const Case cases[] = {
        {"the plan as built", [](Plan&) {}, "ok"},
        {"template measured on the main sheet",
         [](Plan& p) {
             // With both sizes at 0 the layout is measured on plan.sheet, which is also 1000 x
             // 500, so the same tree still fits.
             p.result.templates[0].sheet_width = p.result.templates[0].sheet_height = 0;
         },
         "ok"},
        {"free cut needs no tree",
         [](Plan& p) {
             p.config.cutting_mode = CuttingMode::FREE_CUT;
             p.result.templates[0].bsp_tree.reset();
         },
         "ok"},
        {"cut at the node's right edge leaves a zero-width second child",
         [](Plan& p) {
             // The node spans 606 to 1000 and the cut falls on 1000, where no room is left for the
             // kerf. The second child therefore starts at 1000 with width 0, not at 1003.
             second_split(p).second =
                 GuillotineNode::split({606, 0, 394, 500}, CutAxis::VERTICAL, 1000, 3,
                                       GuillotineNode::waste({606, 0, 394, 500}),
                                       GuillotineNode::waste({1000, 0, 0, 500}));
         },
         "ok"},
        {"an uncovered void",
         [](Plan& p) {
             // The void takes the whole right half, so P-2 has to go from the wall, the sheet and
             // the tree together. Leaving it in any one of them would break the cover, the match
             // with the tree or the count of panels.
             p.areas[0].voids = {VoidRect{"door", 300, 0, 300, 500}};
             p.result.assembly_maps[0].placements.pop_back();
             p.result.templates[0].placements.pop_back();
             root_split(p).second = GuillotineNode::waste({303, 0, 697, 500});
         },
         "ok"},
        {"two areas share one panel id",
         [](Plan& p) {
             // Appending a vector's own element is allowed even when the vector grows. Both areas
             // ask for P-1 and P-2 once, so demand adds up to two of each and the sheet is cut
             // twice to meet it.
             p.areas.push_back(p.areas[0]);
             p.areas[1].id = "B";
             p.result.assembly_maps.push_back(p.result.assembly_maps[0]);
             p.result.assembly_maps[1].area_id = "B";
             p.result.templates[0].repeat_count = 2;
         },
         "ok"},
        {"joints on the supports", [](Plan& p) { p.areas[0].joist_spacing = 300; }, "ok"},
        {"course alignment lifts the minimum width",
         [](Plan& p) {
             // The same sheet and minimum width are refused in a later case, where P-1 at 300
             // falls short of 400. Here the course alignment setting is the only difference, and
             // the narrow piece passes.
             p.sheet.width = 2000;
             p.sheet.height = 1300;
             p.areas[0].min_piece_width = 400;
             p.config.course_alignment = CourseAlignmentMode::FROM_BOTTOM;
         },
         "ok"},

        {"repeat count 0", [](Plan& p) { p.result.templates[0].repeat_count = 0; },
         "template 'T-1' has repeat_count = 0"},
        {"trim leaves nothing", [](Plan& p) { p.sheet.edge_trim = 250; },
         "template 'T-1' has invalid usable sheet area (1000x500, trim=250)"},
        {"zero-sized piece", [](Plan& p) { p.result.templates[0].placements[1].width = 0; },
         "template 'T-1' has zero-sized piece 'P-2'"},
        {"turned against the grain",
         [](Plan& p) {
             // The turn alone is not the fault: the piece is refused because the sheet also has a
             // grain direction.
             p.sheet.grain_direction = GrainDirection::HORIZONTAL;
             p.result.templates[0].placements[0].rotated = true;
         },
         "template 'T-1' rotates piece 'P-1' despite grain lock"},
        {"piece in the trim", [](Plan& p) { p.sheet.edge_trim = 10; },
         "template 'T-1' piece 'P-1' (0,0 300x500) exceeds trim bounds [10..990, 10..490]"},
        {"kerf one short", [](Plan& p) { p.result.templates[0].placements[1].x = 302; },
         "template 'T-1' kerf/overlap violation between 'P-1' (0, 0, 300, 500) and 'P-2' (302, 0, "
         "300, 500) (kerf=3)"},
        {"undersized offcut",
         [](Plan& p) { p.result.templates[0].generated_offcuts = {offcut(40, 500, 1)}; },
         "template 'T-1' generated undersized offcut 40x500 < min 50"},
        {"offcuts beyond the sheet",
         [](Plan& p) { p.result.templates[0].generated_offcuts = {offcut(394, 500, 2)}; },
         "template 'T-1' offcut +k overflow: used 300000 + offcuts 394000 > usable 500000"},
        {"guillotine without a tree", [](Plan& p) { p.result.templates[0].bsp_tree.reset(); },
         "template 'T-1' missing BSP tree in Guillotine mode"},
        {"tree names another panel",
         [](Plan& p) { second_split(p).first->as_piece()->panel_id = "P-3"; },
         "template 'T-1' BSP pieces mismatch placements"},
        {"tree piece outside its node",
         [](Plan& p) { root_split(p).first->as_piece()->width = 301; },
         "BSP piece 'P-1' (0,0 301x500) outside node (0,0 300x500)"},
        {"tree waste outside its node",
         [](Plan& p) { second_split(p).second->as_waste()->width = 395; },
         "BSP waste (606,0 395x500) outside node (606,0 394x500)"},
        {"split off its node", [](Plan& p) { root_split(p).width = 999; },
         "BSP split bounds (0,0 999x500) != expected (0,0 1000x500)"},
        {"split with another kerf", [](Plan& p) { root_split(p).kerf = 4; },
         "BSP split kerf 4 != sheet kerf 3"},
        {"vertical cut past the node", [](Plan& p) { root_split(p).cut_pos = 1001; },
         "BSP vertical cut_pos 1001 out of bounds"},
        {"horizontal cut past the node",
         [](Plan& p) {
             // The axis has to change with the position, since 600 lies inside the width of 1000
             // and only exceeds the height of 500.
             root_split(p).axis = CutAxis::HORIZONTAL;
             root_split(p).cut_pos = 600;
         },
         "BSP horizontal cut_pos 600 out of bounds"},
        {"stock quota",
         [](Plan& p) {
             // Use is counted in repeats, 2 against a quota of 1. The second sheet also yields
             // more panels than the wall needs, but the quota is reported first.
             p.sheet.max_quantity = 1;
             p.result.templates[0].repeat_count = 2;
         },
         "stock quota exceeded for sheet 'S' (1000x500): used 2 > max 1"},
        {"two templates of one sheet add up",
         [](Plan& p) {
             // Each template is within the quota alone; the use is summed over templates cut from
             // the same sheet, 1 + 1 = 2.
             p.sheet.max_quantity = 1;
             p.result.templates.push_back(p.result.templates[0]);
             p.result.templates[1].template_id = "T-2";
         },
         "stock quota exceeded for sheet 'S' (1000x500): used 2 > max 1"},
        {"offcut not in stock", [](Plan& p) { p.result.templates[0].is_offcut = true; },
         "offcut quota exceeded for 1000x500: used 1 > available 0"},
        {"a map missing",
         [](Plan& p) {
             // The new area gets no map, and the two counts are compared before any area is
             // matched with its map.
             p.areas.push_back(p.areas[0]);
             p.areas[1].id = "B";
         },
         "assembly_maps count (1) != target areas count (2)"},
        {"map of another size", [](Plan& p) { p.result.assembly_maps[0].width = 601; },
         "assembly map 'A' size 601x500 != area 600x500"},
        {"placement past the area",
         [](Plan& p) { p.result.assembly_maps[0].placements[1].x = 301; },
         "area 'A' placement 'P-2' exceeds bounds"},
        {"zero-sized placement", [](Plan& p) { p.result.assembly_maps[0].placements[1].width = 0; },
         "area 'A' piece 'P-2' has zero size (0x500)"},
        {"notch leaves a narrow leg",
         [](Plan& p) {
             // The notch takes 260 of the width of 300 and leaves a leg of 40, below 50. The area
             // itself asks for 100, yet the text says 50, so the limit applied is not simply the
             // area's own number.
             p.result.assembly_maps[0].placements[0].cutout = VoidRect{"n", 0, 0, 260, 100};
         },
         "area 'A' L-piece 'P-1' violates min_piece_width=50"},
        {"piece narrower than the minimum",
         [](Plan& p) {
             // The larger sheet matters here: the limit of 400 is applied in full, as the text
             // shows, and P-1 at 300 is below it.
             p.sheet.width = 2000;
             p.sheet.height = 1300;
             p.areas[0].min_piece_width = 400;
         },
         "area 'A' piece 'P-1' (300x500) violates min_piece_width=400"},
        {"vertical lay wider than the sheet across the grain",
         [](Plan& p) {
             // With the grain along the 1000 side, the sheet measures 500 across it, and a piece
             // 600 wide cannot be had upright. The single piece fills the area, so cover is not at
             // fault, and P-W is never cut, but this check comes before the count of panels.
             p.sheet.grain_direction = GrainDirection::HORIZONTAL;
             p.areas[0].lay_direction = LayDirection::VERTICAL;
             p.result.assembly_maps[0].placements = {mounted("P-W", 0, 0, 600, 500)};
         },
         "area 'A' piece 'P-W' (600x500) violates Vertical lay_direction (width > across_cap=500)"},
        {"vertical lay short of the full span",
         [](Plan& p) {
             // An upright piece must run the full height of 500. The shortened piece also leaves a
             // gap below it, which is reported only later.
             p.areas[0].lay_direction = LayDirection::VERTICAL;
             p.result.assembly_maps[0].placements[0].height = 250;
         },
         "area 'A' piece 'P-1' (300x250) violates full-span Vertical lay_direction (expected "
         "height=500)"},
        {"horizontal lay taller than the sheet across",
         [](Plan& p) {
             // Only the main sheet shrinks, so the layout still passes on the template's own 1000
             // x 500 and the piece's height of 500 is held against 400.
             p.sheet.height = 400;
             p.areas[0].lay_direction = LayDirection::HORIZONTAL;
         },
         "area 'A' piece 'P-1' (300x500) violates Horizontal lay_direction (height > "
         "across_cap=400)"},
        {"horizontal lay short of the full span",
         [](Plan& p) { p.areas[0].lay_direction = LayDirection::HORIZONTAL; },
         "area 'A' piece 'P-1' (300x500) violates full-span Horizontal lay_direction (expected "
         "width=600)"},
        {"joist spacing 0", [](Plan& p) { p.areas[0].joist_spacing = 0; },
         "area 'A' has invalid joist_spacing=0"},
        {"piece over a void",
         [](Plan& p) {
             // P-1 still covers the corner where the void now lies. Cells inside a void must be
             // covered by no piece, cells outside by exactly one.
             p.areas[0].voids = {VoidRect{"w", 0, 0, 100, 100}};
         },
         "area 'A' void covered by 1 pieces at (0,0..100,100)"},
        {"gap in the area", [](Plan& p) { p.result.assembly_maps[0].placements[1].width = 200; },
         "area 'A' solid cell (500,0..600,500) covered 0 times (expected 1)"},
        {"pieces overlap in the area",
         [](Plan& p) {
             // The piece is moved left and widened together, so it still ends at 600. That leaves
             // no gap, only the strip from 200 to 300 covered twice.
             p.result.assembly_maps[0].placements[1].x = 200;
             p.result.assembly_maps[0].placements[1].width = 400;
         },
         "area 'A' solid cell (200,0..300,500) covered 2 times (expected 1)"},
        {"vertical joint off the studs", [](Plan& p) { p.areas[0].joist_spacing = 400; },
         "area 'A' interior vertical butt joint at x=300 between 'P-1' and 'P-2' violates "
         "vertical joist_spacing=400"},
        {"horizontal joint off the joists",
         [](Plan& p) {
             // The pieces are stacked at full width so that their joint is horizontal, at y = 250.
             // With joists every 200 it falls between 200 and 400.
             p.areas[0].joist_spacing = 200;
             p.areas[0].joist_axis = CutAxis::HORIZONTAL;
             p.result.assembly_maps[0].placements = {mounted("P-1", 0, 0, 600, 250),
                                                     mounted("P-2", 0, 250, 600, 250)};
         },
         "area 'A' interior horizontal butt joint at y=250 between 'P-1' and 'P-2' violates "
         "horizontal joist_spacing=200"},
        {"more mounted than cut", [](Plan& p) { p.areas[0].quantity = 2; },
         R"(supply/demand mismatch across panels: produced={"P-1": 1, "P-2": 1} vs demanded={"P-1": 2, "P-2": 2})"},
        {"keys written escaped",
         [](Plan& p) { p.result.assembly_maps[0].placements[1].panel_id = "Q\"\\\n"; },
         R"(supply/demand mismatch across panels: produced={"P-1": 1, "P-2": 1} vs demanded={"P-1": 1, "Q\"\\\n": 1})"},
    };
    for (const Case& c : cases) {
        // A new plan for each case, so no change carries over to the next.
        Plan plan = base_plan();
        c.change(plan);
        // The case name is printed on a mismatch, and the loop goes on to the remaining cases.
        EXPECT_EQ(verdict_text(plan), c.expected) << c.name;
    }
}

TEST(VerifyTemplates, KerfGapOfTheIssue) {
    // Pieces 2 mm apart under a 3 mm kerf conflict; 3 mm apart they pass.
    CuttingTemplate t;
    t.template_id = "T-1";
    t.repeat_count = 1;
    t.placements = {placed("P-1", 0, 0, 100, 100, 1), placed("P-2", 102, 0, 100, 100, 2)};
    // Free cutting needs no tree, and this template has none, so the gap between the pieces is
    // what decides the result.
    const TemplateSheet sheet{
        .width = 1000, .height = 1000, .kerf = 3, .cutting_mode = CuttingMode::FREE_CUT};
    const Result<void> close = verify_templates(t, sheet);
    // Stops the test here if the call passes, since a result that succeeded has no error to read.
    ASSERT_FALSE(close.has_value());
    EXPECT_EQ(close.error(),
              "template 'T-1' kerf/overlap violation between 'P-1' (0, 0, 100, 100) and 'P-2' "
              "(102, 0, 100, 100) (kerf=3)");
    // The gap is now 103 - 100 = 3, equal to the kerf, which is the smallest that passes.
    t.placements[1].x = 103;
    EXPECT_TRUE(verify_templates(t, sheet).has_value());
}

TEST(VerifyBspTree, LongStripOfPieces) {
    // One Split per piece, each nested in the previous one's second: pieces come out in order.
    constexpr Mm n = 3000;
    // The tree is built from the inside out, so it begins with the far end: waste of zero width at
    // x = 6000, the remainder after the last cut.
    GuillotineNode tree = GuillotineNode::waste({n * 2, 0, 0, 10});
    // The comparison comes before the decrement, so the body sees 2999 down to 0 and the loop ends
    // without testing for a value below zero.
    for (Mm i = n; i-- > 0;) {
        // Each round wraps the tree so far as the second child of a new split that starts 2
        // further left. For i = 2999 the node is x = 5998, width 2, cut at 6000, and the waste
        // follows. With kerf 0 the second child starts exactly at the cut.
        tree = GuillotineNode::split({2 * i, 0, 2 * n - 2 * i, 10}, CutAxis::VERTICAL, 2 * i + 2, 0,
                                     GuillotineNode::piece({2 * i, 0, 2, 10}, "P", false),
                                     std::move(tree));
    }
    std::vector<PieceRect> pieces;
    // The walk appends the pieces it meets to the vector, first child before second, so the order
    // is left to right, from x = 0 to x = 5998, through 3000 nested levels.
    EXPECT_TRUE(verify_bsp_tree(tree, {0, 0, 2 * n, 10}, 0, pieces).has_value());
    EXPECT_EQ(pieces.size(), n);
    EXPECT_EQ(pieces.front().x, 0u);
    EXPECT_EQ(pieces.back().x, 2 * n - 2);
}

}  // namespace
}  // namespace korva::verify
