#pragma once

// How a command takes its arguments out of a call and writes its answer back.
//
// Arguments are read through the record layer's command-argument entry (json/command_args.hpp):
// a kind that may be absent is a std::optional; bytes are std::vector<std::uint8_t>; a port is
// std::uint16_t; records and lists of records use their own readers. Results are written by the
// record layer's writers: a record as its compact object, bytes as [37,80,68,70], text as a
// string, nothing as null.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"

namespace korva::commands {

// The arguments of one call as the shell delivers them: a JSON object, or raw bytes.
using CommandArgs = std::variant<json::Value, json::RawBytesPayload>;


using Bytes = std::vector<std::uint8_t>;


template <class T>
Result<T> argument(std::string_view command, std::string_view key, const CommandArgs& args) {
    return std::visit(
        [&](const auto& payload) { return json::deserialize_value<T>(command, key, payload); }, args);
}

// The JSON of a result value.
template <class T>
std::string result_json(const T& value) {
    return json::to_json_text(value);
}

inline constexpr std::string_view kNothingJson = "null";

inline Result<std::string> answer_nothing() { return std::string(kNothingJson); }

template <class T>
Result<std::string> answer_with(const Result<T>& result) {
    if (!result) return std::unexpected(result.error());
    return result_json(*result);
}

inline Result<std::string> answer_with(const Result<void>& result) {
    if (!result) return std::unexpected(result.error());
    return answer_nothing();
}

}  // namespace korva::commands
