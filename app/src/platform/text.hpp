#pragma once

// Text rules of the operating system's strings: paths and names are bytes, the interface wants
// valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::platform {

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD (one per
// maximal invalid subpart).
std::string valid_utf8(std::string_view bytes);

// Whether the text is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The text cut to at most `max_bytes` at a character's start, with "…" after it where it was cut.
std::string clipped_utf8(std::string_view text, std::size_t max_bytes);

// The system's message for an errno value ("Permission denied").
std::string system_error_text(int error);

// The text without Unicode white space at either end (the White_Space property).
std::string_view trim_unicode_whitespace(std::string_view text);

// The length in bytes of the white-space character that starts at `pos`, or 0 when none does.
std::size_t unicode_whitespace_length_at(std::string_view text, std::size_t pos);

// The text lower-cased character by character with the system's Unicode case tables (the
// C.UTF-8 locale); bytes that are not valid UTF-8 stay as they are.
std::string lowercase_utf8(std::string_view text);

}  // namespace korva::platform
