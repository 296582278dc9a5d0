#pragma once

#include <expected>
#include <string>

namespace korva {

// A value, or the text of what failed: filled in and final, shown as it is. Every layer's
// fallible functions return it.
template <class T>
using Result = std::expected<T, std::string>;

}  // namespace korva

namespace korva::json {

inline std::unexpected<std::string> failure(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace korva::json
