#pragma once

#include <expected>
#include <string>

namespace korva::json {

// Every reading failure is one message text, filled in and final.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace korva::json
