#pragma once

// The JSON type of a value kind as its codec reads and writes it, in the interface's words:
// "string", "number", "boolean", a record's or variant's name, "T[]" for a list,
// "T | null" for a value that may be null and "unknown" for any JSON value kept as it is. The command contract carries these so the
// interface can hold its own types to them.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/box.hpp"
#include "json/field_table.hpp"
#include "json/value.hpp"

namespace korva::json {

template <class T>
struct JsonType;

template <class T>
std::string json_type() {
    return JsonType<T>::name();
}

template <class T>
struct JsonType {
    static std::string name() {
        if constexpr (std::is_same_v<T, std::string> || JsonEnum<T>) {
            return "string";
        } else if constexpr (std::is_same_v<T, Value>) {
            return "unknown";
        } else if constexpr (std::is_same_v<T, bool>) {
            return "boolean";
        } else if constexpr (std::is_arithmetic_v<T>) {
            return "number";
        } else if constexpr (JsonRecord<T> || JsonVariant<T>) {
            return std::string(T::json_name);
        } else {
            static_assert(!sizeof(T), "a kind without a JSON type");
        }
    }
};

template <class T>
struct JsonType<std::optional<T>> {
    static std::string name() { return json_type<T>() + " | null"; }
};

template <class T>
struct JsonType<std::vector<T>> {
    static std::string name() {
        const auto element = json_type<T>();
        return (element.find(' ') == std::string::npos ? element : "(" + element + ")") + "[]";
    }
};

template <class T>
struct JsonType<Box<T>> : JsonType<T> {};

}  // namespace korva::json
