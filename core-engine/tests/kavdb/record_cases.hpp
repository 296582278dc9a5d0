#pragma once

// Reading a record from text through both roads: parsed into a value and read by the value
// readers, or read straight from the text. Each gives the written record or "error: <text>".

#include <string>
#include <string_view>

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva::test {

template <class T>
std::string value_outcome(std::string_view text) {
    auto v = json::parse_command_arguments(text);
    if (!v) return "parse: " + v.error();
    auto r = json::Codec<T>::from_value(*v);
    return r ? json::to_json_text(*r) : "error: " + r.error();
}

template <class T>
std::string text_outcome(std::string_view text) {
    auto r = json::read_whole_text<T>(text);
    return r ? json::to_json_text(*r) : "error: " + r.error();
}

struct RecordCase {
    const char* name;
    const char* input;
    std::string expected;
};

// The value road and, unless `text_expected` differs, the text road give the same outcome.
struct FormCase {
    const char* name;
    const char* input;
    std::string value_expected;
    std::string text_expected;  // empty: as the value road
};

template <class T, std::size_t N>
void check_forms(const FormCase (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<T>(c.input), c.value_expected) << c.name;
        const std::string& text = c.text_expected.empty() ? c.value_expected : c.text_expected;
        EXPECT_EQ(text_outcome<T>(c.input), text) << c.name << " (text)";
    }
}

}  // namespace korva::test
