/*
 * Tests finished sheet layouts and a whole plan by working their figures out again, and returns
 * the first contradiction as text. check_layout turns the sheet size and trim into the usable
 * rectangle, then tests the placements, the totals and last the cut figures, which come from the
 * cut tree when there is one and from the free-cut estimate otherwise. The tree walk carries the
 * expected rectangle down to each node and collects the leaves, which are then matched with the
 * placements and offcuts. Demand is a separate test over all templates of a plan, weighted by
 * their repeat counts.
 */
#include "packer/layout_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "json/result.hpp"
#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "packer/free_cut/maxrects_packer.hpp"

namespace korva::packer {

namespace {

// Waste percent is a quotient of whole areas; this leaves room for rounding only.
constexpr double kWastePercentTolerance = 1e-9;

std::unexpected<std::string> violation(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

std::string rect_text(const Rect& r) {
    return fmt::format("({}, {}) {}x{}", r.x, r.y, r.width, r.height);
}

// Edges may coincide, so a piece that touches the border of the usable area still counts as
// inside.
bool contains(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && inner.right() <= outer.right() && outer.y <= inner.y &&
           inner.top() <= outer.top();
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

// Two solid rectangles are far enough apart when on one axis the gap between them is at least
// the kerf.
bool kerf_apart(const Rect& a, const Rect& b, Mm kerf) {
    // With a kerf of 4 and a's right edge at 500, b passes on this axis from x 504 on; at 503 it
    // needs a large enough gap in y instead. One axis is enough, as the other may overlap freely.
    return b.x >= a.right() + kerf || a.x >= b.right() + kerf || b.y >= a.top() + kerf ||
           a.y >= b.top() + kerf;
}

// A placement's solid parts in sheet coordinates.
std::vector<Rect> solid_parts(const PlacedPiece& p) {
    // The geometry is built from the piece's size and cut-outs alone, so its parts are relative to
    // the piece's own corner until the loop shifts them by the placement's position.
    std::vector<Rect> parts = model::piece_geometry(p.width, p.height, model::piece_cutouts(p));
    for (Rect& r : parts) {
        r.x += p.x;
        r.y += p.y;
    }
    return parts;
}

// Works in two passes: the first tests every placement by itself, the second compares the solid
// parts of each pair. Sides, position, cut order and cut-out fields are therefore known to be
// sound before any geometry is built from them.
Result<void> check_placements(const CuttingTemplate& layout, const Rect& usable, Mm kerf) {
    const auto& placements = layout.placements;
    // Indexed by cut order, which starts at 1, so slot 0 stays unused and n placements need n + 1
    // slots.
    std::vector<bool> order_seen(placements.size() + 1, false);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const PlacedPiece& p = placements[i];
        const std::string name = fmt::format("placement {} '{}'", i, p.panel_id);
        if (p.width == 0 || p.height == 0) return violation(name + " has a zero side");
        if (!contains(usable, p.rect())) {
            return violation(fmt::format("{} at {} lies outside the usable area {}", name,
                                         rect_text(p.rect()), rect_text(usable)));
        }
        // The range tests must come before the lookup, which would otherwise read past the end of
        // order_seen. As n orders within 1 to n without a repeat must use every number, no
        // separate search for gaps is needed: for three placements, 1, 3, 3 fails at the second 3.
        if (p.cut_order == 0 || p.cut_order > placements.size() || order_seen[p.cut_order]) {
            return violation(fmt::format("{} has cut order {}; the orders must be 1 to {}", name,
                                         p.cut_order, placements.size()));
        }
        order_seen[p.cut_order] = true;
        // The two fields may both be filled only when they describe the same single cut-out. A
        // `cutout` with an empty `cutouts` passes this test.
        if (p.cutout && !p.cutouts.empty() &&
            (p.cutouts.size() != 1 || p.cutouts[0] != *p.cutout)) {
            return violation(name + ": `cutout` is not the one element of `cutouts`");
        }
        // The reverse case: a list of exactly one needs its twin in `cutout`, while a list of two
        // or more must leave `cutout` empty, which the test above enforces.
        if (!p.cutout && p.cutouts.size() == 1) {
            return violation(name + ": its one cut-out is missing as `cutout`");
        }
    }
    std::vector<std::vector<Rect>> parts;
    // The parts are worked out once per placement, since the pair loop below reads each list many
    // times.
    parts.reserve(placements.size());
    for (const PlacedPiece& p : placements) parts.push_back(solid_parts(p));
    for (std::size_t i = 0; i < placements.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a piece with itself.
        for (std::size_t j = i + 1; j < placements.size(); ++j) {
            for (const Rect& a : parts[i]) {
                for (const Rect& b : parts[j]) {
                    if (kerf_apart(a, b, kerf)) continue;
                    return violation(fmt::format(
                        "placements {} '{}' and {} '{}' {}: solid parts {} and {}", i,
                        placements[i].panel_id, j, placements[j].panel_id,
                        overlaps(a, b) ? "overlap"
                                       : fmt::format("lie closer than the kerf {}", kerf),
                        rect_text(a), rect_text(b)));
                }
            }
        }
    }
    return {};
}

Result<void> check_totals(const CuttingTemplate& layout) {
    // A layout repeated zero times would add nothing to the counts in check_plan_demand.
    if (layout.repeat_count == 0) return violation("repeat count is 0");
    Mm2 net = 0;
    for (const PlacedPiece& p : layout.placements) net = sat_add64(net, model::piece_net_area(p));
    const Mm2 sheet_area = area_of(layout.sheet_width, layout.sheet_height);
    // A 1000x1000 sheet with 750000 of net piece area gives 100 * 250000 / 1000000 = 25 percent.
    // Net area above the sheet's area counts as zero waste, so the subtraction cannot go below
    // zero.
    const double expected = 100.0 * static_cast<double>(sheet_area > net ? sheet_area - net : 0) /
                            static_cast<double>(sheet_area);
    // Written as a negated "within tolerance" so that a NaN waste percent fails too; a plain
    // "greater than" test would let it through.
    if (!(std::abs(layout.waste_percent - expected) <= kWastePercentTolerance)) {
        return violation(fmt::format("waste percent {} differs from {} of the placements' net area",
                                     layout.waste_percent, expected));
    }
    Mm2 offcut_area = 0;
    for (const OffcutSheet& o : layout.generated_offcuts) {
        offcut_area = sat_add64(offcut_area, area_of(o.width, o.height) * o.quantity);
    }
    if (offcut_area != layout.usable_offcut_area_mm2) {
        return violation(fmt::format("usable offcut area {} differs from the offcuts' total {}",
                                     layout.usable_offcut_area_mm2, offcut_area));
    }
    // The rule runs one way: the mark demands an uncut sheet with one plain piece, but a layout
    // without the mark is not questioned here.
    if (layout.is_uncut_full_sheet) {
        const bool plain_single =
            layout.placements.size() == 1 && model::piece_cutouts(layout.placements[0]).empty();
        if (layout.is_offcut || layout.cut_count != 0 || !plain_single) {
            return violation(
                "marked as an uncut full sheet but cut, an offcut, or not one plain piece");
        }
    }
    return {};
}

// The tree against the rules of a well-formed guillotine tree, walked without recursion.
Result<void> check_tree_shape(const GuillotineNode& tree, const Rect& usable, Mm kerf,
                             std::vector<const PieceNode*>& pieces,
                             std::vector<const WasteNode*>& wastes) {
    // Each entry pairs a node with the rectangle its parent's cut leaves for it, and the root must
    // fill the usable area. An explicit stack keeps a deep tree from exhausting the call stack.
    std::vector<std::pair<const GuillotineNode*, Rect>> stack{{&tree, usable}};
    while (!stack.empty()) {
        const auto [node, expected] = stack.back();
        stack.pop_back();
        if (const SplitNode* s = node->as_split()) {
            // A split must match its expected rectangle exactly, whereas a leaf only has to lie
            // inside, because the two parts below are computed from the split's own position and
            // size.
            if (s->rect() != expected) {
                return violation(fmt::format("split {} stands where {} is expected",
                                             rect_text(s->rect()), rect_text(expected)));
            }
            if (s->kerf != kerf) {
                return violation(fmt::format("split {} has kerf {}, the sheet's is {}",
                                             rect_text(s->rect()), s->kerf, kerf));
            }
            const bool vertical = s->axis == CutAxis::VERTICAL;
            // From here the cut is handled along one axis only: x for a vertical cut, y for any
            // other. The 64-bit type also gives the sum of cut position and kerf below room.
            const std::uint64_t start = vertical ? s->x : s->y;
            const std::uint64_t end = vertical ? s->rect().right() : s->rect().top();
            if (s->cut_pos < start || s->cut_pos > end) {
                return violation(fmt::format("split {} cuts at {}, outside its rectangle",
                                             rect_text(s->rect()), s->cut_pos));
            }
            // The far part begins behind the kerf, but never beyond the rectangle. For a split
            // from 10 to 1000 cut at 600 with kerf 4, the near part is 590 long and the far part
            // runs from 604 for 396. A cut at 998 would end at 1002, so it is held to 1000 and the
            // far part is 0 long. The range test above keeps both sizes from going negative.
            const auto e =
                static_cast<Mm>(std::min<std::uint64_t>(std::uint64_t{s->cut_pos} + s->kerf, end));
            const auto near_size = static_cast<Mm>(s->cut_pos - start);
            const auto far_size = static_cast<Mm>(end - e);
            const Rect first = vertical ? Rect{s->x, s->y, near_size, s->height}
                                        : Rect{s->x, s->y, s->width, near_size};
            const Rect second =
                vertical ? Rect{e, s->y, far_size, s->height} : Rect{s->x, e, s->width, far_size};
            // The second part is pushed first so that the first one is popped next, which visits
            // the tree depth first and reports the violation nearest the first branch.
            stack.emplace_back(s->second.get(), second);
            stack.emplace_back(s->first.get(), first);
        } else if (const PieceNode* p = node->as_piece()) {
            if (!contains(expected, p->rect())) {
                return violation(fmt::format("piece leaf '{}' {} lies outside its part {}",
                                             p->panel_id, rect_text(p->rect()),
                                             rect_text(expected)));
            }
            pieces.push_back(p);
        } else if (const WasteNode* w = node->as_waste()) {
            // A waste leaf without area is skipped, position and all: a cut flush with an edge
            // leaves such a part, and no offcut could come from it.
            if (w->width > 0 && w->height > 0) {
                if (!contains(expected, w->rect())) {
                    return violation(fmt::format("waste leaf {} lies outside its part {}",
                                                 rect_text(w->rect()), rect_text(expected)));
                }
                wastes.push_back(w);
            }
        }
    }
    return {};
}

using PieceKey = std::tuple<Mm, Mm, Mm, Mm, std::string, bool>;

// Runs the shape walk first, then compares leaves with placements, offcuts with waste leaves, and
// the recorded cuts with the tree's tally. The collected pointers refer to nodes of the given tree
// and are valid only as long as it is.
Result<void> check_tree(const CuttingTemplate& layout, const GuillotineNode& tree,
                       const Rect& usable, Mm edge_trim, Mm kerf) {
    std::vector<const PieceNode*> pieces;
    std::vector<const WasteNode*> wastes;
    if (auto shape = check_tree_shape(tree, usable, kerf, pieces, wastes); !shape) return shape;

    std::vector<PieceKey> leaves;
    for (const PieceNode* p : pieces)
        leaves.emplace_back(p->x, p->y, p->width, p->height, p->panel_id, p->rotated);
    std::vector<PieceKey> placed;
    for (const PlacedPiece& p : layout.placements) {
        placed.emplace_back(p.x, p.y, p.width, p.height, p.panel_id, p.rotated);
    }
    // Leaves come in tree order and placements in list order, so both are sorted before comparing.
    // Duplicates survive the sort, so a piece listed twice on one side and once on the other is
    // still found.
    std::sort(leaves.begin(), leaves.end());
    std::sort(placed.begin(), placed.end());
    if (leaves != placed) {
        // The form with both end iterators stops at the shorter list's end, so either result may
        // be an end and must not be read; describe prints "nothing" for it.
        const auto [leaf_end, placed_end] =
            std::mismatch(leaves.begin(), leaves.end(), placed.begin(), placed.end());
        const auto describe = [](const auto& it, const auto& end) {
            if (it == end) return std::string("nothing");
            const auto& [x, y, w, h, id, rotated] = *it;
            return fmt::format("'{}' {}{}", id, rect_text(Rect{x, y, w, h}),
                               rotated ? " turned" : "");
        };
        return violation(
            fmt::format("cut tree leaves differ from the placements: leaf {}, placement {}",
                        describe(leaf_end, leaves.end()), describe(placed_end, placed.end())));
    }

    // Every offcut is a usable waste leaf of its size, each leaf used once.
    std::multiset<std::pair<Mm, Mm>> free_leaves;
    for (const WasteNode* w : wastes) free_leaves.emplace(w->width, w->height);
    for (const OffcutSheet& o : layout.generated_offcuts) {
        // Width and height are compared as they stand: a 300x200 offcut does not match a 200x300
        // leaf.
        const auto it = free_leaves.find({o.width, o.height});
        if (it == free_leaves.end()) {
            return violation(fmt::format("offcut '{}' {}x{} is no waste leaf of the tree", o.id,
                                         o.width, o.height));
        }
        // Erasing by iterator removes one leaf; erasing by value would drop every leaf of that
        // size and fail a second equal offcut.
        free_leaves.erase(it);
    }

    // The tally takes the trim, the sheet size and the offcut flag besides the tree, because the
    // tree covers only the usable rectangle and knows nothing of cuts made outside it.
    const model::CutStats tally = model::tree_cut_stats(tree, edge_trim, layout.sheet_width,
                                                        layout.sheet_height, layout.is_offcut);
    if (tally.count != layout.cut_count || tally.length_mm != layout.cut_length_mm) {
        return violation(
            fmt::format("{} cuts of {} mm recorded, the tree's tally is {} cuts of {} mm",
                        layout.cut_count, layout.cut_length_mm, tally.count, tally.length_mm));
    }
    return {};
}

}  // namespace

Result<void> check_layout(const CuttingTemplate& layout, const LayoutRules& rules) {
    const Mm W = layout.sheet_width;
    const Mm H = layout.sheet_height;
    const Mm t = layout.edge_trim.value_or(0);
    // Must come before the usable rectangle is formed, since subtracting twice the trim means
    // nothing when the trim takes up the whole sheet.
    if (!model::trim_is_valid(W, H, t)) {
        return violation(fmt::format("sheet {}x{} with edge trim {} has no usable area", W, H, t));
    }
    const Rect usable{t, t, W - 2 * t, H - 2 * t};
    if (auto r = check_placements(layout, usable, rules.kerf); !r) return r;
    if (auto r = check_totals(layout); !r) return r;
    // A tree that is present is checked even when the rules do not ask for one; require_tree only
    // matters once there is none.
    if (layout.bsp_tree) return check_tree(layout, *layout.bsp_tree, usable, t, rules.kerf);
    if (rules.require_tree) return violation("the layout has no cut tree");
    const free_cut::CutEstimate estimate =
        free_cut::estimate_cuts(layout.placements, {.width = W,
                                                    .height = H,
                                                    .edge_trim = t,
                                                    .is_offcut = layout.is_offcut});
    // Unlike the tree branch, this one also compares the uncut mark with a computed value.
    if (estimate.count != layout.cut_count || estimate.length != layout.cut_length_mm ||
        estimate.uncut != layout.is_uncut_full_sheet) {
        return violation(
            fmt::format("{} cuts of {} mm recorded, the free-cut estimate is {} cuts of {} mm",
                        layout.cut_count, layout.cut_length_mm, estimate.count, estimate.length));
    }
    return {};
}

// Sums both sides by panel id and compares them in two passes, the first for ids nobody asked for,
// the second for wrong counts.
Result<void> check_plan_demand(const std::vector<CuttingTemplate>& plan,
                              const std::vector<PanelSpec>& pieces) {
    std::map<std::string, std::uint64_t, std::less<>> wanted;
    // Entries that share an id are added together, so the order of the list and the way it is
    // split do not matter.
    for (const PanelSpec& p : pieces) wanted[p.id] += p.quantity;
    std::map<std::string, std::uint64_t, std::less<>> placed;
    for (const CuttingTemplate& t : plan) {
        // Each placement stands for one copy on every repeat: two placements of a panel in a
        // template repeated 3 times add 6.
        for (const PlacedPiece& p : t.placements) placed[p.panel_id] += t.repeat_count;
    }
    for (const auto& [id, count] : placed) {
        if (!wanted.contains(id))
            return violation(fmt::format("panel '{}' is placed but not wanted", id));
    }
    for (const auto& [id, count] : wanted) {
        // A wanted id without any placement counts as 0, so it fails unless its wanted quantity is
        // 0 as well.
        const auto it = placed.find(id);
        const std::uint64_t got = it == placed.end() ? 0 : it->second;
        if (got != count) {
            return violation(fmt::format("panel '{}' placed {} times, wanted {}", id, got, count));
        }
    }
    return {};
}

}  // namespace korva::packer
