// korva-probe's calls of the panelizer.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Runs the panelizer's functions in the probe program and pins their printed JSON. One test checks
// just the start of a long answer, the list of options for a floor with a corner void; the other
// walks a table of small calls covering panel ids, subdivision trees, length splitting, voids and
// cover counts. Each row is a process of its own, so nothing carries over between rows: ids
// already issued, for example, must be passed in with the input and are printed back extended.
struct Case {
    std::string name;
    // The whole command, `call` or `read` included, because the table mixes both. The shell
    // started by run_probe splits it at spaces into separate arguments.
    std::string arguments;
    std::string input;
    std::string expected;
};

// Trim 0 leaves the full 2440x1220 usable. The row counting pieces for the studded wall spells out
// its own sheet with trim 10.
const std::string kSheet =
    R"({"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":10})";

// Builds one area object without voids or joists. The id is pasted in unescaped, so it must not
// contain quotes or backslashes.
std::string area(const std::string& id, int w, int h, int quantity) {
    return R"({"id":")" + id + R"(","name":"Wall","quantity":)" + std::to_string(quantity) +
           R"(,"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) +
           R"(,"min_piece_width":100,"allow_l_shapes":false})";
}

// The worked example: the floor's first option is one notched piece with the void as cut-out.
TEST(ProbePanelizer, CornerVoidFloor) {
    // The 2400x1200 floor fits inside one 2500x1250 sheet, and with L shapes allowed the void at
    // the origin can stay a notch in a single piece instead of forcing a division into rectangles.
    const std::string input =
        R"({"sheet":{"id":"S","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":10},)"
        R"("area":{"id":"F","name":"Floor","quantity":1,"width":2400,"height":1200,"min_piece_width":300,"allow_l_shapes":true,)"
        R"("voids":[{"id":"v","x":0,"y":0,"width":600,"height":400}]},"cutting_mode":"FREE_CUT"})";
    const auto run = korva::test::run_probe("call panelize_area", input);
    EXPECT_EQ(run.status, 0) << run.output;
    // Only the first array element is pinned, up to its closing braces. Further options may
    // follow, and a change in their number or order does not fail this test.
    EXPECT_TRUE(run.output.starts_with(
        R"([{"Layout":{"notched_pieces":[{"cutouts":[{"id":"v","x":0,"y":0,"width":600,"height":400}],)"
        R"("x":0,"y":0,"width":2400,"height":1200}],"placed_trees":[],"course_aligned":false,"orientation":2}})"))
        << run.output;
}

TEST(ProbePanelizer, Calls) {
    // Shared panel: both 600x1200 leaves become panel P-1200x600 placed rotated, with quantity 2 +
    // 1 = 3. Invalid tree: a 990 wide leaf does not fill the 1000 wide area. Even split: 1000 =
    // 3*333 + 1, and the first part takes the spare 1. Corner void: 600 + 400 reaches the right
    // edge at y 0. Greedy rectangles: the four areas sum to 5200000, which is 3000*2000 less the
    // 800*1000 void. Studded wall: by area alone 73800000 / (2420*1200) is about 25.4 sheets, so
    // 39 is not a mere area quotient.
    const Case cases[] = {
        {"corner notch id", "call make_panel_id",
         R"({"width":1000,"height":800,"cutouts":[{"id":"n","x":0,"y":0,"width":200,"height":300}]})",
         R"({"id":"L-1000x800-0_0_200x300","ids":["L-1000x800-0_0_200x300"]})"},
        {"an id already issued", "call make_panel_id",
         R"({"width":1000,"height":800,"ids":["P-1000x800"]})",
         R"({"id":"P-1000x800-2","ids":["P-1000x800","P-1000x800-2"]})"},
        {"two areas share a panel", "call materialize_plan",
         R"({"sheets":[)" + kSheet + R"(],"areas":[)" + area("A1", 600, 1200, 2) + "," +
             area("A2", 600, 1200, 1) +
             R"(],"options":[{"Tree":{"Leaf":{"width":600,"height":1200}}},{"Tree":{"Leaf":{"width":600,"height":1200}}}]})",
         R"({"panels":[{"id":"P-1200x600","width":1200,"height":600,"quantity":3,"rotatable":true}],)"
         R"("assembly_maps":[{"area_id":"A1","area_name":"Wall","width":600,"height":1200,"quantity":2,)"
         R"("placements":[{"panel_id":"P-1200x600","x":0,"y":0,"width":600,"height":1200,"rotated":true}],"voids":[]},)"
         R"({"area_id":"A2","area_name":"Wall","width":600,"height":1200,"quantity":1,)"
         R"("placements":[{"panel_id":"P-1200x600","x":0,"y":0,"width":600,"height":1200,"rotated":true}],"voids":[]}]})"},
        {"invalid tree", "call build_subdivision_tree",
         R"({"sheets":[)" + kSheet + R"(],"areas":[)" + area("A1", 1000, 1000, 1) +
             R"(],"options":[{"Tree":{"Leaf":{"width":990,"height":1000}}}]})",
         "error: no feasible packing solution found: invalid subdivision tree for area 'A1'"},
        {"leaves of a row", "call collect_subdivision_leaves",
         R"({"node":{"Split":{"children":[{"Leaf":{"width":600,"height":1200}},{"Leaf":{"width":400,"height":1200}}],"along_x":true}}})",
         R"([{"x":0,"y":0,"width":600,"height":1200},{"x":600,"y":0,"width":400,"height":1200}])"},
        {"normal form", "call normalize_subdivision_tree",
         R"({"node":{"Split":{"children":[{"Leaf":{"width":600,"height":1200}}],"along_x":false}}})",
         R"({"Leaf":{"width":600,"height":1200}})"},
        {"even split", "call split_evenly", R"({"length":1000,"n":3})", "[334,333,333]"},
        {"too many parts", "call split_evenly", R"({"length":1000,"n":100001})",
         "error: input `n`: at most 100000 parts"},
        {"corner void", "call is_corner_void",
         R"({"void":{"id":"v","x":600,"y":0,"width":400,"height":300},"width":1000,"height":800})",
         "true"},
        {"layout read back", "read AreaOption",
         R"({"Layout":{"placed_trees":[{"x":0,"y":0,"node":{"Leaf":{"width":10,"height":20}}}],"orientation":1}})",
         R"({"Layout":{"notched_pieces":[],"placed_trees":[{"x":0,"y":0,"node":{"Leaf":{"width":10,"height":20}}}],"course_aligned":false,"orientation":1}})"},
        {"unknown tree kind", "read SubdivisionNode", R"({"Grid":{}})",
         "error: unknown variant `Grid`, expected `Leaf` or `Split`"},
        {"greedy rectangles around a void", "call greedy_solid_rectangles",
         R"({"area":{"id":"A","name":"W","quantity":1,"width":3000,"height":2000,"min_piece_width":100,"allow_l_shapes":false,"voids":[{"id":"v","x":1000,"y":500,"width":800,"height":1000}]},"orientation":1})",
         R"([{"x":0,"y":0,"width":1000,"height":2000},{"x":1000,"y":0,"width":2000,"height":500},{"x":1000,"y":1500,"width":2000,"height":500},{"x":1800,"y":500,"width":1200,"height":1000}])"},
        {"fewest pieces of a studded wall", "call fewest_cover_pieces",
         R"({"sheets":[{"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1,"min_usable_offcut":15,"grain_direction":"AUTO"}],"area":{"id":"W","name":"W","quantity":1,"width":30000,"height":2500,"min_piece_width":100,"allow_l_shapes":false,"joist_spacing":600,"joist_axis":"VERTICAL","voids":[{"id":"w","x":1200,"y":900,"width":1200,"height":1000}]}})",
         "39"},
        {"no sheet types", "call cover_area_with_sheets",
         R"({"sheets":[],"area":)" + area("A1", 1000, 1000, 1) + "}",
         "error: no feasible packing solution found: no sheet size could cover area 'A1'"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe(c.arguments, c.input);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row name
        // tells which one failed.
        EXPECT_EQ(run.output, c.expected) << c.name;
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
