/*
 * Each builder default-constructs a model struct, fills it from its arguments and returns it by
 * value, so the tests share no state.
 */
#pragma once

// Small builders of the stock and pieces the packer tests lay out.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/area.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva::test {

inline PanelSpec panel(std::string id, Mm w, Mm h, Mm quantity = 1, bool rotatable = false,
                       std::vector<VoidRect> cutouts = {}) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.quantity = quantity;
    p.rotatable = rotatable;
    p.cutouts = std::move(cutouts);
    return p;
}

// A plate without kerf, trim or grain.
inline StockSheet plate(std::string id, Mm w, Mm h, std::optional<Mm> cap = std::nullopt,
                        double cost = 0.0) {
    // Kerf and trim are not set here: being without them rests on the defaults of StockSheet.
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    // nullopt is passed on as it is, so a plate has a quantity cap only where the test names one.
    s.max_quantity = cap;
    s.grain_direction = GrainDirection::NONE;
    s.cost = cost;
    return s;
}

inline OffcutSheet offcut(std::string id, Mm w, Mm h, Mm quantity = 1) {
    OffcutSheet o;
    o.id = std::move(id);
    o.width = w;
    o.height = h;
    o.quantity = quantity;
    o.grain_direction = GrainDirection::NONE;
    return o;
}

}  // namespace korva::test
