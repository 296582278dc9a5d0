// The compiled readers and writers of customers, roles and users.

#include "kavdb/people.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(CustomerRow)
KORVA_JSON_RECORD_DEFINE(RoleRow)
KORVA_JSON_RECORD_DEFINE(UserRow)

namespace {

constexpr std::size_t kOlderPinHashDigits = 64;
// libsodium's encoded string: a 16-byte salt and a 32-byte hash, each in base64 without padding.
constexpr std::size_t kPinSaltChars = 22;
constexpr std::size_t kPinDigestChars = 43;

bool is_base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

bool is_station_pin_hash(std::string_view pin_hash) {
    if (pin_hash.empty()) return true;
    if (pin_hash.size() == kOlderPinHashDigits) {
        return std::ranges::all_of(pin_hash, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }
    // m is in KiB.
    const std::string prefix =
        fmt::format("$argon2id$v=19$m={},t={},p=1$", kPinHashCost.memory_bytes >> 10, kPinHashCost.operations);
    if (!pin_hash.starts_with(prefix)) return false;
    const std::string_view rest = pin_hash.substr(prefix.size());
    if (rest.size() != kPinSaltChars + 1 + kPinDigestChars || rest[kPinSaltChars] != '$') return false;
    return std::ranges::all_of(rest.substr(0, kPinSaltChars), is_base64_char) &&
           std::ranges::all_of(rest.substr(kPinSaltChars + 1), is_base64_char);
}

}  // namespace korva::kavdb
