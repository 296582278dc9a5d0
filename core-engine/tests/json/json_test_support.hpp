#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"

namespace korva::test {

// Reads `text` as a command argument would arrive (parsed, then the value rules of T).
template <class T>
Result<T> read_value(std::string_view text) {
    auto v = json::parse_command_arguments(text);
    if (!v) return json::failure("parse: " + v.error());
    return json::Codec<T>::from_value(*v);
}

// The outcome as one text: the written record, or "error: <text>".
template <class T>
std::string value_outcome(std::string_view text) {
    auto r = read_value<T>(text);
    return r ? json::to_json_text(*r) : "error: " + r.error();
}

template <class T>
std::string text_outcome(std::string_view text) {
    auto r = json::read_whole_text<T>(text);
    return r ? json::to_json_text(*r) : "error: " + r.error();
}

struct Case {
    std::string name;
    std::string input;
    std::string expected;
};

}  // namespace korva::test
