#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/area.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::model {

// The cut-outs of a panel, placement or label: its `cutouts` when that list is not empty,
// else its single `cutout` when present, else none.
template <class Piece>
std::span<const VoidRect> piece_cutouts(const Piece& piece) {
    if (!piece.cutouts.empty()) return std::span<const VoidRect>(piece.cutouts);
    if (piece.cutout.has_value()) return std::span<const VoidRect>(&*piece.cutout, 1);
    return {};
}

// The solid rectangles of a width x height piece without its cut-outs, in the piece's frame
// (origin top-left, y downwards): disjoint, covering exactly what remains, in the order the
// grid merge emits them. Cut-outs are clipped to the piece; empty when nothing remains.
std::vector<Rect> piece_geometry(Mm width, Mm height, std::span<const VoidRect> cutouts);

// The union of the clipped cut-outs as disjoint rectangles, merged from the same grid and in the
// same order as piece_geometry's solid ones (rows from the top, each grown along x, then down).
std::vector<Rect> cutout_union(Mm width, Mm height, std::span<const VoidRect> cutouts);

// width x height less the union of the clipped cut-outs.
Mm2 net_area(Mm width, Mm height, std::span<const VoidRect> cutouts);
Mm2 piece_net_area(const PanelSpec& panel);
Mm2 piece_net_area(const PlacedPiece& placement);
Mm2 piece_net_area(const PartLabel& label);

// The area the saw cuts of a tree take: kerf x cut length summed over its Split nodes.
Mm2 tree_kerf_area(const GuillotineNode& tree);

// The area that the saw cuts and the edge trim consume on one copy of a template.
Mm2 template_cut_waste_area(const CuttingTemplate& cutting_template, const StockSheet& sheet);

// A vertex of an outline in the caller's frame. 64 bits so that a placement's position plus
// its size never wraps.
struct OutlinePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};

// The outline polygon of a piece placed with its top-left corner at (x, y): clockwise with y
// downwards, last point joining the first. Only the boundary through the piece's first solid
// cell is traced, so holes do not show.
std::vector<OutlinePoint> drawing_layout(Mm x, Mm y, Mm width, Mm height,
                                         std::span<const VoidRect> cutouts);

}  // namespace korva::model
