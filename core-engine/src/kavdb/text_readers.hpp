#pragma once

// The value readers that stored workspace records are composed from, by their workspace names.
// Each skips whitespace and consumes exactly one value; failures carry their text position.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/result.hpp"
#include "json/text_reader.hpp"

namespace korva::kavdb {

using json::TextReader;

inline Result<std::string> read_json_string(TextReader& in) { return in.read_string(); }
inline Result<std::uint32_t> read_json_u32(TextReader& in) { return in.read_u32(); }
inline Result<std::uint64_t> read_json_u64(TextReader& in) { return in.read_u64(); }
inline Result<double> read_json_f64(TextReader& in) { return in.read_f64(); }
inline Result<bool> read_json_bool(TextReader& in) { return in.read_bool(); }
inline Result<std::optional<std::string>> read_json_opt_string(TextReader& in) {
    return json::Codec<std::optional<std::string>>::from_text(in);
}
inline Result<std::optional<std::uint32_t>> read_json_opt_u32(TextReader& in) {
    return json::Codec<std::optional<std::uint32_t>>::from_text(in);
}
inline Result<std::vector<std::string>> read_string_list_text(TextReader& in) {
    return json::Codec<std::vector<std::string>>::from_text(in);
}
// The colon and value of a key a record does not know.
inline Result<void> skip_json_value(TextReader& in) { return in.skip_member_value(); }

// A list of records of any type, in text or from a parsed array.
template <class T>
Result<std::vector<T>> read_list_text(TextReader& in) {
    return json::Codec<std::vector<T>>::from_text(in);
}
template <class T>
Result<std::vector<T>> read_list_value(const json::Value& v) {
    return json::Codec<std::vector<T>>::from_value(v);
}

}  // namespace korva::kavdb
