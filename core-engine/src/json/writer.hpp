#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::json {

// A JSON string literal: quote and backslash escaped, the five short control escapes,
// \u00xx (lower-case hex) for every other byte below 0x20; everything else as its bytes.
void write_string(std::string& out, std::string_view text);
void write_u64(std::string& out, std::uint64_t value);
void write_i64(std::string& out, std::int64_t value);
// The shortest digits that read back as the same double, plain from 1e-5 up to (not including)
// 1e16 with ".0" after a whole number, exponent form ("1e+16", "1.5e-7") otherwise; null when
// the value is not finite.
void write_f64(std::string& out, double value);
// The number text alone, as error messages quote it ("inf"/"NaN" for the non-finite values).
std::string f64_text(double value);

}  // namespace korva::json
