#pragma once

#include <optional>
#include <string>

#include <fmt/format.h>

#include "json/field_table.hpp"

namespace korva::model {

// How the run description of the diagnostic log shows an optional setting: "None", or
// "Some(" + the value + ")".
template <class T>
std::string optional_text(const std::optional<T>& value) {
    if (!value) return "None";
    if constexpr (std::is_same_v<T, bool>) {
        return *value ? "Some(true)" : "Some(false)";
    } else {
        return fmt::format("Some({})", *value);
    }
}

// The text form of an engine enumeration ("Guillotine", "FromBottom", "Horizontal", ...).
template <json::JsonEnum E>
std::string enum_text(E value) {
    return std::string(json::enum_text(value));
}

}  // namespace korva::model
