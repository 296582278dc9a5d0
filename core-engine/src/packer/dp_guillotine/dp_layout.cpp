#include "packer/dp_guillotine/dp_layout.hpp"
#include "packer/guillotine/pack_item.hpp"

#include <algorithm>
#include <utility>

#include "model/geometry.hpp"
#include "model/orderings.hpp"

namespace korva::packer::dp_guillotine {

namespace {

// A rectangle in the strip frame: from (a, c), `length` along the strips and `across` them.
struct FrameRect {
    Mm a = 0;
    Mm c = 0;
    Mm length = 0;
    Mm across = 0;
};

// The strip frame: `a` runs along the strips, `c` across them. Orientation 0 is the sheet's own
// frame; orientation 1 swaps x and y, widths and heights, and the two cut axes.
struct Frame {
    std::uint8_t orientation = 0;
    Mm kerf = 0;

    Rect rect(const FrameRect& r) const {
        return orientation == 0 ? Rect{r.a, r.c, r.length, r.across}
                                : Rect{r.c, r.a, r.across, r.length};
    }
    FrameRect frame_rect(const Rect& r) const {
        return orientation == 0 ? FrameRect{r.x, r.y, r.width, r.height}
                                : FrameRect{r.y, r.x, r.height, r.width};
    }
    // A cut at a fixed `a`, between two stretches of one strip.
    CutAxis along_cut() const { return orientation == 0 ? CutAxis::VERTICAL : CutAxis::HORIZONTAL; }
    // A cut at a fixed `c`, between two strips or two stacked pieces.
    CutAxis across_cut() const {
        return orientation == 0 ? CutAxis::HORIZONTAL : CutAxis::VERTICAL;
    }
    // Where the next part starts after a cut at `start + used`: the kerf beyond, at most the end.
    Mm after_cut(Mm start, Mm used, Mm extent) const {
        return std::min(sat_add(sat_add(start, used), kerf), sat_add(start, extent));
    }
    // What is left of `r` along the strips beyond a part of length `used`, after the kerf.
    FrameRect beyond_along(const FrameRect& r, Mm used) const {
        const Mm a = after_cut(r.a, used, r.length);
        return {a, r.c, sat_add(r.a, r.length) - a, r.across};
    }
    // What is left of `r` across the strips beyond a part of extent `used`, after the kerf.
    FrameRect beyond_across(const FrameRect& r, Mm used) const {
        const Mm c = after_cut(r.c, used, r.across);
        return {r.a, c, r.length, sat_add(r.c, r.across) - c};
    }
    GuillotineNode piece(const FrameRect& r, const BlockPiece& p) const {
        return GuillotineNode::piece(rect(r), std::string(p.panel_id), p.rotated);
    }
    GuillotineNode waste(const FrameRect& r) const { return GuillotineNode::waste(rect(r)); }
    // `r` cut along (at a fixed `a`) or across (at a fixed `c`) after `used`, into two parts.
    GuillotineNode split_along(const FrameRect& r, Mm used, GuillotineNode first,
                               GuillotineNode second) const {
        return GuillotineNode::split(rect(r), along_cut(), sat_add(r.a, used), kerf,
                                     std::move(first), std::move(second));
    }
    GuillotineNode split_across(const FrameRect& r, Mm used, GuillotineNode first,
                                GuillotineNode second) const {
        return GuillotineNode::split(rect(r), across_cut(), sat_add(r.c, used), kerf,
                                     std::move(first), std::move(second));
    }
};

bool is_empty(const FrameRect& r) {
    return r.length == 0 || r.across == 0;
}

GuillotineNode pair_stack(const Frame& f, const FrameRect& r, std::span<const BlockPiece> pieces) {
    if (pieces.empty() || is_empty(r)) return f.waste(r);
    const BlockPiece& piece = pieces.front();
    const Mm l = piece.length;
    const Mm p = piece.height;
    const FrameRect row{r.a, r.c, r.length, p};
    GuillotineNode node =
        l == r.length ? f.piece(row, piece)
                      : f.split_along(row, l, f.piece({r.a, r.c, l, p}, piece),
                                      f.waste(f.beyond_along(row, l)));
    if (p == r.across) return node;
    return f.split_across(r, p, std::move(node),
                          pair_stack(f, f.beyond_across(r, p), pieces.subspan(1)));
}

GuillotineNode block_tree(const Frame& f, const FrameRect& r, const StripBlock& block) {
    if (is_empty(r)) return f.waste(r);
    if (block.piece_count == 2) return pair_stack(f, r, block.stacked());
    const BlockPiece& piece = block.pieces[0];
    const Mm p = piece.height;
    GuillotineNode leaf = f.piece({r.a, r.c, r.length, p}, piece);
    if (p >= r.across) return leaf;
    return f.split_across(r, p, std::move(leaf), f.waste(f.beyond_across(r, p)));
}

GuillotineNode strip_tree(const Frame& f, const FrameRect& r, std::span<const StripBlock> blocks) {
    if (blocks.empty() || is_empty(r)) return f.waste(r);
    const StripBlock& block = blocks.front();
    const Mm length = block.length();
    const Mm m = std::min(length, r.length);
    GuillotineNode first = block_tree(f, {r.a, r.c, m, r.across}, block);
    if (length >= r.length) return first;
    return f.split_along(r, m, std::move(first),
                         strip_tree(f, f.beyond_along(r, m), blocks.subspan(1)));
}

GuillotineNode stack_tree(const Frame& f, const FrameRect& r, std::span<const StripView> strips) {
    if (strips.empty() || is_empty(r)) return f.waste(r);
    const StripView& strip = strips.front();
    const Mm m = std::min(strip.height, r.across);
    GuillotineNode first = strip_tree(f, {r.a, r.c, r.length, m}, strip.blocks);
    if (strip.height >= r.across) return first;
    return f.split_across(r, m, std::move(first),
                          stack_tree(f, f.beyond_across(r, m), strips.subspan(1)));
}

// The tree of `build(frame, rect in the frame, items)` over an area in sheet coordinates.
template <class Build, class Items>
GuillotineNode in_frame(std::uint8_t orientation, const TreeArea& area, Items items, Build&& build) {
    const Frame f{orientation, area.kerf};
    return build(f, f.frame_rect(area.rect), items);
}

}  // namespace

GuillotineNode build_row_stack(const TreeArea& area, std::span<const StripView> strips) {
    return in_frame(0, area, strips, stack_tree);
}

GuillotineNode build_column_stack(const TreeArea& area, std::span<const StripView> strips) {
    return in_frame(1, area, strips, stack_tree);
}

GuillotineNode build_strip(std::uint8_t orientation, const TreeArea& area,
                           std::span<const StripBlock> blocks) {
    return in_frame(orientation == 0 ? 0 : 1, area, blocks, strip_tree);
}

GuillotineNode build_pair_block_rows(const TreeArea& area, std::span<const BlockPiece> pieces) {
    return in_frame(0, area, pieces, pair_stack);
}

GuillotineNode build_pair_block_columns(const TreeArea& area, std::span<const BlockPiece> pieces) {
    return in_frame(1, area, pieces, pair_stack);
}

namespace {

bool has_any_cutout(const PanelSpec& piece) {
    return !piece.cutouts.empty() || piece.cutout.has_value();
}

}  // namespace

void apply_piece_cutouts(CuttingTemplate& layout, Mm2* used_area,
                         std::span<const PanelSpec> pieces) {
    if (std::none_of(pieces.begin(), pieces.end(), has_any_cutout)) return;
    bool any_received = false;
    for (PlacedPiece& placed : layout.placements) {
        const auto source = std::find_if(pieces.begin(), pieces.end(), [&](const PanelSpec& p) {
            return p.id == placed.panel_id;
        });
        if (source == pieces.end()) continue;
        const std::span<const VoidRect> rects = model::piece_cutouts(*source);
        if (rects.empty()) continue;
        std::vector<VoidRect> cutouts(rects.begin(), rects.end());
        // The same quarter turn as the other packers, clipping a cut-out that hangs past the
        // piece so that turning never grows it over solid board.
        if (placed.rotated) cutouts = guillotine::turn_cutouts(cutouts, source->height);
        placed.cutout =
            cutouts.size() == 1 ? std::optional<VoidRect>(cutouts.front()) : std::nullopt;
        placed.cutouts = std::move(cutouts);
        any_received = true;
    }
    Mm2 used = 0;
    for (const PlacedPiece& placed : layout.placements) {
        used = sat_add64(used, model::piece_net_area(placed));
    }
    if (used_area != nullptr) *used_area = used;
    if (any_received) layout.is_uncut_full_sheet = false;
    const Mm2 sheet_area = area_of(layout.sheet_width, layout.sheet_height);
    layout.waste_percent = sheet_area == 0
                               ? 0.0
                               : static_cast<double>(sheet_area - std::min(used, sheet_area)) /
                                     static_cast<double>(sheet_area) * 100.0;
}

bool remove_piece_by_id(GuillotineNode& tree, std::string_view panel_id) {
    if (SplitNode* split = tree.as_split()) {
        return remove_piece_by_id(*split->second, panel_id) ||
               remove_piece_by_id(*split->first, panel_id);
    }
    if (const PieceNode* piece = tree.as_piece(); piece != nullptr && piece->panel_id == panel_id) {
        tree = GuillotineNode::waste(piece->rect());
        return true;
    }
    return false;
}

void merge_waste_splits(GuillotineNode& tree) {
    SplitNode* split = tree.as_split();
    if (split == nullptr) return;
    merge_waste_splits(*split->first);
    merge_waste_splits(*split->second);
    if (split->first->as_waste() != nullptr && split->second->as_waste() != nullptr) {
        tree = GuillotineNode::waste(split->rect());
    }
}

}  // namespace korva::packer::dp_guillotine
