/*
 * Describes one audit entry as plain data, together with the table that ties its members to their
 * JSON names and the codes that entries are written with. The JSON reader and writer work from
 * json_fields, so the struct and that table have to change together.
 */
#pragma once

// The activity log: one entry per audited action, newest first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field_table.hpp"

namespace korva::kavdb {

struct AuditLogEntry {
    std::string id;
    std::uint64_t timestamp_ms = 0;
    // Empty when the entry carries no user id; user_name is a plain string and is there
    // regardless.
    std::optional<std::string> user_id;
    std::string user_name;
    std::string role_name;
    std::string machine_label;
    std::string action;
    std::string target_type;
    std::optional<std::string> target_id;
    std::optional<std::string> target_name;
    std::string summary;

    // Compares every member in the order declared, so a new member takes part in equality without
    // further work.
    friend bool operator==(const AuditLogEntry&, const AuditLogEntry&) = default;

    static constexpr std::string_view json_name = "AuditLogEntry";
    static constexpr auto json_fields() {
        using S = AuditLogEntry;
        // Unlike equality, the JSON form covers just the members listed here. The names are the
        // stored format, so renaming one changes how existing logs read. The members marked
        // defaulted are the three optional ones.
        return std::tuple{
            json::field("id", &S::id),
            json::field("timestamp_ms", &S::timestamp_ms),
            json::field("user_id", &S::user_id, json::defaulted),
            json::field("user_name", &S::user_name),
            json::field("role_name", &S::role_name),
            json::field("machine_label", &S::machine_label),
            json::field("action", &S::action),
            json::field("target_type", &S::target_type),
            json::field("target_id", &S::target_id, json::defaulted),
            json::field("target_name", &S::target_name, json::defaulted),
            json::field("summary", &S::summary),
        };
    }
    // Its partner KORVA_JSON_RECORD_DEFINE stands in a source file, so the reader and writer are
    // compiled in one place.
    KORVA_JSON_RECORD(AuditLogEntry)
};

// The one action the back end acts on: a job deleted at some station stays deleted in a merge.
inline constexpr std::string_view kActionJobDeleted = "JOB_DELETED";

// Every action code the interface writes. The readers take any text.
inline constexpr std::array<std::string_view, 34> kAuditActions{
    "USER_LOGIN",           "USER_SWITCH",          "SUPERADMIN_BIOMETRIC_LOGIN",
    "DISCLAIMER_ACCEPTED",  "PROJECT_CREATED",      "JOB_OPTIMIZED",
    "JOB_STATUS_CHANGED",   "JOB_SAVED_STOCK_SYNC", "JOB_DUPLICATED",
    kActionJobDeleted,      "STOCK_REVERTED",       "EXPORT_KAVJOB",
    "IMPORT_KAVJOB",        "EXPORT_JPG_CUT",       "EXPORT_JPG_ASSEMBLY",
    "EXPORT_DXF",           "EXPORT_PDF",           "WAREHOUSE_DISPATCH",
    "WAREHOUSE_OFFCUT_RETURN", "WAREHOUSE_RETURN_CLOSED", "WAREHOUSE_RETURN_REOPENED",
    "WAREHOUSE_SLIP_PRINTED", "WAREHOUSE_SLIP_PDF", "STOCK_CREATED",
    "STOCK_UPDATED",        "STOCK_DELETED",        "CUSTOMER_CREATED",
    "CUSTOMER_DELETED",     "ROLE_CREATED",         "ROLE_UPDATED",
    "ROLE_DELETED",         "USER_CREATED",         "USER_UPDATED",
    "USER_DELETED",
};

// The kinds of thing an entry is about.
inline constexpr std::array<std::string_view, 7> kAuditTargetTypes{
    "JOB", "MATERIAL", "CUSTOMER", "ROLE", "USER", "SYSTEM", "LEGAL"};

}  // namespace korva::kavdb
