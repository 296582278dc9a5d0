#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/result.hpp"

namespace korva::json {

// A command's arguments as the interface sent them: a JSON object, or raw bytes.
struct RawBytesPayload {};

inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

template <class T>
inline constexpr bool is_optional_argument = false;
template <class T>
inline constexpr bool is_optional_argument<std::optional<T>> = true;

// The command-argument entry: look the key up, read it by its type's value rules, and turn any
// failure into the command's error text. An optional kind (std::optional<T>) takes an absent key
// or null as "not given"; every other kind needs the key.
template <class T>
Result<T> deserialize_value(std::string_view command, std::string_view key, const Value& args) {
    const Value* value = args.find(key);
    if (value == nullptr) {
        if constexpr (is_optional_argument<T>) return T{};
        return failure(invalid_args(
            key, command, fmt::format("command {} missing required key {}", command, key)));
    }
    auto read = Codec<T>::from_value(*value);
    if (!read) return failure(invalid_args(key, command, read.error()));
    return read;
}

template <class T>
Result<T> deserialize_value(std::string_view command, std::string_view key, const RawBytesPayload&) {
    return failure(invalid_args(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
}

// The arguments text of a command, parsed with the command-argument nesting budget.
inline Result<Value> parse_command_arguments(std::string_view text) {
    return parse_text(text, kCommandArgumentNesting);
}

}  // namespace korva::json

#define KORVA_JSON_ARGUMENT_DEFINE(T)                                                            \
    ::korva::Result<T> T::deserialize_value(                                                     \
        std::string_view command, std::string_view key, const ::korva::json::Value& args) {      \
        return ::korva::json::deserialize_value<T>(command, key, args);                          \
    }
