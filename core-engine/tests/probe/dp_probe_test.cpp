// korva-probe's calls of the simplex and column generation, on the issue's reference cases.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

TEST(ProbeDp, Calls) {
    struct Case {
        std::string function;
        std::string input;
        std::string expected;
    };
    const std::string sheets =
        R"([{"id":"S1","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":40,"min_usable_offcut":10},)"
        R"({"id":"S2","width":2800,"height":2070,"kerf":4,"edge_trim":10,"has_grain":false,"cost":40,"min_usable_offcut":10}])";
    // The simplex case needs 2 units, and the cheap column is capped at 1, so one unit at cost 1
    // and one at cost 3 make 4. The duals agree: 2*3 for the demand less 1*2 for the cap is also
    // 4. P9 is refused because 3000 exceeds even the longer sheet's 2800 in either orientation. A
    // piece 200 wide on a 100x100 sheet yields null, which is a result and not an error.
    const Case cases[] = {
        {"solve_simplex",
         R"({"demands":[2],"caps":[1],"columns":[{"demand_coefs":[1],"cap_coefs":[1],"cost":1},{"demand_coefs":[1],"cost":3}]})",
         R"({"values":[1.0,1.0],"demand_duals":[3.0],"cap_duals":[2.0],"objective":4.0,"feasible":true})"},
        {"solve_with_column_generation",
         R"({"sheets":)" + sheets + R"(,"pieces":[{"id":"P9","width":3000,"height":1300,"quantity":1,"rotatable":true}]})",
         "error: no feasible packing solution found: panel 'P9' (3000x1300) does not fit any active sheet"},
        {"pack_sheet_dp", R"({"width":100,"height":100,"pieces":[{"id":"A","width":200,"height":50,"quantity":1,"rotatable":false}]})",
         "null"},
    };
    for (const auto& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.function;
    }
}

}  // namespace
