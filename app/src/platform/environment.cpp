/*
 * Reads environment variables as raw bytes, with a second reader that drops values that are not
 * UTF-8.
 */
#include "platform/environment.hpp"

#include <cstdlib>

#include "platform/text.hpp"

namespace korva::platform {

std::optional<std::string> environment_text(std::string_view name) {
    auto value = environment_value(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

std::optional<std::string> environment_value(std::string_view name) {
    // The view need not end in a null byte, which getenv requires, hence the temporary string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace korva::platform
