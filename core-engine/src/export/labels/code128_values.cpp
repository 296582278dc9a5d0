/*
 * Filters and shifts a text's bytes in one pass, so "A-1" gives 33, 13, 17, while a text of only
 * non-ASCII characters gives an empty list for the caller to handle.
 */
#include "export/labels/code128_values.hpp"

namespace korva::labels {

namespace {

constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kLastPrintable = 126;

}  // namespace

std::vector<std::uint8_t> code128_values(std::string_view text) {
    std::vector<std::uint8_t> values;
    values.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= kFirstPrintable && b <= kLastPrintable) {
            values.push_back(static_cast<std::uint8_t>(b - kFirstPrintable));
        }
    }
    return values;
}

}  // namespace korva::labels
