#pragma once

// The engine's named orderings. Each is a less-than relation with a flag `stable` that says
// which sort it is meant for; `model::sort_by` picks std::stable_sort or std::sort by it.
//
// Shared rules: unsigned fields compare as unsigned, products of lengths are formed in 64 bits,
// texts compare byte by byte (the shorter first on a common prefix). A floating-point key that
// is NaN is equal to every other NaN and sorts after every number, whichever the key's
// direction; treating NaN as equal to everything would not be a strict weak ordering, which
// the standard sorts require.
//
// Orderings of records that live in other modules (the packers' items, the search's members,
// the workspace rows) are templates over the fields they read, so each module keeps its own
// types.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/area.hpp"
#include "model/geometry.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::model {

// -1, 0 or 1 for an ascending key.
template <class T>
constexpr int compare_key(const T& a, const T& b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// Ascending float key, NaN after every number.
inline int compare_float_asc(double a, double b) {
    const bool a_nan = std::isnan(a);
    const bool b_nan = std::isnan(b);
    if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
    return compare_key(a, b);
}

// Descending float key, NaN still after every number.
inline int compare_float_desc(double a, double b) {
    const bool a_nan = std::isnan(a);
    const bool b_nan = std::isnan(b);
    if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
    return compare_key(b, a);
}

// Texts byte by byte as unsigned bytes, as std::string_view's ordering already does
// (char_traits<char> compares as unsigned char).
constexpr int compare_text(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// w x h x q in 64 bits, held at the top of the range.
constexpr std::uint64_t demand_of(Mm w, Mm h, Mm q) {
    const std::uint64_t area = area_of(w, h);
    if (q != 0 && area > std::numeric_limits<std::uint64_t>::max() / q) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return area * q;
}

constexpr Mm longer_side(Mm w, Mm h) { return std::max(w, h); }
constexpr Mm shorter_side(Mm w, Mm h) { return std::min(w, h); }

template <class Range, class Ordering>
void sort_by(Range& range, const Ordering& ordering) {
    if constexpr (Ordering::stable) {
        std::stable_sort(std::begin(range), std::end(range), ordering);
    } else {
        std::sort(std::begin(range), std::end(range), ordering);
    }
}

// Cut-outs by x, y, width, height.
struct by_rect_position {
    static constexpr bool stable = true;
    bool operator()(const VoidRect& a, const VoidRect& b) const {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    }
};

// Coordinate lists before duplicates are removed.
struct by_u32_asc {
    static constexpr bool stable = false;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a < b; }
};

}  // namespace korva::model

namespace korva::solver {

// Stock sheets made from offcuts: larger first.
struct by_sheet_area_desc {
    static constexpr bool stable = true;
    bool operator()(const StockSheet& a, const StockSheet& b) const {
        return area_of(a.width, a.height) > area_of(b.width, b.height);
    }
};

// Generated offcuts of a plan: area, width, height, each larger first.
struct by_offcut_size_desc {
    static constexpr bool stable = true;
    bool operator()(const OffcutSheet& a, const OffcutSheet& b) const {
        return std::tuple(area_of(b.width, b.height), b.width, b.height) <
               std::tuple(area_of(a.width, a.height), a.width, a.height);
    }
};

// Templates of fresh plates first, then more copies, then lower waste.
struct by_template_rank {
    static constexpr bool stable = true;
    bool operator()(const CuttingTemplate& a, const CuttingTemplate& b) const;
};

// (weight, panel width, panel height) records: heavier first. The weight is the record's
// `weight` member, else its first element.
struct by_weight_desc {
    static constexpr bool stable = true;
    template <class T>
    static double weight_of(const T& e) {
        if constexpr (requires { e.weight; }) {
            return static_cast<double>(e.weight);
        } else {
            return static_cast<double>(std::get<0>(e));
        }
    }
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return model::compare_float_desc(weight_of(a), weight_of(b)) < 0;
    }
};

// Placement keys (x, y, width, height, panel id), for comparing layouts.
struct by_placement_key {
    static constexpr bool stable = true;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return std::tuple(a.x, a.y, a.width, a.height, std::string_view(a.panel_id)) <
               std::tuple(b.x, b.y, b.width, b.height, std::string_view(b.panel_id));
    }
};

// The candidate plans of the driver, held by value or by pointer: a record with a `score` and an
// embedded result `plan`.
template <class T>
const auto& candidate_of(const T& c) {
    if constexpr (std::is_pointer_v<T>) {
        return *c;
    } else {
        return c;
    }
}

// D1: lower score first.
struct by_candidate_score {
    static constexpr bool stable = true;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return model::compare_float_asc(candidate_of(a).score, candidate_of(b).score) < 0;
    }
};

// D2: lower waste, then fewer cuts.
struct by_waste_then_cuts {
    static constexpr bool stable = true;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        const auto& p = candidate_of(a).plan;
        const auto& q = candidate_of(b).plan;
        const int c = model::compare_float_asc(p.total_waste_percent, q.total_waste_percent);
        if (c != 0) return c < 0;
        return p.total_cuts < q.total_cuts;
    }
};

// D3: fewer sheets, then fewer templates, then lower score.
struct by_sheets_then_templates {
    static constexpr bool stable = true;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        const auto& p = candidate_of(a);
        const auto& q = candidate_of(b);
        if (p.plan.total_sheets != q.plan.total_sheets) return p.plan.total_sheets < q.plan.total_sheets;
        if (p.plan.templates.size() != q.plan.templates.size()) {
            return p.plan.templates.size() < q.plan.templates.size();
        }
        return model::compare_float_asc(p.score, q.score) < 0;
    }
};

// Usable offcut area of a plan: every copy of every template counts (saturating).
template <class Plan>
Mm2 plan_usable_offcut_area(const Plan& plan) {
    Mm2 total = 0;
    for (const auto& t : plan.templates) {
        total = sat_add64(total, sat_mul64(t.usable_offcut_area_mm2, t.repeat_count));
    }
    return total;
}

// D4: more usable offcut area first.
struct by_usable_offcut_desc {
    static constexpr bool stable = true;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return plan_usable_offcut_area(candidate_of(a).plan) >
               plan_usable_offcut_area(candidate_of(b).plan);
    }
};

}  // namespace korva::solver

namespace korva::panelizer {

// Panels: larger net area first, then wider, then id.
struct by_net_area_desc {
    static constexpr bool stable = true;
    bool operator()(const PanelSpec& a, const PanelSpec& b) const;
};

// Pairs of u32 by their first number only.
struct by_first_value {
    static constexpr bool stable = true;
    template <class P>
    bool operator()(const P& a, const P& b) const {
        return std::get<0>(a) < std::get<0>(b);
    }
};

// Pairs of u32 by both numbers; the whole element is compared, so an unstable sort is exact.
struct by_pair_asc {
    static constexpr bool stable = false;
    template <class P>
    bool operator()(const P& a, const P& b) const {
        return std::tuple(std::get<0>(a), std::get<1>(a)) < std::tuple(std::get<0>(b), std::get<1>(b));
    }
};

}  // namespace korva::panelizer

namespace korva::labels {

// The number of an area code "A{n}" (also "A+{n}", leading zeros allowed, n fitting 32 bits);
// any other code gives 4294967295, so it follows every numbered one.
Mm area_code_number(std::string_view area_code);

// Part labels by area number, area copy, y and x in the area, serial code.
struct by_area_code {
    static constexpr bool stable = true;
    bool operator()(const PartLabel& a, const PartLabel& b) const;
};

// Placement indices by y, x, panel id.
struct by_sheet_position {
    static constexpr bool stable = true;
    std::span<const PlacedPiece> placements;
    bool operator()(std::size_t a, std::size_t b) const {
        const PlacedPiece& p = placements[a];
        const PlacedPiece& q = placements[b];
        return std::tuple(p.y, p.x, std::string_view(p.panel_id)) <
               std::tuple(q.y, q.x, std::string_view(q.panel_id));
    }
};

// Placement indices by cut order, y, x.
struct by_cut_order {
    static constexpr bool stable = true;
    std::span<const PlacedPiece> placements;
    bool operator()(std::size_t a, std::size_t b) const {
        const PlacedPiece& p = placements[a];
        const PlacedPiece& q = placements[b];
        return std::tie(p.cut_order, p.y, p.x) < std::tie(q.cut_order, q.y, q.x);
    }
};

}  // namespace korva::labels

namespace korva::kavdb {

// Audit log rows: newest first.
struct by_timestamp_desc {
    static constexpr bool stable = true;
    template <class Row>
    bool operator()(const Row& a, const Row& b) const {
        return a.timestamp_ms > b.timestamp_ms;
    }
};

// Stock ledger rows: higher revision first, then newer.
struct by_revision_desc {
    static constexpr bool stable = true;
    template <class Row>
    bool operator()(const Row& a, const Row& b) const {
        return std::tie(b.revision, b.timestamp_ms) < std::tie(a.revision, a.timestamp_ms);
    }
};

// Job rows: later `created_at` text first.
struct by_created_at_desc {
    static constexpr bool stable = true;
    template <class Row>
    bool operator()(const Row& a, const Row& b) const {
        return std::string_view(b.created_at) < std::string_view(a.created_at);
    }
};

// Offcut rows: larger first.
struct by_offcut_area_desc {
    static constexpr bool stable = true;
    template <class Row>
    bool operator()(const Row& a, const Row& b) const {
        return area_of(a.width, a.height) > area_of(b.width, b.height);
    }
};

}  // namespace korva::kavdb

namespace korva::model {

// The keys of sort strategies 0 to 4, all descending, for a piece of width w and height h
// whose area is `area`: 0 area, longer side; 1 longer side, area; 2 shorter side, area;
// 3 width, height; 4 and above height, width.
constexpr std::pair<std::uint64_t, std::uint64_t> strategy_keys(std::uint8_t strategy, Mm w, Mm h,
                                                                std::uint64_t area) {
    switch (strategy) {
        case 0: return {area, longer_side(w, h)};
        case 1: return {longer_side(w, h), area};
        case 2: return {shorter_side(w, h), area};
        case 3: return {w, h};
        default: return {h, w};
    }
}

}  // namespace korva::model

namespace korva::guillotine {

// Pieces to pack (`id`, `width`, `height`) by the strategy's keys, then id.
struct by_sort_strategy {
    static constexpr bool stable = true;
    std::uint8_t strategy = 0;
    template <class Item>
    bool operator()(const Item& a, const Item& b) const {
        const auto ka = model::strategy_keys(strategy, a.width, a.height, area_of(a.width, a.height));
        const auto kb = model::strategy_keys(strategy, b.width, b.height, area_of(b.width, b.height));
        if (ka != kb) return kb < ka;
        return std::string_view(a.id) < std::string_view(b.id);
    }
};

}  // namespace korva::guillotine

namespace korva::free_cut {

// Free-cut pieces (`id`, `net_area`, `width`, `height`): as the guillotine strategies with the
// net area as the area, then id.
struct by_sort_strategy {
    static constexpr bool stable = true;
    std::uint8_t strategy = 0;
    template <class Item>
    bool operator()(const Item& a, const Item& b) const {
        const auto ka = model::strategy_keys(strategy, a.width, a.height, a.net_area);
        const auto kb = model::strategy_keys(strategy, b.width, b.height, b.net_area);
        if (ka != kb) return kb < ka;
        return std::string_view(a.id) < std::string_view(b.id);
    }
};

// Records whose first fields are a point (`x`, `y`): by the point only, so records with the
// same point may end in any order.
struct by_point_asc {
    static constexpr bool stable = false;
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return std::tie(a.x, a.y) < std::tie(b.x, b.y);
    }
};

}  // namespace korva::free_cut

namespace korva::dp_guillotine {

// Oriented pieces (`value`, `length`, `height`): value per unit of area, highest first.
struct by_value_density_desc {
    static constexpr bool stable = true;
    template <class Item>
    static double density(const Item& e) {
        const double area = static_cast<double>(e.length) * static_cast<double>(e.height);
        return static_cast<double>(e.value) / std::max(area, 1.0);
    }
    template <class Item>
    bool operator()(const Item& a, const Item& b) const {
        return model::compare_float_desc(density(a), density(b)) < 0;
    }
};

}  // namespace korva::dp_guillotine

namespace korva::min_partition {

// Rectangles of a partition (`x`, `y`, …): row by row.
struct by_row_then_column {
    static constexpr bool stable = true;
    template <class R>
    bool operator()(const R& a, const R& b) const {
        return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    }
};

// Grid points (i, j) of the search, standing for column edge X[i] and row edge Y[j]. Mode 0:
// row by row (j, i); mode 1: column by column (i, j); modes 2 and above: nearest outer edge
// first, then i + j. An index outside the edges counts as on the edge (distance 0).
struct by_point_order {
    static constexpr bool stable = true;
    std::uint8_t mode = 0;
    std::span<const Mm> column_edges;
    std::span<const Mm> row_edges;

    static std::uint64_t edge_distance(std::span<const Mm> edges, std::size_t k) {
        if (edges.empty() || k >= edges.size()) return 0;
        return std::min<std::uint64_t>(edges[k] - edges.front(), edges.back() - edges[k]);
    }
    template <class P>
    bool operator()(const P& a, const P& b) const {
        const std::size_t ai = static_cast<std::size_t>(std::get<0>(a));
        const std::size_t aj = static_cast<std::size_t>(std::get<1>(a));
        const std::size_t bi = static_cast<std::size_t>(std::get<0>(b));
        const std::size_t bj = static_cast<std::size_t>(std::get<1>(b));
        if (mode == 0) return std::tie(aj, ai) < std::tie(bj, bi);
        if (mode == 1) return std::tie(ai, aj) < std::tie(bi, bj);
        const auto key = [&](std::size_t i, std::size_t j) {
            return std::pair(std::min(edge_distance(column_edges, i), edge_distance(row_edges, j)),
                             static_cast<std::uint64_t>(i) + j);
        };
        return key(ai, aj) < key(bi, bj);
    }
};

}  // namespace korva::min_partition

namespace korva::ga_cascade {

// Panels, one entry per copy. Flag set: longer side, then net area; clear: net area, then
// longer side; both descending, no further tie-break.
struct by_piece_size {
    static constexpr bool stable = true;
    bool longest_side_first = false;
    template <class Panel>
    bool operator()(const Panel& a, const Panel& b) const {
        const std::uint64_t la = model::longer_side(a.width, a.height);
        const std::uint64_t lb = model::longer_side(b.width, b.height);
        const Mm2 na = model::net_area(a.width, a.height, model::piece_cutouts(a));
        const Mm2 nb = model::net_area(b.width, b.height, model::piece_cutouts(b));
        if (longest_side_first) return std::tie(lb, nb) < std::tie(la, na);
        return std::tie(nb, lb) < std::tie(na, la);
    }
};

// Available offcuts: smaller first.
struct by_offcut_area_asc {
    static constexpr bool stable = true;
    bool operator()(const OffcutSheet& a, const OffcutSheet& b) const {
        return area_of(a.width, a.height) < area_of(b.width, b.height);
    }
};

// Members of the genetic population (`score`): lower first.
struct by_score_asc {
    static constexpr bool stable = true;
    template <class Member>
    bool operator()(const Member& a, const Member& b) const {
        return model::compare_float_asc(static_cast<double>(a.score), static_cast<double>(b.score)) < 0;
    }
};

// Area indices: areas without voids first, then longer side, then width x height x quantity,
// both descending.
struct by_area_gene_order {
    static constexpr bool stable = true;
    std::span<const TargetArea> areas;
    bool operator()(std::size_t a, std::size_t b) const {
        const TargetArea& p = areas[a];
        const TargetArea& q = areas[b];
        const bool pv = !p.voids.empty();
        const bool qv = !q.voids.empty();
        return std::tuple(pv, model::longer_side(q.width, q.height), model::demand_of(q.width, q.height, q.quantity)) <
               std::tuple(qv, model::longer_side(p.width, p.height), model::demand_of(p.width, p.height, p.quantity));
    }
};

// Area indices: width x height x quantity, larger first.
struct by_area_demand_desc {
    static constexpr bool stable = true;
    std::span<const TargetArea> areas;
    bool operator()(std::size_t a, std::size_t b) const {
        const TargetArea& p = areas[a];
        const TargetArea& q = areas[b];
        return model::demand_of(p.width, p.height, p.quantity) >
               model::demand_of(q.width, q.height, q.quantity);
    }
};

}  // namespace korva::ga_cascade

namespace korva::packer {

// (text, value) pairs: value, then text.
struct by_value_then_name {
    static constexpr bool stable = true;
    template <class P>
    bool operator()(const P& a, const P& b) const {
        const int c = model::compare_float_asc(static_cast<double>(std::get<1>(a)),
                                               static_cast<double>(std::get<1>(b)));
        if (c != 0) return c < 0;
        return std::string_view(std::get<0>(a)) < std::string_view(std::get<0>(b));
    }
};

// Template indices: higher waste first, then fewer placements.
struct by_template_waste_desc {
    static constexpr bool stable = true;
    std::span<const CuttingTemplate> templates;
    bool operator()(std::size_t a, std::size_t b) const {
        const CuttingTemplate& p = templates[a];
        const CuttingTemplate& q = templates[b];
        const int c = model::compare_float_desc(p.waste_percent, q.waste_percent);
        if (c != 0) return c < 0;
        return p.placements.size() < q.placements.size();
    }
};

}  // namespace korva::packer

namespace korva::verify {

// Verifier records (id, x, y, width, height, a 64-bit number), positional: x, y, width,
// height, id, the number.
struct by_rect_key {
    static constexpr bool stable = true;
    template <class R>
    bool operator()(const R& a, const R& b) const {
        const auto& [a_id, ax, ay, aw, ah, an] = a;
        const auto& [b_id, bx, by, bw, bh, bn] = b;
        return std::tuple(ax, ay, aw, ah, std::string_view(a_id), an) <
               std::tuple(bx, by, bw, bh, std::string_view(b_id), bn);
    }
};

}  // namespace korva::verify

namespace korva::dxf {

// Pairs of signed 64-bit numbers: first, then second.
struct by_point_asc {
    static constexpr bool stable = false;
    template <class P>
    bool operator()(const P& a, const P& b) const {
        return std::tuple(std::get<0>(a), std::get<1>(a)) < std::tuple(std::get<0>(b), std::get<1>(b));
    }
};

}  // namespace korva::dxf
