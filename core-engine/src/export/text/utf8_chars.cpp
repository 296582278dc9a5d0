/*
 * Walks UTF-8 text one character at a time: next_char decodes, and the functions that count, cut
 * or shorten all step through it, so they agree on where a character ends.
 */
#include "export/text/utf8_chars.hpp"

#include "json/utf8.hpp"

namespace korva::text {

char32_t next_char(std::string_view text, std::size_t& pos) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    if (!d.code_point) {
        ++pos;
        return kReplacementChar;
    }
    pos += d.length;
    return *d.code_point;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_char(text, pos);
    return text.substr(0, pos);
}

std::string shorten(std::string_view text, std::size_t limit) {
    if (char_count(text) <= limit) return std::string(text);
    // A limit of 5 turns "abcdefg" into "abc.."; a limit below 2 leaves just the dots.
    std::string out(first_chars(text, limit >= 2 ? limit - 2 : 0));
    out += "..";
    return out;
}

}  // namespace korva::text
