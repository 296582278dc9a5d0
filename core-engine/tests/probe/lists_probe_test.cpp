// korva-probe's calls of the engine's list steps.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

struct Case {
    std::string name;
    std::string function;
    std::string input;
    std::string expected;
};

// The extra text is placed directly after the sheet height, inside the object, so it must be empty
// or begin with a comma.
std::string templ(const std::string& id, int repeats, int w, int h, const std::string& extra) {
    return R"({"template_id":")" + id + R"(","repeat_count":)" + std::to_string(repeats) +
           R"(,"placements":[],"waste_percent":1.0,"usable_offcut_area_mm2":0,"sheet_width":)" +
           std::to_string(w) + R"(,"sheet_height":)" + std::to_string(h) + extra + "}";
}

// Code 128 values here are the ASCII code less 32, so "A" (65) gives 33 and "-" (45) gives 13. The
// first draw from state 1, 2, 3, 4 is (1+4) rotated left by 23 bits plus 1, which is 41943041. The
// printed state is the one before the draws: seed 42 shows the same state for 2 draws and for 8.
// An index scales the draw to the range instead of taking a remainder: 2939647976913485485 is
// about 0.159 of 2^64, so below 10 it gives 1.
TEST(ProbeLists, Calls) {
    // Sheet usage groups by id and size: T1 and T3 make 3+2=5 sheets at the first cost, 40.5,
    // while T2 has its own row for its other size and the offcut T4 is left out. The trim comes
    // off both sides, so 2440 becomes 2420, and sheet Z with 1000-2*500=0 is skipped. Density is
    // the value per million units of area: 2.0 over 500000 gives 4.0, and the panel without a
    // value gets 0.0. For the same offcut the solver settles on HORIZONTAL, while the verifier
    // keeps AUTO.
    const Case cases[] = {
        {"code 128 of a mount code", "code128_values", R"({"text":"A1-02"})", "[33,17,13,16,18]"},
        {"code 128 drops a non-ASCII letter", "code128_values", R"({"text":"Kaş"})", "[43,65]"},
        {"code 128 without text", "code128_values", "{}", "error: missing input `text`"},
        // The published first outputs of xoshiro256++ from the state 1, 2, 3, 4.
        {"generator from a state", "random_draws", R"({"state":[1,2,3,4],"count":3})",
         R"({"state":[1,2,3,4],"values":[41943041,58720359,3588806011781223]})"},
        // Values printed by tests/solver/xoshiro_reference.py.
        {"generator from a seed", "random_draws", R"({"seed":42,"count":2})",
         R"({"state":[737801269571325860,13264228356429297898,6122560235581770795,17447191129487197325],"values":[2939647976913485485,5612343741886906158]})"},
        {"indices below 10", "random_draws", R"({"seed":42,"count":8,"draw":"index_below","n":10})",
         R"({"state":[737801269571325860,13264228356429297898,6122560235581770795,17447191129487197325],"values":[1,3,7,5,1,3,4,0]})"},
        {"no index below 0", "random_draws", R"({"seed":42,"draw":"index_below"})",
         "error: input `n`: must be at least 1"},
        {"too many draws", "random_draws", R"({"seed":1,"count":100001})",
         "error: input `count`: at most 100000 draws"},
        {"sheet usage of templates", "sheet_usage_rows",
         R"({"templates":[)" +
             templ("T1", 3, 2440, 1220, R"(,"source_sheet_id":"S","sheet_cost":40.5)") + "," +
             templ("T2", 1, 2800, 2070, R"(,"source_sheet_id":"S","sheet_cost":70)") + "," +
             templ("T3", 2, 2440, 1220, R"(,"source_sheet_id":"S","sheet_cost":99)") + "," +
             templ("T4", 5, 600, 400, R"(,"is_offcut":true)") + "]}",
         R"j({"sheet_usage":[{"sheet_id":"S","width":2440,"height":1220,"count":5,"unit_cost":40.5},{"sheet_id":"S","width":2800,"height":2070,"count":1,"unit_cost":70.0}],"rows":["5x(2440x1220)","1x(2800x2070)"]})j"},
        {"usable areas skip a sheet trimmed away", "usable_sheet_areas",
         R"({"sheets":[{"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":true,"cost":1,"min_usable_offcut":100},{"id":"Z","width":1000,"height":1000,"kerf":4,"edge_trim":500,"has_grain":true,"cost":1,"min_usable_offcut":100}]})",
         R"([{"width":2420,"height":1200,"orientation":0}])"},
        {"value density of panels", "panel_values",
         R"({"panels":[{"id":"P","width":1000,"height":500,"quantity":1,"rotatable":true},{"id":"t","width":5,"height":5,"quantity":1,"rotatable":true}],"values":[2.0]})",
         R"([{"density":4.0,"width":1000,"height":500},{"density":0.0,"width":5,"height":5}])"},
        {"auto offcut settled by the search", "solver_normalize_offcuts",
         R"({"offcuts":[{"id":"o","width":900,"height":600,"has_grain":true}],"sheet_code":2})",
         R"([{"id":"o","width":900,"height":600,"quantity":1,"has_grain":true,"grain_direction":"HORIZONTAL"}])"},
        {"auto offcut kept by the verifier", "verify_normalize_offcuts",
         R"({"offcuts":[{"id":"o","width":900,"height":600,"has_grain":true}],"sheet_code":2})",
         R"([{"id":"o","width":900,"height":600,"quantity":1,"has_grain":true,"grain_direction":"AUTO"}])"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // Checking the status as well catches an error text that is printed by a call ending in
        // success.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
