// The parts of the record readers and writer that do not depend on the record type: compiled
// once here instead of in every record's instantiation.

#include "json/record.hpp"

namespace korva::json::detail {

// A linear scan. The result keys.size() is not an error: callers take it as an unknown key.
std::size_t find_key(std::span<const std::string_view> keys, std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return keys.size();
}

// keys and presence run parallel, and bit i of seen belongs to keys[i]. Optional and defaulted
// fields may stay unseen, as their members then keep their initial values.
Result<void> missing_required(std::span<const std::string_view> keys,
                              std::span<const Presence> presence, const std::bitset<64>& seen) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (presence[i] == Presence::required && !seen[i]) {
            return failure(fmt::format("missing field `{}`", keys[i]));
        }
    }
    return {};
}

std::string record_expected(std::string_view json_name) {
    return fmt::format("struct {}", json_name);
}

std::string invalid_length(std::string_view json_name, std::size_t field_count, std::size_t length) {
    return fmt::format("invalid length {}, expected struct {} with {} elements", length, json_name,
                       field_count);
}

Result<char> open_record_text(TextReader& in, std::string_view json_name) {
    in.skip_whitespace();
    if (in.at_end()) return failure(in.fail_here("EOF while parsing a value"));
    const char open = in.peek();
    if (open != '{' && open != '[') return failure(in.invalid_type_here(record_expected(json_name)));
    // Opens the nesting level that read_record_text gives back with leave() after the closing
    // byte.
    if (auto r = in.enter(); !r) return failure(r.error());
    in.advance();
    return open;
}

Result<std::size_t> record_member_text(TextReader& in, std::span<const std::string_view> keys,
                                       std::bitset<64>& seen) {
    in.skip_whitespace();
    if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
    if (in.peek() != '"') return failure(in.fail_at_peek("key must be a string"));
    auto key = in.string_token();
    if (!key) return failure(key.error());
    const std::size_t index = find_key(keys, *key);
    // An unknown key returns before the colon is looked for, because skip_member_value takes over
    // right behind the key.
    if (index == keys.size()) {
        if (auto r = in.skip_member_value(); !r) return failure(r.error());
        return index;
    }
    // Without this test a repeated key would silently overwrite the value read first. Only known
    // fields are checked; an unknown key may repeat.
    if (seen[index]) return failure(in.fail_here(fmt::format("duplicate field `{}`", *key)));
    seen.set(index);
    in.skip_whitespace();
    if (in.at_end()) return failure(in.fail_here("EOF while parsing an object"));
    if (in.peek() != ':') return failure(in.fail_at_peek("expected `:`"));
    in.advance();
    return index;
}

Result<bool> record_array_starts_empty(TextReader& in) {
    in.skip_whitespace();
    if (in.at_end()) return failure(in.fail_here("EOF while parsing a list"));
    // Only a closing bracket is consumed; otherwise the reader stays at the first element for the
    // caller to read.
    if (in.peek() != ']') return false;
    in.advance();
    return true;
}

// The caller keeps first across all members of one object and calls this only for members it
// really writes, so an omitted field leaves no stray comma.
void write_member_key(std::string& out, bool& first, std::string_view key) {
    if (!first) out.push_back(',');
    first = false;
    write_string(out, key);
    out.push_back(':');
}

}  // namespace korva::json::detail
