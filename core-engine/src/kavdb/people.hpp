#pragma once

// Customers, roles and users of the workspace document.

#include <optional>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "kavdb/permissions.hpp"

namespace korva::kavdb {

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
