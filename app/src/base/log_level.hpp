#pragma once

#include <cstdint>
#include <string_view>

namespace korva::diagnostics {

// How serious a diagnostic entry is.
enum class LogLevel : std::uint8_t { INFO, WARN, ERROR };

// The level as entries store and show it.
constexpr std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::INFO: return "INFO";
        case LogLevel::WARN: return "WARN";
        case LogLevel::ERROR: return "ERROR";
    }
    return "INFO";
}

}  // namespace korva::diagnostics
