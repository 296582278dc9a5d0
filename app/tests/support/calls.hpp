#pragma once

#include <string>
#include <string_view>

#include "json/command_args.hpp"
#include "main/command_bridge.hpp"

namespace korva::test {

// Parses a test's argument text (it must be valid JSON).
inline json::Value args_of(std::string_view text) {
    auto parsed = json::parse_command_arguments(text);
    if (!parsed) throw std::runtime_error(parsed.error());
    return *parsed;
}

// One call through the bridge: the answer's JSON, or "error: " and the text.
inline std::string invoke_text(main::CommandBridge& bridge, std::string command,
                               std::string_view args_text) {
    auto answer = bridge.invoke(std::move(command), args_of(args_text));
    return answer ? *answer : "error: " + answer.error();
}

}  // namespace korva::test
