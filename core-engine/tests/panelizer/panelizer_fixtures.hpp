/*
 * Turns a short list of named fields into a TargetArea, and a few plain values into a StockSheet
 * or VoidRect, so that a test spells out just the fields it depends on.
 */
#pragma once

// Small builders of the areas and sheets the panelizer tests cut.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/area.hpp"
#include "model/stock.hpp"

namespace korva::test {

// Width and height start at 0, so a test has to set both; the other defaults give one plain area
// without joists or voids. Designated initializers must name the fields in this order.
struct AreaSpec {
    std::string id = "A1";
    Mm width = 0;
    Mm height = 0;
    Mm min_piece_width = 100;
    Mm quantity = 1;
    std::optional<Mm> joist_spacing{};
    CutAxis joist_axis = CutAxis::VERTICAL;
    LayDirection lay_direction = LayDirection::AUTO;
    std::vector<VoidRect> voids{};
    bool allow_l_shapes = false;
};

inline TargetArea target_area(AreaSpec spec) {
    TargetArea a;
    a.id = spec.id;
    a.name = "Area " + spec.id;
    a.width = spec.width;
    a.height = spec.height;
    a.min_piece_width = spec.min_piece_width;
    a.quantity = spec.quantity;
    a.joist_spacing = spec.joist_spacing;
    a.joist_axis = spec.joist_axis;
    a.lay_direction = spec.lay_direction;
    a.voids = std::move(spec.voids);
    a.allow_l_shapes = spec.allow_l_shapes;
    return a;
}

// A sheet without kerf; grain NONE unless given.
inline StockSheet stock_sheet(Mm width, Mm height, GrainDirection grain = GrainDirection::NONE,
                              Mm edge_trim = 0, std::string id = "S") {
    StockSheet s;
    s.id = std::move(id);
    s.width = width;
    s.height = height;
    s.edge_trim = edge_trim;
    s.grain_direction = grain;
    // Derived from the grain so that the flag and the direction cannot disagree.
    s.has_grain = grain == GrainDirection::HORIZONTAL || grain == GrainDirection::VERTICAL;
    return s;
}

inline VoidRect void_rect(Mm x, Mm y, Mm width, Mm height, std::string id = "v") {
    return VoidRect{std::move(id), x, y, width, height};
}

}  // namespace korva::test
