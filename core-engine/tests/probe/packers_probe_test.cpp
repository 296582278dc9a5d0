// korva-probe's calls of the heuristic sheet packers, the cut-tree edit and the layout checker.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Checks the sheet packers, the tree edit and the layout check through the built probe program,
// comparing printed text byte for byte. Each table row becomes one separate process: the function
// name follows `call` on the command line, the JSON goes in on standard input, and the printed
// result comes back with the exit status. Rows share only two constant JSON fragments, so their
// order does not matter. A new result field or another number format in the probe breaks the
// expected strings here even if the packing stays the same.
struct Case {
    std::string name;
    std::string function;
    std::string input;
    // Complete printed text, not a pattern. A leading `error: ` also makes the loop expect exit
    // status 1; `null` and `[]` are ordinary answers with status 0.
    std::string expected;
};

// Not rotatable, so the 600 side must lie along the sheet width. It is a std::string because two
// raw literals cannot be joined with +; one operand has to be a string object.
const std::string kPiece600 =
    R"([{"id":"P","width":600,"height":500,"quantity":1,"rotatable":false}])";
// The trim comes off both edges of each dimension: 2440 - 2*10 = 2420 and 1220 - 2*10 = 1200, the
// usable size quoted by the oversized-piece error.
const std::string kSheet =
    R"({"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1,"min_usable_offcut":10})";

TEST(ProbePackers, Calls) {
    // In the first row 1000 - 600 - kerf 4 leaves an offcut 396 wide at x 604, and 396*500 =
    // 198000; waste is 40.0 percent, not 39.6, because the kerf strip counts as waste. The
    // exact-fit row has kerf 4 too, but with nothing left over there is no cut to charge it to. In
    // the tree edit the piece spans the full width, so one horizontal cut is enough: 20 + 3 puts
    // the waste at y 23, 50 - 23 = 27 high. At width 101 the tree comes back unchanged.
    const Case cases[] = {
        {"greedy: one piece beside its offcut", "pack_sheet_greedy",
         R"({"sheet_width":1000,"sheet_height":500,"kerf":4,"min_usable_offcut":50,"sheet_id":"S","pieces":)" +
             kPiece600 + "}",
         R"({"template":{"template_id":"","repeat_count":1,"placements":[{"panel_id":"P","x":0,"y":0,"width":600,"height":500,"rotated":false,"cut_order":1}],"bsp_tree":{"Split":{"x":0,"y":0,"width":1000,"height":500,"axis":"VERTICAL","cut_pos":600,"kerf":4,"first":{"Piece":{"x":0,"y":0,"width":600,"height":500,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":604,"y":0,"width":396,"height":500}}}},"waste_percent":40.0,"usable_offcut_area_mm2":198000,"sheet_width":1000,"sheet_height":500,"source_sheet_id":"S","is_offcut":false,"sheet_cost":0.0,"edge_trim":0,"generated_offcuts":[{"id":"OFF-G-1","width":396,"height":500,"quantity":1,"has_grain":false,"grain_direction":"AUTO"}],"cut_count":1,"cut_length_mm":500,"is_uncut_full_sheet":false},"panel_counts":{"P":1},"used_area":300000})"},
        {"greedy: nothing fits", "pack_sheet_greedy",
         R"({"sheet_width":500,"sheet_height":500,"pieces":)" + kPiece600 + "}", "null"},
        {"greedy: pieces missing", "pack_sheet_greedy", R"({"sheet_width":500,"sheet_height":500})",
         "error: missing input `pieces`"},
        {"BSP: piece too large", "guillotine_bsp_pack",
         R"({"sheet":)" + kSheet +
             R"(,"pieces":[{"id":"P","width":2500,"height":1000,"quantity":1,"rotatable":true}]})",
         "error: piece 2500x1000 mm cannot fit on usable sheet area 2420x1200 mm"},
        {"BSP: nothing wanted", "guillotine_bsp_pack", R"({"sheet":)" + kSheet + R"(,"pieces":[]})",
         "[]"},
        {"free-cut: AUTO is not a resolved grain", "pack_sheet_maxrects",
         R"({"sheet_width":1000,"sheet_height":500,"grain":"AUTO","pieces":)" + kPiece600 + "}",
         "error: input `grain`: expected NONE, HORIZONTAL or VERTICAL"},
        {"free-cut: an exact fit is an uncut sheet", "pack_sheet_maxrects",
         R"({"sheet_width":600,"sheet_height":500,"kerf":4,"grain":"VERTICAL","pieces":)" +
             kPiece600 + "}",
         R"({"template":{"template_id":"","repeat_count":1,"placements":[{"panel_id":"P","x":0,"y":0,"width":600,"height":500,"rotated":false,"cut_order":1}],"bsp_tree":null,"waste_percent":0.0,"usable_offcut_area_mm2":0,"sheet_width":600,"sheet_height":500,"source_sheet_id":"","is_offcut":false,"sheet_cost":0.0,"edge_trim":0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":true},"panel_counts":{"P":1},"used_area":300000})"},
        {"free-cut offcut: too small", "pack_offcut_maxrects",
         R"({"offcut":{"id":"O","width":500,"height":500},"stock":)" + kSheet + R"(,"pieces":)" +
             kPiece600 + "}",
         "null"},
        {"free-cut plan: names its templates", "pack_maxrects_free_cut",
         R"({"sheet":{"id":"S","width":600,"height":500,"kerf":0,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":10},"pieces":[{"id":"P","width":600,"height":500,"quantity":2,"rotatable":false}]})",
         R"([{"template_id":"T-F-1","repeat_count":2,"placements":[{"panel_id":"P","x":0,"y":0,"width":600,"height":500,"rotated":false,"cut_order":1}],"bsp_tree":null,"waste_percent":0.0,"usable_offcut_area_mm2":0,"sheet_width":600,"sheet_height":500,"source_sheet_id":"S","is_offcut":false,"sheet_cost":1.0,"edge_trim":0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":true}])"},
        {"tree edit: the piece takes the leaf", "place_in_waste_leaf",
         R"({"tree":{"Waste":{"x":0,"y":0,"width":100,"height":50}},"n":0,"panel_id":"P","width":100,"height":20,"kerf":3})",
         R"({"placed":true,"counter":0,"tree":{"Split":{"x":0,"y":0,"width":100,"height":50,"axis":"HORIZONTAL","cut_pos":20,"kerf":3,"first":{"Piece":{"x":0,"y":0,"width":100,"height":20,"panel_id":"P","rotated":false}},"second":{"Waste":{"x":0,"y":23,"width":100,"height":27}}}}})"},
        {"tree edit: a misfit leaves the tree", "place_in_waste_leaf",
         R"({"tree":{"Waste":{"x":0,"y":0,"width":100,"height":50}},"n":0,"panel_id":"P","width":101,"height":20})",
         R"({"placed":false,"counter":0,"tree":{"Waste":{"x":0,"y":0,"width":100,"height":50}}})"},
        {"check: a sound layout", "check_layout",
         R"({"kerf":0,"require_tree":true,"template":{"template_id":"T","repeat_count":1,"placements":[{"panel_id":"P","x":0,"y":0,"width":600,"height":500,"rotated":false,"cut_order":1}],"bsp_tree":{"Piece":{"x":0,"y":0,"width":600,"height":500,"panel_id":"P","rotated":false}},"waste_percent":0,"usable_offcut_area_mm2":0,"sheet_width":600,"sheet_height":500,"is_uncut_full_sheet":true}})",
         "ok"},
        {"check: guillotine mode needs a tree", "check_layout",
         R"({"kerf":0,"require_tree":true,"template":{"template_id":"T","repeat_count":1,"placements":[],"waste_percent":100,"usable_offcut_area_mm2":0,"sheet_width":600,"sheet_height":500}})",
         "error: the layout has no cut tree"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // The status is derived from the expected text, so a row cannot state the two
        // inconsistently. run_probe gives -1 when it has no temporary file or the command did not
        // exit normally, which matches neither value.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
