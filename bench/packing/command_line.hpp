#pragma once

// What the benchmarks' command lines share: exit codes, whole-text number parsing and
// "--name value" options.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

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

using OptionTarget = std::variant<int*, double*, std::uint64_t*>;

// "--name value" pairs into the options `table` names; false for a name not in it, a value that is
// not a whole number, or a name without a value.
inline bool read_options(int argc, char** argv, std::initializer_list<std::pair<std::string_view, OptionTarget>> table) {
    if (argc % 2 == 0) return false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto* entry = std::ranges::find(table, std::string_view(argv[i]), &std::pair<std::string_view, OptionTarget>::first);
        if (entry == table.end()) return false;
        if (!std::visit([&](auto* target) { return parse_number(argv[i + 1], *target); }, entry->second)) return false;
    }
    return true;
}

}  // namespace korva::bench
