#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace korva::json {

// A whole number written in decimal outside a JSON text (a stamp in a file, a header value, the
// number in a code): one optional '+', then digits only. None for anything else, or for a value
// past the range of T.
template <std::unsigned_integral T>
std::optional<T> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace korva::json
