/*
 * Describes a finished cladding as plain data: a map for each target area owns its panel
 * placements and voids by value, while sheet usage is a separate record with no link to the maps.
 * The records compute nothing beyond a placement's rectangle. Each one lists its members in a
 * table of key names and member pointers, so a new member needs an entry there too, whereas
 * equality picks it up by itself.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "model/area.hpp"
#include "model/units.hpp"

namespace korva {

// One panel at its place in an area.
struct AssemblyPlacement {
    std::string panel_id;
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
    std::optional<VoidRect> cutout;
    std::vector<VoidRect> cutouts;
    // Given by the label builder; replaces any code the placement had.
    std::optional<std::string> mount_code;

    // The outer rectangle only: cut-outs are not subtracted and `rotated` is not applied. With x
    // 100, y 50, width 600 and height 400 it is {100, 50, 600, 400} whether or not the panel is
    // rotated.
    Rect rect() const { return Rect{x, y, width, height}; }
    // Compares mount_code as well, so a placement before labelling differs from the same one after
    // it.
    friend bool operator==(const AssemblyPlacement&, const AssemblyPlacement&) = default;

    static constexpr std::string_view json_name = "AssemblyPlacement";
    static constexpr auto json_fields() {
        using S = AssemblyPlacement;
        return std::tuple{
            json::field("panel_id", &S::panel_id),
            json::field("x", &S::x),
            json::field("y", &S::y),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("rotated", &S::rotated),
            json::field("cutout", &S::cutout, json::defaulted, json::omit_when_none),
            json::field("cutouts", &S::cutouts, json::defaulted, json::omit_when_empty),
            json::field("mount_code", &S::mount_code, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(AssemblyPlacement)
};

// One target area as clad: every copy of the area is clad the same way.
struct AssemblyMap {
    std::string area_id;
    std::string area_name;
    Mm width = 0;
    Mm height = 0;
    // Placements are stored once, not per copy: 12 placements with quantity 3 stand for 36 mounted
    // panels. The default is 1, unlike the 0 of TargetArea.
    Count quantity = 1;
    std::vector<AssemblyPlacement> placements;
    std::vector<VoidRect> voids;

    friend bool operator==(const AssemblyMap&, const AssemblyMap&) = default;

    static constexpr std::string_view json_name = "AssemblyMap";
    static constexpr auto json_fields() {
        using S = AssemblyMap;
        return std::tuple{
            json::field("area_id", &S::area_id),
            json::field("area_name", &S::area_name),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("quantity", &S::quantity, json::defaulted),
            json::field("placements", &S::placements),
            json::field("voids", &S::voids, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(AssemblyMap)
};

// One kind of fresh stock sheet a plan uses.
struct SheetUsageSummary {
    std::string sheet_id;
    Mm width = 0;
    Mm height = 0;
    Count count = 0;
    double unit_cost = 0.0;

    // unit_cost is compared exactly, so costs that differ by a rounding error make two summaries
    // unequal.
    friend bool operator==(const SheetUsageSummary&, const SheetUsageSummary&) = default;

    static constexpr std::string_view json_name = "SheetUsageSummary";
    static constexpr auto json_fields() {
        using S = SheetUsageSummary;
        return std::tuple{
            json::field("sheet_id", &S::sheet_id), json::field("width", &S::width),
            json::field("height", &S::height),     json::field("count", &S::count),
            json::field("unit_cost", &S::unit_cost),
        };
    }
    KORVA_JSON_RECORD(SheetUsageSummary)
};

}  // namespace korva
