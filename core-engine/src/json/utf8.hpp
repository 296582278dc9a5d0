#pragma once

// The one UTF-8 decoder: strict (no overlong forms, no surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <optional>
#include <string_view>

namespace korva::utf8 {

struct Decoded {
    std::optional<char32_t> code_point;  // none: a malformed sequence
    // The character's bytes, or the length of the maximal invalid subpart (at least 1).
    std::size_t length = 1;
};

// The character that starts at `pos` (below the text's size).
Decoded decode_at(std::string_view text, std::size_t pos);

// Whether the whole text is well-formed UTF-8.
bool is_valid(std::string_view text);

}  // namespace korva::utf8
