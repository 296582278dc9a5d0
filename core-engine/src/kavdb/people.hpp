#pragma once

// Customers, roles and users of the workspace document.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field_table.hpp"
#include "kavdb/permissions.hpp"

namespace korva::kavdb {

// The cost of one stored PIN's check (libsodium's interactive Argon2id limits): about a tenth of
// a second and 64 MiB, so whoever holds the workspace file tries a handful of PINs a second per
// core instead of millions.
struct PinHashCost {
    unsigned long long operations;
    std::size_t memory_bytes;
};
inline constexpr PinHashCost kPinHashCost{.operations = 2, .memory_bytes = std::size_t{64} << 20};

// Whether a `pin_hash` is one a station writes: empty (no PIN), the older form (64 lower-case hex
// digits) or Argon2id's encoded string at exactly kPinHashCost. Any other cost would be paid at
// every sign-in of that user, so a hash is judged by its text before anything checks a PIN.
bool is_station_pin_hash(std::string_view pin_hash);

struct CustomerRow {
    std::string id;
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> address;
    std::optional<std::string> note;
    std::string created_at;
    // The version stamp when two copies of the table meet.
    std::string updated_at;

    friend bool operator==(const CustomerRow&, const CustomerRow&) = default;

    static constexpr std::string_view json_name = "CustomerRow";
    static constexpr auto json_fields() {
        using S = CustomerRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("phone", &S::phone, json::defaulted),
            json::field("email", &S::email, json::defaulted),
            json::field("address", &S::address, json::defaulted),
            json::field("note", &S::note, json::defaulted),
            json::field("created_at", &S::created_at, json::defaulted),
            json::field("updated_at", &S::updated_at, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(CustomerRow)
};

struct RoleRow {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    // Grants every permission, whatever the lists hold.
    bool is_system_admin = false;
    RolePermissions permissions;
    std::string created_at;
    std::string updated_at;

    friend bool operator==(const RoleRow&, const RoleRow&) = default;

    static constexpr std::string_view json_name = "RoleRow";
    static constexpr auto json_fields() {
        using S = RoleRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("description", &S::description, json::defaulted),
            json::field("is_system_admin", &S::is_system_admin, json::defaulted),
            json::field("permissions", &S::permissions, json::defaulted),
            json::field("created_at", &S::created_at, json::defaulted),
            json::field("updated_at", &S::updated_at, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(RoleRow)
};

struct UserRow {
    std::string id;
    std::string name;
    std::string role_id;
    // Empty for a user without a PIN, who cannot sign in; never looked at here.
    std::string pin_hash;
    // A user read without `active` is active.
    bool active = true;
    UserRestrictions restrictions;
    std::string created_at;
    std::string updated_at;

    friend bool operator==(const UserRow&, const UserRow&) = default;

    static constexpr std::string_view json_name = "UserRow";
    static constexpr auto json_fields() {
        using S = UserRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("role_id", &S::role_id),
            json::field("pin_hash", &S::pin_hash),
            json::field("active", &S::active, json::defaulted),
            json::field("restrictions", &S::restrictions, json::defaulted),
            json::field("created_at", &S::created_at, json::defaulted),
            json::field("updated_at", &S::updated_at, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(UserRow)
};

}  // namespace korva::kavdb
