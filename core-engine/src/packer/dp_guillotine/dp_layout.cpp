#include "packer/dp_guillotine/dp_layout.hpp"
#include "packer/guillotine/pack_item.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "model/geometry.hpp"
#include "model/orderings.hpp"

namespace korva::packer::dp_guillotine {

namespace {

// The strip frame: `a` runs along the strips, `c` across them. Orientation 0 is the sheet's own
// frame; orientation 1 swaps x and y, widths and heights, and the two cut axes.
struct Frame {
    std::uint8_t orientation = 0;

    Rect rect(Mm a, Mm c, Mm length, Mm across) const {
        return orientation == 0 ? Rect{a, c, length, across} : Rect{c, a, across, length};
    }
    // A cut at a fixed `a`, between two stretches of one strip.
    CutAxis along_cut() const { return orientation == 0 ? CutAxis::VERTICAL : CutAxis::HORIZONTAL; }
    // A cut at a fixed `c`, between two strips or two stacked pieces.
    CutAxis across_cut() const {
        return orientation == 0 ? CutAxis::HORIZONTAL : CutAxis::VERTICAL;
    }
};

// Where the next part starts after a cut at `start + used`: the kerf beyond, at most the end.
Mm after_cut(Mm start, Mm used, Mm kerf, Mm extent) {
    return std::min(sat_add(sat_add(start, used), kerf), sat_add(start, extent));
}

GuillotineNode waste(const Frame& f, Mm a, Mm c, Mm length, Mm across) {
    return GuillotineNode::waste(f.rect(a, c, length, across));
}

GuillotineNode pair_stack(const Frame& f, Mm a, Mm c, Mm w, Mm h, Mm kerf,
                          std::span<const BlockPiece> pieces) {
    if (pieces.empty() || w == 0 || h == 0) return waste(f, a, c, w, h);
    const BlockPiece& piece = pieces.front();
    const Mm l = piece.length;
    const Mm p = piece.height;
    GuillotineNode node;
    if (l == w) {
        node =
            GuillotineNode::piece(f.rect(a, c, w, p), std::string(piece.panel_id), piece.rotated);
    } else {
        const Mm a4 = after_cut(a, l, kerf, w);
        node = GuillotineNode::split(
            f.rect(a, c, w, p), f.along_cut(), sat_add(a, l), kerf,
            GuillotineNode::piece(f.rect(a, c, l, p), std::string(piece.panel_id), piece.rotated),
            waste(f, a4, c, sat_add(a, w) - a4, p));
    }
    if (p == h) return node;
    const Mm c5 = after_cut(c, p, kerf, h);
    return GuillotineNode::split(
        f.rect(a, c, w, h), f.across_cut(), sat_add(c, p), kerf, std::move(node),
        pair_stack(f, a, c5, w, sat_add(c, h) - c5, kerf, pieces.subspan(1)));
}

GuillotineNode block_tree(const Frame& f, Mm a, Mm c, Mm m, Mm h, Mm kerf,
                          const StripBlock& block) {
    if (m == 0 || h == 0) return waste(f, a, c, m, h);
    if (block.piece_count == 2) return pair_stack(f, a, c, m, h, kerf, block.stacked());
    const BlockPiece& piece = block.pieces[0];
    const Mm p = piece.height;
    GuillotineNode leaf =
        GuillotineNode::piece(f.rect(a, c, m, p), std::string(piece.panel_id), piece.rotated);
    if (p >= h) return leaf;
    const Mm c3 = after_cut(c, p, kerf, h);
    return GuillotineNode::split(f.rect(a, c, m, h), f.across_cut(), sat_add(c, p), kerf,
                                 std::move(leaf), waste(f, a, c3, m, sat_add(c, h) - c3));
}

GuillotineNode strip_tree(const Frame& f, Mm a, Mm c, Mm w, Mm h, Mm kerf,
                          std::span<const StripBlock> blocks) {
    if (blocks.empty() || w == 0 || h == 0) return waste(f, a, c, w, h);
    const StripBlock& block = blocks.front();
    const Mm length = block.length();
    const Mm m = std::min(length, w);
    GuillotineNode first = block_tree(f, a, c, m, h, kerf, block);
    if (length >= w) return first;
    const Mm a2 = after_cut(a, m, kerf, w);
    return GuillotineNode::split(
        f.rect(a, c, w, h), f.along_cut(), sat_add(a, m), kerf, std::move(first),
        strip_tree(f, a2, c, sat_add(a, w) - a2, h, kerf, blocks.subspan(1)));
}

GuillotineNode stack_tree(const Frame& f, Mm a, Mm c, Mm w, Mm h, Mm kerf,
                          std::span<const StripView> strips) {
    if (strips.empty() || w == 0 || h == 0) return waste(f, a, c, w, h);
    const StripView& strip = strips.front();
    const Mm m = std::min(strip.height, h);
    GuillotineNode first = strip_tree(f, a, c, w, m, kerf, strip.blocks);
    if (strip.height >= h) return first;
    const Mm c2 = after_cut(c, m, kerf, h);
    return GuillotineNode::split(
        f.rect(a, c, w, h), f.across_cut(), sat_add(c, m), kerf, std::move(first),
        stack_tree(f, a, c2, w, sat_add(c, h) - c2, kerf, strips.subspan(1)));
}

}  // namespace

GuillotineNode build_row_stack(Mm x, Mm y, Mm width, Mm height, Mm kerf,
                               std::span<const StripView> strips) {
    return stack_tree(Frame{0}, x, y, width, height, kerf, strips);
}

GuillotineNode build_column_stack(Mm x, Mm y, Mm width, Mm height, Mm kerf,
                                  std::span<const StripView> strips) {
    return stack_tree(Frame{1}, y, x, height, width, kerf, strips);
}

GuillotineNode build_strip(std::uint8_t orientation, Mm x, Mm y, Mm width, Mm height, Mm kerf,
                           std::span<const StripBlock> blocks) {
    if (orientation == 0) return strip_tree(Frame{0}, x, y, width, height, kerf, blocks);
    return strip_tree(Frame{1}, y, x, height, width, kerf, blocks);
}

GuillotineNode build_pair_block_rows(Mm x, Mm y, Mm width, Mm height, Mm kerf,
                                     std::span<const BlockPiece> pieces) {
    return pair_stack(Frame{0}, x, y, width, height, kerf, pieces);
}

GuillotineNode build_pair_block_columns(Mm x, Mm y, Mm width, Mm height, Mm kerf,
                                        std::span<const BlockPiece> pieces) {
    return pair_stack(Frame{1}, y, x, height, width, kerf, pieces);
}

void collect_tree_output(const GuillotineNode& tree, Mm min_usable_offcut, bool has_grain,
                         std::vector<PlacedPiece>& placements, Mm& next_cut_order, Mm2& used_area,
                         Mm2& usable_offcut_area, std::vector<OffcutSheet>& offcuts) {
    if (const SplitNode* split = tree.as_split()) {
        collect_tree_output(*split->first, min_usable_offcut, has_grain, placements, next_cut_order,
                            used_area, usable_offcut_area, offcuts);
        collect_tree_output(*split->second, min_usable_offcut, has_grain, placements,
                            next_cut_order, used_area, usable_offcut_area, offcuts);
        return;
    }
    if (const PieceNode* piece = tree.as_piece()) {
        PlacedPiece placed;
        placed.panel_id = piece->panel_id;
        placed.x = piece->x;
        placed.y = piece->y;
        placed.width = piece->width;
        placed.height = piece->height;
        placed.rotated = piece->rotated;
        placed.cut_order = next_cut_order;
        next_cut_order = sat_add(next_cut_order, 1);
        placements.push_back(std::move(placed));
        used_area = sat_add64(used_area, area_of(piece->width, piece->height));
        return;
    }
    const WasteNode& leaf = *tree.as_waste();
    if (leaf.width == 0 || leaf.height == 0) return;
    if (leaf.width < min_usable_offcut || leaf.height < min_usable_offcut) return;
    OffcutSheet offcut;
    offcut.id = fmt::format("OFF-DP-{}", offcuts.size() + 1);
    offcut.width = leaf.width;
    offcut.height = leaf.height;
    offcut.quantity = 1;
    offcut.has_grain = has_grain;
    offcut.grain_direction = GrainDirection::AUTO;
    offcuts.push_back(std::move(offcut));
    usable_offcut_area = sat_add64(usable_offcut_area, area_of(leaf.width, leaf.height));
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
