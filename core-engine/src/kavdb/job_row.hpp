#pragma once

// A job of the workshop: a saved cutting run with its status and a summary of its plan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field_table.hpp"

namespace korva::kavdb {

struct JobRow {
    std::string id;
    std::string name;
    // Time stamp text, compared byte by byte; the sort key of the job table.
    std::string created_at;
    std::optional<std::string> material_id;
    std::optional<std::string> material_name;
    std::string cutting_mode;
    std::uint32_t total_sheets = 0;
    std::uint32_t used_offcuts_count = 0;
    double waste_percent = 0.0;
    // The interface's whole job record; read here only to merge two stations' changes member by member.
    std::string record_json;
    std::optional<std::string> status;
    std::optional<std::string> customer_id;
    std::optional<std::string> customer_name;
    std::optional<std::string> updated_at;

    friend bool operator==(const JobRow&, const JobRow&) = default;

    JobRow clone() const { return *this; }
    // `updated_at`, else `created_at`: which of two copies of a job is newer.
    std::string_view version_stamp() const { return updated_at ? *updated_at : created_at; }

    static constexpr std::string_view json_name = "JobRow";
    static constexpr auto json_fields() {
        using S = JobRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("created_at", &S::created_at),
            json::field("material_id", &S::material_id, json::defaulted),
            json::field("material_name", &S::material_name, json::defaulted),
            json::field("cutting_mode", &S::cutting_mode),
            json::field("total_sheets", &S::total_sheets),
            json::field("used_offcuts_count", &S::used_offcuts_count),
            json::field("waste_percent", &S::waste_percent),
            json::field("record_json", &S::record_json),
            json::field("status", &S::status, json::defaulted),
            json::field("customer_id", &S::customer_id, json::defaulted),
            json::field("customer_name", &S::customer_name, json::defaulted),
            json::field("updated_at", &S::updated_at, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(JobRow)
};

}  // namespace korva::kavdb
