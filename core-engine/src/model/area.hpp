#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "model/directions.hpp"
#include "model/units.hpp"

namespace korva {

// A void of an area, or a cut-out (notch) of a piece, in the frame of what it belongs to.
struct VoidRect {
    std::string id;
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;

    Rect rect() const { return Rect{x, y, width, height}; }
    friend bool operator==(const VoidRect&, const VoidRect&) = default;

    static constexpr std::string_view json_name = "VoidRect";
    static constexpr auto json_fields() {
        using S = VoidRect;
        return std::tuple{
            json::field("id", &S::id),         json::field("x", &S::x),
            json::field("y", &S::y),           json::field("width", &S::width),
            json::field("height", &S::height),
        };
    }
    KORVA_JSON_RECORD(VoidRect)
};

// A surface to clad, built `quantity` times.
struct TargetArea {
    std::string id;
    std::string name;
    Count quantity = 0;
    Mm width = 0;
    Mm height = 0;
    Mm min_piece_width = 0;
    bool allow_l_shapes = false;
    // none: no supports to meet.
    std::optional<Mm> joist_spacing;
    CutAxis joist_axis = CutAxis::VERTICAL;
    std::vector<VoidRect> voids;
    LayDirection lay_direction = LayDirection::AUTO;

    friend bool operator==(const TargetArea&, const TargetArea&) = default;

    static constexpr std::string_view json_name = "TargetArea";
    static constexpr auto json_fields() {
        using S = TargetArea;
        return std::tuple{
            json::field("id", &S::id),
            json::field("name", &S::name),
            json::field("quantity", &S::quantity),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("min_piece_width", &S::min_piece_width),
            json::field("allow_l_shapes", &S::allow_l_shapes),
            // The array form needs this element (null or a number); the object form does not.
            json::field("joist_spacing", &S::joist_spacing, json::optional),
            json::field("joist_axis", &S::joist_axis, json::defaulted),
            json::field("voids", &S::voids, json::defaulted),
            json::field("lay_direction", &S::lay_direction, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(TargetArea)
};

}  // namespace korva
