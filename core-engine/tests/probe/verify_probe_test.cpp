// korva-probe's calls of the verifier and the part labels.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Each row is one run of the probe: the function name goes on its command line, the JSON is its
// input, and the whole output must equal the expected text. Key order and number format count too,
// so a field added to the label output breaks the last row.
TEST(ProbeVerify, Calls) {
    struct Case {
        std::string name;
        std::string function;
        std::string input;
        std::string expected;
    };
    // P-1 ends at x = 0 + 100 = 100 and P-2 starts at 102, which leaves a gap of 2 where the kerf
    // is 3. The pieces do not overlap, so only the kerf rule can reject them.
    const std::string pieces_102 =
        R"({"template":{"template_id":"T-1","repeat_count":1,"placements":[)"
        R"({"panel_id":"P-1","x":0,"y":0,"width":100,"height":100,"rotated":false,"cut_order":1},)"
        R"({"panel_id":"P-2","x":102,"y":0,"width":100,"height":100,"rotated":false,"cut_order":2}],)"
        R"("waste_percent":0,"usable_offcut_area_mm2":0},"sheet_width":1000,"sheet_height":1000,"kerf":3,"cutting_mode":"FREE_CUT"})";
    std::string pieces_103 = pieces_102;
    // Moving P-2 to 103 makes the gap exactly 3, the smallest that passes. The 7 is the length of
    // the matched text, quotes included; if the text above stops containing it, find returns npos
    // and replace throws.
    pieces_103.replace(pieces_103.find("\"x\":102"), 7, "\"x\":103");
    const std::string sheet =
        R"({"id":"S","width":1000,"height":500,"kerf":3,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":50})";
    // One 300 × 500 piece covers this area completely, so the plan below needs neither a second
    // piece nor a joint.
    const std::string area =
        R"({"id":"A","name":"Wall","quantity":1,"width":300,"height":500,"min_piece_width":100,"allow_l_shapes":false})";
    // The waste follows from the sizes: the piece takes 150000 of the sheet's 500000 mm², so 30 %
    // is used and 70 % is left. The template carries no bsp_tree, which free cutting accepts and
    // guillotine mode reports, so the same plan serves both cases. Change a size here and the
    // waste, the area and the expected labels must follow.
    const std::string result =
        R"({"total_sheets":1,"total_waste_percent":70,"panels":[],"templates":[{"template_id":"T-1","repeat_count":1,)"
        R"("placements":[{"panel_id":"P-1","x":0,"y":0,"width":300,"height":500,"rotated":false,"cut_order":1}],)"
        R"("waste_percent":70,"usable_offcut_area_mm2":0,"sheet_width":1000,"sheet_height":500}],)"
        R"("assembly_maps":[{"area_id":"A","area_name":"Wall","width":300,"height":500,"quantity":1,)"
        R"("placements":[{"panel_id":"P-1","x":0,"y":0,"width":300,"height":500,"rotated":false}],"voids":[]}]})";
    const Case cases[] = {
        {"kerf gap too small", "verify_templates", pieces_102,
         "template 'T-1' kerf/overlap violation between 'P-1' (0, 0, 100, 100) and 'P-2' (102, "
         "0, 100, 100) (kerf=3)"},
        {"kerf gap kept", "verify_templates", pieces_103, "ok"},
        {"free-cut plan passes", "verify_solution",
         R"({"sheet":)" + sheet + R"(,"areas":[)" + area +
             R"(],"config":{"cutting_mode":"FREE_CUT","max_time_ms":1000,"weights":{"sheet_count":1,"waste_ratio":1,"unique_panel_count":0,"unique_template_count":0,"usable_offcut_area":0}},"result":)" +
             result + "}",
         "ok"},
        {"guillotine plan without a tree", "verify_solution",
         R"({"sheet":)" + sheet + R"(,"areas":[)" + area +
             R"(],"config":{"cutting_mode":"GUILLOTINE","max_time_ms":1000,"weights":{"sheet_count":1,"waste_ratio":1,"unique_panel_count":0,"unique_template_count":0,"usable_offcut_area":0}},"result":)" +
             result + "}",
         "template 'T-1' missing BSP tree in Guillotine mode"},
        {"verify without a result", "verify_solution", R"({"sheet":)" + sheet + "}",
         "error: missing input `areas`"},
        {"labels of one wall", "build_part_labels",
         R"({"sheet":)" + sheet + R"(,"areas":[)" + area + R"(],"result":)" + result + "}", R"({"total_sheets":1,"total_waste_percent":70.0,"panels":[],"templates":[{"template_id":"T-1","repeat_count":1,"placements":[{"panel_id":"P-1","x":0,"y":0,"width":300,"height":500,"rotated":false,"cut_order":1,"assigned_codes":["A1-01"]}],"bsp_tree":null,"waste_percent":70.0,"usable_offcut_area_mm2":0,"sheet_width":1000,"sheet_height":500,"is_offcut":false,"sheet_cost":0.0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":false}],"assembly_maps":[{"area_id":"A","area_name":"Wall","width":300,"height":500,"quantity":1,"placements":[{"panel_id":"P-1","x":0,"y":0,"width":300,"height":500,"rotated":false,"mount_code":"A1-01"}],"voids":[]}],"used_offcuts_count":0,"generated_offcuts":[],"total_cost":0.0,"sheet_usage":[],"uncut_full_sheets":0,"total_cuts":0,"total_cut_length_m":0.0,"true_scrap_percent":0.0,"cutting_waste_percent":0.0,"cutting_waste_area_mm2":0,"total_installed_panels":0,"part_labels":[{"serial_code":"A1-01","mount_code":"A1-01","area_code":"A1","area_id":"A","area_name":"Wall","area_copy":1,"area_total_copies":1,"area_x":0,"area_y":0,"template_id":"T-1","sheet_copy":1,"sheet_repeat_count":1,"cut_order":1,"is_offcut":false,"sheet_width":1000,"sheet_height":500,"panel_id":"P-1","width":300,"height":500,"rotated":false,"grain_direction":"NONE"}]})"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // A broken rule is an ordinary answer: the kerf message and the missing tree come back
        // with status 0. Only output starting with "error: ", as for the absent `areas`, goes with
        // status 1.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
