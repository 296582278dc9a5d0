/*
 * Fills one sheet by repeatedly putting the first item that still fits into its tightest leaf,
 * then describes the result as a cutting template. pack_sheet_greedy rejects a frame that cannot
 * take the pieces, then hands the strategies to best_of_runs together with the steps that expand,
 * sort and place the items and build a template. During a fill the tree and its list of waste
 * leaves change together, and the list holds pointers into the tree. Placements, offcuts and areas
 * are read from the tree once nothing more fits, and cut-outs are added last.
 */
#include "packer/guillotine/greedy_packer.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"

namespace korva::guillotine {

namespace {

// Where an item goes best: the leaf and orientation with the smallest
// (shorter leftover, longer leftover, leaf y, leaf x); the first of equals is kept.
struct LeafChoice {
    std::tuple<Mm, Mm, Mm, Mm> score;
    std::size_t leaf = 0;
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
};

// The widest and the tallest leaf's sides: an item that fits within neither way round fits no leaf.
struct LeafBounds {
    Mm width = 0;
    Mm height = 0;
};

// The two maxima may come from different leaves, so passing may_fit is no promise of a place.
// Leaves of 1000 x 100 and 200 x 800 give bounds of 1000 x 800: a 900 x 700 item passes, yet
// choose_leaf finds nothing.
LeafBounds leaf_bounds(const std::vector<WasteLeaf>& leaves) {
    LeafBounds b;
    for (const WasteLeaf& l : leaves) {
        b.width = std::max(b.width, l.rect.width);
        b.height = std::max(b.height, l.rect.height);
    }
    return b;
}

bool may_fit(const PackItem& item, const LeafBounds& b) {
    if (item.width <= b.width && item.height <= b.height) return true;
    return item.can_rotate && item.height <= b.width && item.width <= b.height;
}

std::optional<LeafChoice> choose_leaf(const PackItem& item, const std::vector<WasteLeaf>& leaves) {
    std::optional<LeafChoice> best;
    const auto consider = [&](std::size_t index, const Rect& leaf, Mm w, Mm h, bool rotated) {
        // Must come before the subtractions, which would wrap for a piece larger than the leaf.
        if (w > leaf.width || h > leaf.height) return;
        const Mm dw = leaf.width - w;
        const Mm dh = leaf.height - h;
        // A 500 x 590 item in a 1000 x 600 leaf leaves 500 and 10, scoring (10, 500). Turned, it
        // leaves 410 and 100, scoring (100, 410), so upright wins.
        const auto score = std::tuple{std::min(dw, dh), std::max(dw, dh), leaf.y, leaf.x};
        // The strict comparison keeps the earlier leaf, and upright over turned. In a 1000 x 1000
        // leaf a 700 x 400 item scores (300, 600) both ways and stays upright.
        if (!best || score < best->score) best = LeafChoice{score, index, w, h, rotated};
    };
    const bool try_turned = item.can_rotate && item.width != item.height;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        consider(i, leaves[i].rect, item.width, item.height, false);
        if (try_turned) consider(i, leaves[i].rect, item.height, item.width, true);
    }
    return best;
}

// The tree stores only rectangles and ids, so the cut-outs are brought back from the items by id.
void apply_item_cutouts(const std::vector<PackItem>& items, SheetRun& run) {
    for (PlacedPiece& placed : run.placements) {
        const auto item = std::find_if(items.begin(), items.end(), [&](const PackItem& it) {
            return it.id == placed.panel_id;
        });
        if (item == items.end() || item->cutouts.empty()) continue;
        // The height passed on is the item's unturned one, because the cut-outs are still in
        // unturned coordinates.
        placed.cutouts = placed.rotated ? turn_cutouts(item->cutouts, item->height) : item->cutouts;
        if (placed.cutouts.size() == 1) {
            placed.cutout = placed.cutouts.front();
        } else {
            placed.cutout.reset();
        }
    }
    // The tree walk counted full rectangles. The total is rebuilt from zero, after the cut-outs
    // are attached, because piece_net_area works from the placed piece.
    run.used_area = 0;
    for (const PlacedPiece& placed : run.placements) {
        run.used_area = sat_add64(run.used_area, model::piece_net_area(placed));
    }
}

}  // namespace

std::optional<SheetRun> place_pieces_on_sheet(const std::vector<PackItem>& items,
                                              const model::SheetFrame& frame,
                                              SplitMode split_mode) {
    const Mm kerf = frame.kerf;
    // The leaf list points into this local tree, so the tree must not be moved until the last
    // placement is done.
    GuillotineNode tree = GuillotineNode::waste(frame.usable_rect());
    std::vector<Mm> placed(items.size(), 0);
    // Leaves only ever shrink, so an item that fits no leaf never fits again.
    std::vector<char> shut_out(items.size(), 0);
    bool any_placed = false;
    std::vector<WasteLeaf> leaves;
    collect_waste_leaves(tree, leaves);
    LeafBounds bounds = leaf_bounds(leaves);
    // Every item before the one last placed is shut out or placed in full for good, so each
    // search for the next item starts at it: the first item that fits is the same.
    std::size_t from = 0;
    // Each round places one copy and then looks again, as the leaves have changed. The loop ends
    // with the first round in which no item finds a leaf.
    for (bool placed_one = true; placed_one;) {
        placed_one = false;
        for (std::size_t i = from; i < items.size(); ++i) {
            if (shut_out[i] || placed[i] >= items[i].count) continue;
            const auto choice = may_fit(items[i], bounds) ? choose_leaf(items[i], leaves) : std::nullopt;
            if (!choice) {
                shut_out[i] = 1;
                continue;
            }
            // The result can be ignored: choose_leaf has just checked this size against this leaf,
            // and the list has not changed since.
            place_in_waste_leaf(leaves, choice->leaf,
                                {.panel_id = items[i].id,
                                 .width = choice->width,
                                 .height = choice->height,
                                 .rotated = choice->rotated,
                                 .kerf = kerf,
                                 .split_mode = split_mode});
            // Old bounds could only be too large, which would cost needless searches but not
            // change a choice.
            bounds = leaf_bounds(leaves);
            ++placed[i];
            placed_one = true;
            any_placed = true;
            from = i;
            break;
        }
    }
    if (!any_placed) return std::nullopt;

    TreeOutput collected;
    collect_tree_output(tree,
                        {.min_usable_offcut = frame.min_usable_offcut,
                         .has_grain = frame.grained,
                         .id_prefix = kGuillotineOffcutIdPrefix},
                        collected);
    SheetRun run;
    run.placements = std::move(collected.placements);
    run.offcuts = std::move(collected.offcuts);
    run.used_area = collected.used_area;
    run.usable_offcut_area = collected.usable_offcut_area;
    run.tree = std::move(tree);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The keys are positions in the list as sorted for this run, so the counts make sense only
        // against that same order.
        if (placed[i] > 0) run.placed_counts.emplace(i, placed[i]);
    }
    const bool any_cutouts = std::any_of(items.begin(), items.end(),
                                         [](const PackItem& it) { return !it.cutouts.empty(); });
    if (any_cutouts) apply_item_cutouts(items, run);
    return run;
}

CuttingTemplate sheet_template(SheetRun run, const model::SheetFrame& frame) {
    // The areas, cut statistics and uncut test all read the run, so they come before its lists and
    // tree are moved out.
    CuttingTemplate t = packer::frame_template(frame, run.used_area, run.usable_offcut_area);
    const model::CutStats cuts = model::tree_cut_stats(run.tree, frame.edge_trim, frame.width,
                                                       frame.height, frame.is_offcut);
    t.cut_count = cuts.count;
    t.cut_length_mm = cuts.length_mm;
    // Having no cuts is not enough: an offcut is not a full stock sheet, and a piece with cut-outs
    // still needs work.
    t.is_uncut_full_sheet = !frame.is_offcut && t.cut_count == 0 && run.placements.size() == 1 &&
                            run.placements.front().cutouts.empty() &&
                            !run.placements.front().cutout.has_value();
    t.placements = std::move(run.placements);
    t.generated_offcuts = std::move(run.offcuts);
    t.bsp_tree = std::move(run.tree);
    return t;
}

std::optional<packer::PackedSheet> pack_sheet_greedy(const model::SheetFrame& frame,
                                                     const std::vector<PanelSpec>& pieces) {
    if (!packer::frame_takes_pieces(frame, pieces)) return std::nullopt;
    return packer::best_of_runs(
        kStrategies, [&] { return expand_pack_items(pieces, frame.grained); },
        [&](const auto& strategy, std::vector<PackItem>& items) {
            // A strategy pairs an item order with a split mode: {4, 1} sorts by height, then
            // width, and keeps the larger leftover whole.
            const auto& [sort_strategy, split_mode] = strategy;
            if (items.size() >= 2) sort_pack_items(items, sort_strategy);
            return place_pieces_on_sheet(items, frame, split_mode);
        },
        [&](SheetRun run) { return sheet_template(std::move(run), frame); });
}

}  // namespace korva::guillotine
