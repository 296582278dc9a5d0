// korva-probe's calls of the shared engine rules, run as a separate program.

#include <gtest/gtest.h>

#include <string>

#include "probe/probe_runner.hpp"

namespace korva {
namespace {

// Adjacent literals join into one JSON text, so a comma at a break has to stay inside its literal.
// A null seed is accepted, as the passing case below shows.
const std::string kConfig =
    R"({"cutting_mode":"GUILLOTINE","max_time_ms":100,"seed":null,"weights":{"sheet_count":1,)"
    R"("waste_ratio":1,"unique_panel_count":1,"unique_template_count":1,"usable_offcut_area":1}})";
// A valid area, kept constant so that the sheet alone decides between the two trim cases.
const std::string kArea =
    R"({"id":"A1","name":"Wall","quantity":1,"width":3000,"height":2500,"min_piece_width":100,)"
    R"("allow_l_shapes":false})";

// Only the trim varies. The cost is written as the integer 10 and grain_direction is left out,
// which lets the effective sheet case show how both come back: 10.0 and NONE.
std::string sheet_with_trim(int trim) {
    return R"({"id":"S1","width":1000,"height":2000,"kerf":4,"edge_trim":)" + std::to_string(trim) +
           R"(,"has_grain":false,"cost":10,"min_usable_offcut":10})";
}

TEST(ModelProbe, Calls) {
    // Failures are compared by exit status and by exact text, since an error arrives through the
    // same output as a result.
    struct Case {
        const char* name;
        std::string function;
        std::string input;
        int status;
        std::string output;
    };
    // Trim comes off both sides. On a width of 1000, 500 leaves 1000 - 2 x 500 = 0 and is refused,
    // while 499 leaves 2 and passes. Malformed arguments are reported under the command name
    // run_optimization although the function called is validate_request. In the cut tally the
    // starting cut_count of 1 is carried on to 2, and the vertical cut adds the node's height of
    // 1200 to the length.
    const Case cases[] = {
        {"trim 500 is refused", "validate_request",
         R"({"sheet":)" + sheet_with_trim(500) + R"(,"areas":[)" + kArea + R"(],"config":)" +
             kConfig + "}",
         1,
         "error: invalid stock sheet 'S1': usable dimensions must be positive after edge trim "
         "(1000x2000 mm, trim=500 mm)"},
        {"trim 499 passes", "validate_request",
         R"({"sheet":)" + sheet_with_trim(499) + R"(,"areas":[)" + kArea + R"(],"config":)" +
             kConfig + "}",
         0, "ok"},
        {"arguments are read as the command reads them", "validate_request",
         R"({"sheet":)" + sheet_with_trim(0) + R"(,"areas":{},"config":)" + kConfig + "}", 1,
         "error: invalid args `areas` for command `run_optimization`: invalid type: map, expected "
         "a sequence"},
        {"centred hole", "piece_geometry",
         R"({"width":1000,"height":600,"cutouts":[{"id":"h","x":400,"y":200,"width":200,"height":200}]})",
         0,
         R"({"rects":[{"x":0,"y":0,"width":1000,"height":200},{"x":0,"y":200,"width":400,"height":400},)"
         R"({"x":600,"y":200,"width":400,"height":400},{"x":400,"y":400,"width":200,"height":200}],)"
         R"("net_area":560000,"outline":[[0,0],[1000,0],[1000,600],[0,600]]})"},
        {"effective sheet without trim", "effective_stock_sheet",
         R"({"sheet":)" + sheet_with_trim(10) + R"(,"apply_edge_trim":false})", 0,
         R"({"id":"S1","width":1000,"height":2000,"kerf":4,"edge_trim":0,"has_grain":false,)"
         R"("cost":10.0,"min_usable_offcut":10,"max_quantity":null,"grain_direction":"NONE"})"},
        {"effective minimum piece width", "effective_min_piece_width",
         R"({"area":)" + kArea + R"(,"sheets":[)" + sheet_with_trim(0) + "]}", 0, "100"},
        {"cut tally", "tally_tree_cuts",
         R"({"tree":{"Split":{"x":0,"y":0,"width":1000,"height":1200,"axis":"VERTICAL",)"
         R"("cut_pos":500,"kerf":4,"first":{"Waste":{"x":0,"y":0,"width":500,"height":1200}},)"
         R"("second":{"Waste":{"x":504,"y":0,"width":496,"height":1200}}}},"cut_count":1})",
         0, R"({"cut_count":2,"cut_length_mm":1200})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function name travels in the command string and the JSON separately, so a new case
        // needs only a table row.
        const auto run = test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
    }
}

}  // namespace
}  // namespace korva
