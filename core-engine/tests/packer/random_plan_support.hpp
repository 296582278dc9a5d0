#pragma once

// Random plans for the packers' tests: a stock sheet and a few kinds of pieces, all fitting the
// sheet upright, some rotatable, some with cut-outs. The same seed gives the same plan on every
// platform.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/area.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva::test {

// Uniform enough for test data; the same on every platform, unlike the standard distributions.
struct Draw {
    std::mt19937_64 engine;
    Mm between(Mm lo, Mm hi) {
        return lo + static_cast<Mm>(engine() % (std::uint64_t{hi} - lo + 1));
    }
    bool chance(unsigned percent) { return engine() % 100 < percent; }
};

inline PanelSpec make_panel(std::string id, Mm w, Mm h, Mm quantity, bool rotatable) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.quantity = quantity;
    p.rotatable = rotatable;
    return p;
}

struct RandomPlan {
    StockSheet sheet;
    std::vector<PanelSpec> pieces;
};

inline RandomPlan random_plan(std::uint64_t seed) {
    Draw d{std::mt19937_64(seed)};
    RandomPlan plan;
    StockSheet& s = plan.sheet;
    s.id = fmt::format("S{}", seed);
    s.width = d.between(300, 2800);
    s.height = d.between(300, 2800);
    s.edge_trim = d.chance(50) ? 0 : d.between(1, 20);
    s.kerf = d.between(0, 6);
    s.min_usable_offcut = d.between(0, 120);
    s.cost = 25.0;
    constexpr GrainDirection grains[] = {GrainDirection::AUTO, GrainDirection::NONE,
                                         GrainDirection::HORIZONTAL, GrainDirection::VERTICAL};
    s.grain_direction = grains[d.between(0, 3)];
    s.has_grain = d.chance(50);
    const Mm uw = s.width - 2 * s.edge_trim;
    const Mm uh = s.height - 2 * s.edge_trim;
    const Mm kinds = d.between(1, 7);
    for (Mm k = 0; k < kinds; ++k) {
        // Mostly small pieces, now and then one near the sheet's size; every piece fits upright.
        const bool large = d.chance(15);
        PanelSpec p =
            make_panel(fmt::format("P{}", d.between(0, 9)),
                       large ? d.between(uw / 2, uw) : d.between(20, std::max<Mm>(20, uw / 3)),
                       large ? d.between(uh / 2, uh) : d.between(20, std::max<Mm>(20, uh / 3)),
                       d.between(1, 5), d.chance(60));
        p.width = std::min(p.width, uw);
        p.height = std::min(p.height, uh);
        if (d.chance(25) && p.width > 40 && p.height > 40) {
            const Mm n = d.between(1, 2);
            for (Mm i = 0; i < n; ++i) {
                VoidRect c;
                c.id = fmt::format("c{}", i);
                c.width = d.between(10, p.width / 2);
                c.height = d.between(10, p.height / 2);
                // Corners, edges and holes alike.
                c.x = d.between(0, p.width - c.width);
                c.y = d.between(0, p.height - c.height);
                p.cutouts.push_back(c);
            }
            if (p.cutouts.size() == 1 && d.chance(50)) {
                p.cutout = p.cutouts.front();
                p.cutouts.clear();
            }
        }
        plan.pieces.push_back(std::move(p));
    }
    return plan;
}

}  // namespace korva::test
