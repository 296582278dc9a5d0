/*
 * Holds the permission lists of a role and the per-user lists that narrow them, with the tables
 * that map both to JSON. The two records mirror each other list by list, but nothing here
 * subtracts one from the other; that is left to the code that holds both.
 */
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"

namespace korva::kavdb {

// What a role allows: four lists of texts, each empty when absent.
struct RolePermissions {
    std::vector<std::string> modules;
    std::vector<std::string> visible_statuses;
    std::vector<std::string> allowed_transitions;
    std::vector<std::string> actions;

    // Compares the lists element by element, so the same texts in another order, or with one
    // repeated, count as a change.
    friend bool operator==(const RolePermissions&, const RolePermissions&) = default;

    static constexpr std::string_view json_name = "RolePermissions";
    // The order matters as well as the keys, because a record can also be read from an array, by
    // position.
    static constexpr auto json_fields() {
        using S = RolePermissions;
        return std::tuple{
            json::field("modules", &S::modules, json::defaulted),
            json::field("visible_statuses", &S::visible_statuses, json::defaulted),
            json::field("allowed_transitions", &S::allowed_transitions, json::defaulted),
            json::field("actions", &S::actions, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(RolePermissions)
};

// What is taken away from a role's permissions for one user.
struct UserRestrictions {
    // Empty takes nothing away, which is also what a user stored without this key gets.
    std::vector<std::string> denied_modules;
    std::vector<std::string> denied_visible_statuses;
    std::vector<std::string> denied_transitions;
    std::vector<std::string> denied_actions;

    friend bool operator==(const UserRestrictions&, const UserRestrictions&) = default;

    static constexpr std::string_view json_name = "UserRestrictions";
    static constexpr auto json_fields() {
        using S = UserRestrictions;
        return std::tuple{
            json::field("denied_modules", &S::denied_modules, json::defaulted),
            json::field("denied_visible_statuses", &S::denied_visible_statuses, json::defaulted),
            json::field("denied_transitions", &S::denied_transitions, json::defaulted),
            json::field("denied_actions", &S::denied_actions, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(UserRestrictions)
};

}  // namespace korva::kavdb
