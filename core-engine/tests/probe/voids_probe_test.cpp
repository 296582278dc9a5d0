// korva-probe's calls of the free-region strips, the edge tests and the minimum partition.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Rectangles are compared as text, so their order matters as well as their sizes: the second
// partition lists x = 2000 before x = 1000, unlike the vertical strips.
TEST(ProbeVoids, Calls) {
    struct Case {
        std::string name;
        std::string function;
        std::string input;
        std::string expected;
    };
    // The void takes x 1000 to 2000 and y 0 to 800 out of a 3000 × 2000 area, leaving 6000000 -
    // 800000 = 5200000 mm² free. Each expected split adds up to that; the horizontal strips give
    // 800000 + 800000 + 3600000.
    const std::string notch =
        R"({"id":"A","name":"W","quantity":1,"width":3000,"height":2000,"min_piece_width":300,"allow_l_shapes":false,"voids":[{"id":"v","x":1000,"y":0,"width":1000,"height":800}]})";
    // Without an orientation the strips are horizontal, and 1 makes them vertical. An edge counts
    // as supported only if the void runs along its whole length: at x = 1000 the stretch 0 to 800
    // passes, while 0 to 900 has 100 mm beyond the void.
    const Case cases[] = {
        {"horizontal strips", "free_region_strips", R"({"area":)" + notch + "}",
         R"([{"x":0,"y":0,"width":1000,"height":800},{"x":2000,"y":0,"width":1000,"height":800},{"x":0,"y":800,"width":3000,"height":1200}])"},
        {"vertical strips", "free_region_strips", R"({"area":)" + notch + R"(,"orientation":1})",
         R"([{"x":0,"y":0,"width":1000,"height":2000},{"x":1000,"y":800,"width":1000,"height":1200},{"x":2000,"y":0,"width":1000,"height":2000}])"},
        {"strips without an area", "free_region_strips", "{}", "error: missing input `area`"},
        {"side along a void", "edge_supported",
         R"({"area":)" + notch + R"(,"axis":"VERTICAL","line":1000,"from":0,"to":800})", "true"},
        {"side past the void", "edge_supported",
         R"({"area":)" + notch + R"(,"axis":"VERTICAL","line":1000,"from":0,"to":900})", "false"},
        {"along a void's bottom side", "edge_supported",
         R"({"area":)" + notch + R"(,"axis":"HORIZONTAL","line":800,"from":1000,"to":2000})",
         "true"},
        {"two partitions", "partition_rectangles",
         R"({"area":)" + notch + R"(,"reference_lengths":[2440,1220]})",
         R"([[{"x":0,"y":0,"width":1000,"height":800},{"x":2000,"y":0,"width":1000,"height":800},{"x":0,"y":800,"width":3000,"height":1200}],[{"x":0,"y":0,"width":1000,"height":2000},{"x":2000,"y":0,"width":1000,"height":2000},{"x":1000,"y":800,"width":1000,"height":1200}]])"},
        {"partition of an empty area", "partition_rectangles",
         R"({"area":{"id":"A","name":"W","quantity":1,"width":0,"height":2000,"min_piece_width":300,"allow_l_shapes":false}})",
         "[]"},
        {"bad reference length", "partition_rectangles",
         R"({"area":)" + notch + R"(,"reference_lengths":[-1]})",
         "error: input `reference_lengths`: invalid value: integer `-1`, expected u32"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // An empty area answers "[]" with status 0, whereas a missing or unreadable input gives an
        // "error: " line and status 1.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
