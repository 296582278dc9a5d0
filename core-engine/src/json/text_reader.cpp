#include "json/text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "json/utf8.hpp"
#include "json/writer.hpp"

namespace korva::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string TextReader::fail_here(std::string_view message) const {
    const std::size_t p = std::min(pos_, input_.size());
    std::size_t line = 1;
    std::size_t last_lf = std::string_view::npos;
    for (std::size_t k = 0; k < p; ++k) {
        if (input_[k] == '\n') {
            ++line;
            last_lf = k;
        }
    }
    const std::size_t column = last_lf == std::string_view::npos ? p : p - last_lf - 1;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string TextReader::fail_at_peek(std::string_view message) const {
    TextReader shifted = *this;
    shifted.pos_ = std::min(pos_ + 1, input_.size());
    return shifted.fail_here(message);
}

void TextReader::skip_whitespace() {
    while (pos_ < input_.size()) {
        const char c = input_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

Result<void> TextReader::enter() {
    if (--budget_ == 0) {
        ++budget_;
        return failure(fail_at_peek("recursion limit exceeded"));
    }
    return {};
}

Result<std::string> TextReader::string_token() {
    ++pos_;  // opening quote
    std::string out;
    std::size_t run_start = pos_;
    auto flush = [&] { out.append(input_.substr(run_start, pos_ - run_start)); };
    while (true) {
        if (pos_ >= input_.size()) return failure(fail_here("EOF while parsing a string"));
        const char c = input_[pos_];
        if (c == '"') {
            flush();
            ++pos_;
            break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            return failure(
                fail_at_peek("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c != '\\') {
            ++pos_;
            continue;
        }
        flush();
        ++pos_;
        if (pos_ >= input_.size()) return failure(fail_here("EOF while parsing a string"));
        const char e = input_[pos_++];
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            auto hex4 = [this]() -> Result<std::uint32_t> {
                std::uint32_t v = 0;
                for (int k = 0; k < 4; ++k) {
                    if (pos_ >= input_.size()) {
                        return failure(fail_here("EOF while parsing a string"));
                    }
                    const int h = hex_value(input_[pos_]);
                    if (h < 0) return failure(fail_at_peek("invalid escape"));
                    v = (v << 4) | static_cast<std::uint32_t>(h);
                    ++pos_;
                }
                return v;
            };
            auto first = hex4();
            if (!first) return failure(first.error());
            std::uint32_t cp = *first;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (pos_ >= input_.size()) return failure(fail_here("EOF while parsing a string"));
                if (input_[pos_] != '\\') {
                    return failure(fail_at_peek("lone leading surrogate in hex escape"));
                }
                ++pos_;
                if (pos_ >= input_.size()) return failure(fail_here("EOF while parsing a string"));
                if (input_[pos_] != 'u') {
                    return failure(fail_at_peek("unexpected end of hex escape"));
                }
                ++pos_;
                auto second = hex4();
                if (!second) return failure(second.error());
                if (*second < 0xDC00 || *second > 0xDFFF) {
                    return failure(fail_here("lone leading surrogate in hex escape"));
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return failure(fail_here("invalid unicode code point"));
            }
            append_utf8(out, cp);
            break;
        }
        default: return failure(fail_here("invalid escape"));
        }
        run_start = pos_;
    }
    if (!utf8::is_valid(out)) return failure(fail_here("invalid unicode code point"));
    return out;
}

Result<Number> TextReader::number_token() {
    const std::size_t start = pos_;
    bool negative = false;
    if (input_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    if (pos_ >= input_.size() || !is_digit(input_[pos_])) {
        return failure(fail_at_peek("invalid number"));
    }
    if (input_[pos_] == '0') {
        ++pos_;
        if (pos_ < input_.size() && is_digit(input_[pos_])) {
            return failure(fail_at_peek("invalid number"));
        }
    } else {
        while (pos_ < input_.size() && is_digit(input_[pos_])) ++pos_;
    }
    bool floating = false;
    bool negative_exponent = false;
    if (pos_ < input_.size() && input_[pos_] == '.') {
        floating = true;
        ++pos_;
        if (pos_ >= input_.size() || !is_digit(input_[pos_])) {
            return failure(fail_at_peek("invalid number"));
        }
        while (pos_ < input_.size() && is_digit(input_[pos_])) ++pos_;
    }
    if (pos_ < input_.size() && (input_[pos_] == 'e' || input_[pos_] == 'E')) {
        floating = true;
        ++pos_;
        if (pos_ < input_.size() && (input_[pos_] == '+' || input_[pos_] == '-')) {
            negative_exponent = input_[pos_] == '-';
            ++pos_;
        }
        if (pos_ >= input_.size() || !is_digit(input_[pos_])) {
            return failure(fail_at_peek("invalid number"));
        }
        while (pos_ < input_.size() && is_digit(input_[pos_])) ++pos_;
    }
    const std::string_view literal = input_.substr(start, pos_ - start);
    Number n;
    if (!floating) {
        if (!negative) {
            auto r = std::from_chars(literal.data(), literal.data() + literal.size(), n.u);
            if (r.ec == std::errc{}) {
                n.kind = Number::Kind::unsigned_int;
                return n;
            }
        } else if (literal != "-0") {
            auto r = std::from_chars(literal.data(), literal.data() + literal.size(), n.i);
            if (r.ec == std::errc{}) {
                n.kind = Number::Kind::negative_int;
                return n;
            }
        }
    }
    n.kind = Number::Kind::floating;
    auto r = std::from_chars(literal.data(), literal.data() + literal.size(), n.f);
    if (r.ec == std::errc::result_out_of_range) {
        if (!negative_exponent) return failure(fail_here("number out of range"));
        n.f = negative ? -0.0 : 0.0;  // underflow reads as zero
    }
    return n;
}

Result<void> TextReader::literal(std::string_view word) {
    for (char expected : word) {
        if (pos_ >= input_.size()) return failure(fail_here("EOF while parsing a value"));
        if (input_[pos_] != expected) return failure(fail_at_peek("expected ident"));
        ++pos_;
    }
    return {};
}

std::string TextReader::invalid_type_here(std::string_view expected) {
    auto message = [&](const std::string& found) {
        return fmt::format("invalid type: {}, expected {}", found, expected);
    };
    const char c = input_[pos_];
    switch (c) {
    case 'n':
        if (auto r = literal("null"); !r) return r.error();
        return fail_here(message("null"));
    case 't':
        if (auto r = literal("true"); !r) return r.error();
        return fail_here(message("boolean `true`"));
    case 'f':
        if (auto r = literal("false"); !r) return r.error();
        return fail_here(message("boolean `false`"));
    case '"': {
        auto s = string_token();
        if (!s) return s.error();
        std::string found = "string ";
        write_string(found, *s);
        return fail_here(message(found));
    }
    case '[': return fail_at_peek(message("sequence"));
    case '{': return fail_at_peek(message("map"));
    default:
        if (c == '-' || is_digit(c)) {
            auto n = number_token();
            if (!n) return n.error();
            switch (n->kind) {
            case Number::Kind::unsigned_int:
                return fail_here(message(fmt::format("integer `{}`", n->u)));
            case Number::Kind::negative_int:
                return fail_here(message(fmt::format("integer `{}`", n->i)));
            case Number::Kind::floating:
                return fail_here(message(fmt::format("floating point `{}`", f64_text(n->f))));
            }
        }
        return fail_at_peek("expected value");
    }
}

Result<std::string> TextReader::read_string() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    if (peek() != '"') return failure(invalid_type_here("a string"));
    return string_token();
}

Result<std::uint64_t> TextReader::read_u64() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    const char c = peek();
    if (c != '-' && !is_digit(c)) return failure(invalid_type_here("u64"));
    auto n = number_token();
    if (!n) return failure(n.error());
    switch (n->kind) {
    case Number::Kind::unsigned_int: return n->u;
    case Number::Kind::negative_int:
        return failure(fail_here(fmt::format("invalid value: integer `{}`, expected u64", n->i)));
    case Number::Kind::floating: break;
    }
    return failure(
        fail_here(fmt::format("invalid type: floating point `{}`, expected u64", f64_text(n->f))));
}

namespace {

// An unsigned integer no greater than `max`, named `type_name` in the error texts.
Result<std::uint64_t> read_bounded_unsigned(TextReader& in, std::uint64_t max,
                                            std::string_view type_name) {
    in.skip_whitespace();
    if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
    const char c = in.peek();
    if (c != '-' && !is_digit(c)) return failure(in.invalid_type_here(type_name));
    auto n = in.number_token();
    if (!n) return failure(n.error());
    switch (n->kind) {
    case Number::Kind::unsigned_int:
        if (n->u > max) {
            return failure(
                in.fail_here(fmt::format("invalid value: integer `{}`, expected {}", n->u, type_name)));
        }
        return n->u;
    case Number::Kind::negative_int:
        return failure(
            in.fail_here(fmt::format("invalid value: integer `{}`, expected {}", n->i, type_name)));
    case Number::Kind::floating: break;
    }
    return failure(in.fail_here(
        fmt::format("invalid type: floating point `{}`, expected {}", f64_text(n->f), type_name)));
}

}  // namespace

Result<std::uint32_t> TextReader::read_u32() {
    auto n = read_bounded_unsigned(*this, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!n) return failure(std::move(n.error()));
    return static_cast<std::uint32_t>(*n);
}

Result<std::uint16_t> TextReader::read_u16() {
    auto n = read_bounded_unsigned(*this, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!n) return failure(std::move(n.error()));
    return static_cast<std::uint16_t>(*n);
}

Result<std::uint8_t> TextReader::read_u8() {
    auto n = read_bounded_unsigned(*this, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!n) return failure(std::move(n.error()));
    return static_cast<std::uint8_t>(*n);
}

Result<double> TextReader::read_f64() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    const char c = peek();
    if (c != '-' && !is_digit(c)) return failure(invalid_type_here("f64"));
    auto n = number_token();
    if (!n) return failure(n.error());
    switch (n->kind) {
    case Number::Kind::unsigned_int: return static_cast<double>(n->u);
    case Number::Kind::negative_int: return static_cast<double>(n->i);
    case Number::Kind::floating: return n->f;
    }
    return n->f;
}

Result<bool> TextReader::read_bool() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    if (peek() == 't') {
        if (auto r = literal("true"); !r) return failure(r.error());
        return true;
    }
    if (peek() == 'f') {
        if (auto r = literal("false"); !r) return failure(r.error());
        return false;
    }
    return failure(invalid_type_here("a boolean"));
}

Result<bool> TextReader::read_null_if_present() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    if (peek() != 'n') return false;
    if (auto r = literal("null"); !r) return failure(r.error());
    return true;
}

Result<bool> TextReader::next_in_array() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a list"));
    if (peek() == ']') {
        ++pos_;
        return true;
    }
    if (peek() != ',') return failure(fail_at_peek("expected `,` or `]`"));
    ++pos_;
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    if (peek() == ']') return failure(fail_at_peek("trailing comma"));
    return false;
}

Result<bool> TextReader::next_in_object() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing an object"));
    if (peek() == '}') {
        ++pos_;
        return true;
    }
    if (peek() != ',') return failure(fail_at_peek("expected `,` or `}`"));
    ++pos_;
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing a value"));
    if (peek() == '}') return failure(fail_at_peek("trailing comma"));
    return false;
}

Result<bool> TextReader::object_starts_empty() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing an object"));
    if (peek() == '}') {
        ++pos_;
        return true;
    }
    return false;
}

Result<std::string> TextReader::member_key() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing an object"));
    if (peek() != '"') return failure(fail_at_peek("key must be a string"));
    auto key = string_token();
    if (!key) return key;
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing an object"));
    if (peek() != ':') return failure(fail_at_peek("expected `:`"));
    ++pos_;
    return key;
}

Result<void> TextReader::skip_member_value() {
    skip_whitespace();
    if (at_end()) return failure(fail_here("EOF while parsing an object"));
    if (peek() != ':') return failure(fail_at_peek("expected `:`"));
    ++pos_;
    return skip_value();
}

Result<void> TextReader::skip_value() { return skip_value_iterative(); }

// Skipping keeps its own bracket stack and no nesting budget. Where a value is due and a
// closing bracket stands, the skipped value reports "expected value" (or "key must be a string").
Result<void> TextReader::skip_value_iterative() {
    std::vector<char> open;
    bool want_value = true;
    while (true) {
        if (want_value) {
            skip_whitespace();
            if (at_end()) return failure(fail_here("EOF while parsing a value"));
            const char c = peek();
            if (c == '[') {
                ++pos_;
                skip_whitespace();
                if (!at_end() && peek() == ']') {
                    ++pos_;
                    want_value = false;
                } else {
                    open.push_back('[');
                    continue;
                }
            } else if (c == '{') {
                ++pos_;
                skip_whitespace();
                if (!at_end() && peek() == '}') {
                    ++pos_;
                    want_value = false;
                } else {
                    open.push_back('{');
                    auto key = member_key();
                    if (!key) return failure(key.error());
                    continue;
                }
            } else if (c == '"') {
                auto s = string_token();
                if (!s) return failure(s.error());
            } else if (c == 'n') {
                if (auto r = literal("null"); !r) return r;
            } else if (c == 't') {
                if (auto r = literal("true"); !r) return r;
            } else if (c == 'f') {
                if (auto r = literal("false"); !r) return r;
            } else if (c == '-' || is_digit(c)) {
                auto n = number_token();
                if (!n) return failure(n.error());
            } else {
                return failure(fail_at_peek("expected value"));
            }
            want_value = false;
        }
        if (open.empty()) return {};
        skip_whitespace();
        const char kind = open.back();
        if (at_end()) {
            return failure(fail_here(kind == '[' ? "EOF while parsing a list"
                                                 : "EOF while parsing an object"));
        }
        const char c = peek();
        if (kind == '[') {
            if (c == ']') {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (c != ',') return failure(fail_at_peek("expected `,` or `]`"));
            ++pos_;
            want_value = true;
        } else {
            if (c == '}') {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (c != ',') return failure(fail_at_peek("expected `,` or `}`"));
            ++pos_;
            auto key = member_key();
            if (!key) return failure(key.error());
            want_value = true;
        }
    }
}

Result<Value> TextReader::parse_value() {
    // Iterative so that the command-argument budget never turns into native recursion.
    struct Frame {
        bool is_array;
        Array array;
        Object object;
        std::string key;
    };
    std::vector<Frame> stack;
    Value done;
    while (true) {
        // Read one value (scalar, or the opening of a container).
        skip_whitespace();
        if (at_end()) return failure(fail_here("EOF while parsing a value"));
        const char c = peek();
        bool have_value = true;
        if (c == '[' || c == '{') {
            if (auto r = enter(); !r) return failure(r.error());
            ++pos_;
            Frame frame{c == '[', {}, {}, {}};
            if (frame.is_array) {
                skip_whitespace();
                if (at_end()) return failure(fail_here("EOF while parsing a list"));
                if (peek() == ']') {
                    ++pos_;
                    leave();
                    done = Value(Array{});
                } else {
                    stack.push_back(std::move(frame));
                    have_value = false;
                }
            } else {
                auto empty = object_starts_empty();
                if (!empty) return failure(empty.error());
                if (*empty) {
                    leave();
                    done = Value(Object{});
                } else {
                    auto key = member_key();
                    if (!key) return failure(key.error());
                    frame.key = std::move(*key);
                    stack.push_back(std::move(frame));
                    have_value = false;
                }
            }
        } else if (c == '"') {
            auto s = string_token();
            if (!s) return failure(s.error());
            done = Value(std::move(*s));
        } else if (c == 'n') {
            if (auto r = literal("null"); !r) return failure(r.error());
            done = Value(nullptr);
        } else if (c == 't') {
            if (auto r = literal("true"); !r) return failure(r.error());
            done = Value(true);
        } else if (c == 'f') {
            if (auto r = literal("false"); !r) return failure(r.error());
            done = Value(false);
        } else if (c == '-' || is_digit(c)) {
            auto n = number_token();
            if (!n) return failure(n.error());
            switch (n->kind) {
            case Number::Kind::unsigned_int: done = Value(n->u); break;
            case Number::Kind::negative_int: done = Value(n->i); break;
            case Number::Kind::floating: done = Value(n->f); break;
            }
        } else {
            return failure(fail_at_peek("expected value"));
        }
        if (!have_value) continue;

        // Hand the finished value to its container, closing containers as they end.
        while (true) {
            if (stack.empty()) return done;
            Frame& top = stack.back();
            if (top.is_array) {
                top.array.push_back(std::move(done));
                auto closed = next_in_array();
                if (!closed) return failure(closed.error());
                if (!*closed) break;
                done = Value(std::move(top.array));
            } else {
                top.object.insert_or_assign(std::move(top.key), std::move(done));
                auto closed = next_in_object();
                if (!closed) return failure(closed.error());
                if (!*closed) {
                    auto key = member_key();
                    if (!key) return failure(key.error());
                    top.key = std::move(*key);
                    break;
                }
                done = Value(std::move(top.object));
            }
            stack.pop_back();
            leave();
        }
    }
}

Result<void> TextReader::finish() {
    skip_whitespace();
    if (!at_end()) return failure(fail_at_peek("trailing characters"));
    return {};
}

Result<Value> parse_text(std::string_view text, int nesting_budget) {
    TextReader reader(text, nesting_budget);
    auto value = reader.parse_value();
    if (!value) return value;
    if (auto end = reader.finish(); !end) return failure(end.error());
    return value;
}

}  // namespace korva::json
