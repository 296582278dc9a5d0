#pragma once

// What the benchmarks' command lines share: exit codes and whole-text number parsing.

#include <charconv>
#include <string_view>
#include <system_error>

namespace korva::bench {

inline constexpr int kExitUsage = 2;
// CTest's skip code: the instance folder is not there (a clone without the shared data).
inline constexpr int kExitNoData = 77;
inline constexpr unsigned kClassCount = 10;

// The whole text as one number of type T; false for anything else.
template <class T>
bool parse_number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace korva::bench
