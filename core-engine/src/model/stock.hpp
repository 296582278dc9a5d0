/*
 * Describes the material a plan can draw on: fresh plates by kind, and single offcuts with their
 * own size and count. Both are plain values that accept whatever they are given; whether a trim is
 * valid or a kind is active is decided by the sheet rules. Their JSON keys and members are paired
 * in json_fields().
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "model/directions.hpp"
#include "model/units.hpp"

namespace korva {

// One kind of fresh plate in stock.
struct StockSheet {
    std::string id;
    Mm width = 0;
    Mm height = 0;
    Mm kerf = 0;
    // Taken off all four sides, so twice this value must stay below both width and height for the
    // sheet to be valid.
    Mm edge_trim = 0;
    // Matters only while grain_direction is AUTO: together they lock the grain along the longer
    // side, whereas a stated direction decides by itself.
    bool has_grain = false;
    double cost = 0.0;
    Mm min_usable_offcut = 0;
    // none: without limit; 0: this kind is not used.
    std::optional<Count> max_quantity;
    GrainDirection grain_direction = GrainDirection::AUTO;

    friend bool operator==(const StockSheet&, const StockSheet&) = default;

    static constexpr std::string_view json_name = "StockSheet";
    static constexpr auto json_fields() {
        using S = StockSheet;
        return std::tuple{
            json::field("id", &S::id),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("kerf", &S::kerf),
            json::field("edge_trim", &S::edge_trim),
            json::field("has_grain", &S::has_grain),
            json::field("cost", &S::cost),
            json::field("min_usable_offcut", &S::min_usable_offcut),
            json::field("max_quantity", &S::max_quantity, json::defaulted),
            json::field("grain_direction", &S::grain_direction, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(StockSheet)
    KORVA_JSON_ARGUMENT(StockSheet)
};

// A reusable offcut, in stock or left by a plan.
struct OffcutSheet {
    std::string id;
    Mm width = 0;
    Mm height = 0;
    // One plate unless stated otherwise; an entry with 0 is passed over when the minimum piece
    // width is worked out.
    Count quantity = 1;
    bool has_grain = false;
    std::optional<std::string> note;
    GrainDirection grain_direction = GrainDirection::AUTO;

    // Includes id and note, so two offcuts of the same size and grain still differ if their notes
    // do.
    friend bool operator==(const OffcutSheet&, const OffcutSheet&) = default;

    static constexpr std::string_view json_name = "OffcutSheet";
    static constexpr auto json_fields() {
        using S = OffcutSheet;
        return std::tuple{
            json::field("id", &S::id),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("quantity", &S::quantity, json::defaulted),
            json::field("has_grain", &S::has_grain, json::defaulted),
            json::field("note", &S::note, json::defaulted, json::omit_when_none),
            json::field("grain_direction", &S::grain_direction, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(OffcutSheet)
};

}  // namespace korva
