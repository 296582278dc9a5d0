#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "json/value.hpp"

namespace korva::json {

// Nesting budgets: stored text (files, network bodies) and command arguments. Command arguments
// carry cut trees back from the interface, two JSON levels per tree level.
inline constexpr int kStoredTextNesting = 128;
inline constexpr int kCommandArgumentNesting = 4096;

// A number literal as JSON text gives it: unsigned, negative or floating.
struct Number {
    enum class Kind : std::uint8_t { unsigned_int, negative_int, floating };
    Kind kind = Kind::unsigned_int;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
};

// One forward pass over JSON text with the reading rules and failure texts of stored documents.
// Failures carry their place as "{} at line {} column {}".
class TextReader {
public:
    explicit TextReader(std::string_view input, int nesting_budget = kStoredTextNesting)
        : input_(input), budget_(nesting_budget) {}

    // Failure placed after the bytes consumed so far, or on the byte looked at but not consumed.
    std::string fail_here(std::string_view message) const;
    std::string fail_at_peek(std::string_view message) const;

    void skip_whitespace();
    bool at_end() const { return pos_ >= input_.size(); }
    char peek() const { return input_[pos_]; }
    void advance() { ++pos_; }
    std::size_t position() const { return pos_; }

    // One unit of nesting per open record, list, enumeration object or generic container.
    Result<void> enter();
    void leave() { ++budget_; }

    // Token readers; each expects the reader to stand on the token's first byte.
    Result<std::string> string_token();
    Result<Number> number_token();
    Result<void> literal(std::string_view word);  // "null", "true" or "false"

    // "invalid type: {found}, expected {expected}" for the value that starts here; consumes scalars.
    std::string invalid_type_here(std::string_view expected);

    // Typed readers: skip whitespace, consume exactly one value of the type.
    Result<std::string> read_string();
    Result<std::uint64_t> read_u64();
    Result<std::uint32_t> read_u32();
    Result<std::uint16_t> read_u16();
    Result<std::uint8_t> read_u8();
    Result<double> read_f64();
    Result<bool> read_bool();
    // True when the next value is `null` (and consumes it); false leaves the reader on the value.
    Result<bool> read_null_if_present();

    // The colon and value of a key a record does not know: validated, not built, any depth.
    Result<void> skip_member_value();
    Result<void> skip_value();

    // A generic value; containers take nesting units.
    Result<Value> parse_value();

    // After the entry's value: only whitespace may remain.
    Result<void> finish();

    // Separators inside a container after one element or member: true when the container closes.
    Result<bool> next_in_array();
    Result<bool> next_in_object();
    // After '{' (already consumed): true when the object is empty and now closed.
    Result<bool> object_starts_empty();
    // Reads a member key and its colon.
    Result<std::string> member_key();

private:
    Result<void> skip_value_iterative();

    std::string_view input_;
    std::size_t pos_ = 0;
    int budget_;
};

// A whole text as a generic value, with the trailing-character check.
Result<Value> parse_text(std::string_view text, int nesting_budget);

}  // namespace korva::json
