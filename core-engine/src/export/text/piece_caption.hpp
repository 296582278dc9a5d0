#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/geometry.hpp"
#include "model/layout.hpp"

namespace korva::text {

// The codes a placed piece carries, as its caption shows them: " [A1-01]", " [A1-01 +2]" when
// there are three, or nothing.
std::string codes_suffix(const std::vector<std::string>& assigned_codes);

// Where a piece's caption goes: its first solid rectangle in sheet coordinates (the placement's
// own rectangle when nothing of the piece is solid). 64 bits so a position plus a size never wraps.
struct CaptionBox {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    std::uint64_t centre_x() const { return x + width / 2; }
    std::uint64_t centre_y() const { return y + height / 2; }
};
template <class Piece>
CaptionBox caption_box(const Piece& p) {
    const auto rects = model::piece_geometry(p.width, p.height, model::piece_cutouts(p));
    if (rects.empty()) return {p.x, p.y, p.width, p.height};
    const Rect& r = rects.front();
    return {static_cast<std::uint64_t>(p.x) + r.x, static_cast<std::uint64_t>(p.y) + r.y, r.width,
            r.height};
}

// "#{cut_order} {panel_id}{codes}"
std::string piece_caption(const PlacedPiece& placement);

}  // namespace korva::text
