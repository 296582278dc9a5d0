// The compact writer's number text and string escaping.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace {

// Writes doubles and strings through the JSON writer and compares the exact text, so a change in
// digits, exponent form or escaping shows up as a failed case.
TEST(Writer, FloatText) {
    struct Case {
        double value;
        const char* expected;
    };
    // Fixed notation holds from 0.00001 up to 1e15; 0.000001 and 1e16 already take an exponent,
    // with its sign written when positive.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {250.0, "250.0"},
        {1450.0, "1450.0"},
        {40.0, "40.0"},
        {12.34, "12.34"},
        {0.001234, "0.001234"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {-2.5e20, "-2.5e+20"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        std::string out;
        korva::json::write_f64(out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(Writer, NonFiniteFloatIsNull) {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        std::string out;
        korva::json::write_f64(out, v);
        EXPECT_EQ(out, "null");
    }
}

TEST(Writer, StringEscapes) {
    std::string out;
    // Control characters without a short escape become four-digit ones; the slash, 0x7f and the
    // two-byte UTF-8 letter pass unchanged.
    korva::json::write_string(out, "a\nb\x01\x1f\"\\/\x7f\xC3\xA9\t\b\f\r");
    EXPECT_EQ(out, "\"a\\nb\\u0001\\u001f\\\"\\\\/\x7f\xC3\xA9\\t\\b\\f\\r\"");
}

}  // namespace
