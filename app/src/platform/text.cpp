/*
 * Walks strings one decoded piece at a time: `decode_at` gives a code point, or none for bad
 * bytes, and the length by which each loop moves on. Lower-casing, repair and trimming differ in
 * what they do with such a piece. Clipping looks at raw bytes instead, since it needs just the
 * start of one character.
 */
#include "platform/text.hpp"

#include <locale.h>
#include <wctype.h>

#include <system_error>

#include "json/utf8.hpp"

namespace korva::platform {
namespace {

using utf8::decode_at;
using utf8::Decoded;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The lead byte tells the length and each later byte carries six bits: U+00E9 gives 0xC3 (0xC0 |
// 3) and 0xA9 (0x80 | 0x29). The caller must pass a real code point, as surrogates are not
// rejected here.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Built once; the process's own locale may be anything.
locale_t unicode_locale() {
    // Null when the system lacks this locale; `lowercase_utf8` then changes ASCII letters only.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string lowercase_utf8(std::string_view text) {
    const locale_t locale = unicode_locale();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (!d.code_point) {
            out.append(text.substr(pos, d.length));
        } else if (*d.code_point < 0x80 || locale == static_cast<locale_t>(nullptr)) {
            const char32_t c = *d.code_point;
            append_utf8(out, c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        } else {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(*d.code_point), locale)));
        }
        pos += d.length;
    }
    return out;
}

std::string clipped_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // `text[cut]` is in range because the text is longer than `max_bytes`. Continuation bytes look
    // like 10xxxxxx, so the cut steps back over them to a lead byte: "aé" with a limit of 2 is cut
    // at 1 and gives "a…". The ellipsis comes on top of the limit, three bytes more.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "…";
}

std::string system_error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_at(bytes, pos);
        if (d.code_point) {
            out.append(bytes.substr(pos, d.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        pos += d.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    return utf8::is_valid(bytes);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (!d.code_point || !is_white_space(*d.code_point)) break;
        begin += d.length;
    }
    // `end` follows the last character that is not white space, so inner spaces stay: " a b "
    // gives begin 1, end 4. Invalid bytes count as text and stop the trimming. The result is a
    // view into the caller's string.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        pos += d.length;
        if (!d.code_point || !is_white_space(*d.code_point)) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::size_t unicode_whitespace_length_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const Decoded d = decode_at(text, pos);
    return d.code_point && is_white_space(*d.code_point) ? d.length : 0;
}

}  // namespace korva::platform
