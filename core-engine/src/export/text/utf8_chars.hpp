#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::text {

// The replacement character stands for each byte that does not start a well-formed UTF-8
// sequence, so writers never copy broken bytes into a file.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character that starts at `pos` and moves `pos` past it; a malformed sequence
// (overlong form, surrogate, above U+10FFFF, cut short) consumes one byte and gives U+FFFD.
char32_t next_char(std::string_view text, std::size_t& pos);

// The number of characters (not bytes) of a UTF-8 text.
std::size_t char_count(std::string_view text);

// The first `count` characters of a UTF-8 text, never cutting inside one.
std::string_view first_chars(std::string_view text, std::size_t count);

// A text longer than `limit` characters becomes its first limit - 2 characters and "..".
std::string shorten(std::string_view text, std::size_t limit);

}  // namespace korva::text
