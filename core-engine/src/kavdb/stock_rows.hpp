/*
 * Describes the stock side of the workspace: materials, the sheet formats cut from them and the
 * leftover pieces. Plates and offcuts point to their material by material_id, a plain text that
 * nothing here checks against the materials. Each row pairs its members with a JSON field table,
 * and a member missing from that table would be compared but not stored.
 */
#pragma once

// Materials, their plate formats and the offcut inventory of the workspace document.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "model/directions.hpp"
#include "model/units.hpp"

namespace korva::kavdb {

// A sheet material.
struct MaterialRow {
    std::string id;
    std::string name;
    Mm kerf = 0;
    bool has_grain = false;
    // Also the value of a row stored without this key, since the field is marked defaulted.
    GrainDirection grain_direction = GrainDirection::AUTO;
    Mm min_usable_offcut = 0;
    std::uint32_t sort_order = 0;

    friend bool operator==(const MaterialRow&, const MaterialRow&) = default;

    static constexpr std::string_view json_name = "MaterialRow";
    // Defaulted fields keep their member initializer when the key is absent, so a material without
    // sort_order gets 0. The order of the entries is the order of a row given as an array, so
    // moving one changes how such rows are read.
    static constexpr auto json_fields() {
        using S = MaterialRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("kerf", &S::kerf),
            json::field("has_grain", &S::has_grain),
            json::field("grain_direction", &S::grain_direction, json::defaulted),
            json::field("min_usable_offcut", &S::min_usable_offcut),
            json::field("sort_order", &S::sort_order, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(MaterialRow)
};

// One full-sheet format of a material. `max_quantity` none: stock is not counted.
struct PlateRow {
    std::string id;
    std::string material_id;
    std::string label;
    Mm width = 0;
    Mm height = 0;
    Mm edge_trim = 0;
    double cost = 0.0;
    // None and 0 differ: none leaves the format uncounted, while 0 is a counted stock with no
    // sheets left.
    std::optional<std::uint32_t> max_quantity;
    bool enabled = false;
    std::uint32_t sort_order = 0;

    // The cost is compared exactly as a double, so a tiny rounding difference makes two rows
    // unequal, and a NaN cost makes a row unequal even to its own copy.
    friend bool operator==(const PlateRow&, const PlateRow&) = default;

    static constexpr std::string_view json_name = "PlateRow";
    static constexpr auto json_fields() {
        using S = PlateRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("material_id", &S::material_id),
            json::field("label", &S::label),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("edge_trim", &S::edge_trim),
            json::field("cost", &S::cost),
            json::field("max_quantity", &S::max_quantity, json::defaulted),
            json::field("enabled", &S::enabled),
            json::field("sort_order", &S::sort_order, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(PlateRow)
};

// A number of identical leftover pieces of one material.
struct OffcutRow {
    std::string id;
    std::string material_id;
    Mm width = 0;
    Mm height = 0;
    // Identical pieces share one row through this count, so a row stands for several pieces, not
    // one.
    std::uint32_t quantity = 0;
    // The grain is kept on the piece itself rather than looked up through material_id, so editing
    // the material does not change offcuts already stored.
    bool has_grain = false;
    GrainDirection grain_direction = GrainDirection::AUTO;
    // None and an empty text are different values here and make two rows unequal.
    std::optional<std::string> note;
    std::optional<std::string> source_label;
    std::optional<std::string> created_at;

    // Takes in the id and created_at too, so two offcuts of the same size and material are still
    // unequal when they were stored as separate rows.
    friend bool operator==(const OffcutRow&, const OffcutRow&) = default;

    static constexpr std::string_view json_name = "OffcutRow";
    static constexpr auto json_fields() {
        using S = OffcutRow;
        return std::tuple{
            json::field("id", &S::id),
            json::field("material_id", &S::material_id),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("quantity", &S::quantity),
            json::field("has_grain", &S::has_grain),
            json::field("grain_direction", &S::grain_direction, json::defaulted),
            json::field("note", &S::note, json::defaulted),
            json::field("source_label", &S::source_label, json::defaulted),
            json::field("created_at", &S::created_at, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(OffcutRow)
};

}  // namespace korva::kavdb
