/*
 * Appends JSON text for strings and numbers to a buffer the caller owns, so the parts of a
 * document join without temporary strings. Doubles pass through f64_text, which takes the digits
 * and exponent from the scientific form of to_chars and sets the point itself. write_f64 turns
 * away non-finite values first, because JSON has no spelling for them.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace korva::json {

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // Plain char may be signed, in which case a UTF-8 byte such as 0xC3 would be negative and
        // pass for a control character in the test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void write_u64(std::string& out, std::uint64_t value) {
    // The longest value has 20 digits, so to_chars cannot run out of room and its error code needs
    // no check.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void write_i64(std::string& out, std::int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string f64_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out;
    if (std::signbit(value)) out.push_back('-');
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        out += "0.0";
        return out;
    }
    // Scientific form of to_chars gives the shortest round-trip digits and their exponent.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    // from_chars reads a minus sign but rejects a plus, so the plus of "e+03" is stepped over.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    const int n = static_cast<int>(digits.size());
    // 1500 has digits "15" and exponent 3, giving "1500.0"; 12.5 has "125" and 1, giving "12.5";
    // 0.00015 has "15" and -4, giving "0.00015".
    if (exponent >= -5 && exponent <= 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (n <= exponent + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        }
    } else {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

void write_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += f64_text(value);
}

}  // namespace korva::json
