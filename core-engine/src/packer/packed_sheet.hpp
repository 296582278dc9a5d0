#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::packer {

// Whether a single-sheet packer has anything to do: the trim leaves a usable area and some piece
// is wanted at least once.
bool frame_takes_pieces(const model::SheetFrame& frame, const std::vector<PanelSpec>& pieces);

// What every single-sheet layout takes from its frame and its run's areas: `repeat_count` 1,
// waste over the full sheet, the sheet's size, id, cost and trim. `template_id` empty; the cuts,
// placements and offcuts are the packer's to fill.
CuttingTemplate frame_template(const model::SheetFrame& frame, Mm2 used_area,
                               Mm2 usable_offcut_area);

// What a single-sheet packer (greedy guillotine, free-cut) makes of one sheet or offcut.
struct PackedSheet {
    // The layout of one sheet: `template_id` empty (the caller names it), `repeat_count` 1.
    CuttingTemplate cutting_template;
    // Panel id -> copies on the sheet; only ids that were placed.
    std::map<std::string, Count, std::less<>> panel_counts;
    // Net area of the placed pieces.
    Mm2 used_area = 0;

    friend bool operator==(const PackedSheet&, const PackedSheet&) = default;
};

// Between two runs of a single-sheet packer, the later one wins only when it covers more area,
// then holds more pieces, then leaves more usable offcut: the earlier run keeps a tie.
template <class Run>
bool improves_on(const Run& run, const std::optional<Run>& best) {
    return !best || std::tuple{run.used_area, run.placements.size(), run.usable_offcut_area} >
                        std::tuple{best->used_area, best->placements.size(), best->usable_offcut_area};
}

// Copies per panel id, from a run's copies per item position.
template <class Item>
std::map<std::string, Count, std::less<>> panel_counts_of(
    const std::map<std::size_t, Count>& placed_counts, const std::vector<Item>& items) {
    std::map<std::string, Count, std::less<>> counts;
    for (const auto& [position, count] : placed_counts) {
        Count& entry = counts[items[position].id];
        entry = sat_add(entry, count);
    }
    return counts;
}

// The best of a single-sheet packer's runs made into its sheet: one run per strategy, in order,
// each on a fresh item list from `make_items()` that `place(strategy, items)` sorts and places
// (an optional run); the winner by `improves_on` keeps the items its counts refer to, and
// `finish(run)` turns it into the sheet's layout. None when no run placed anything.
template <class Strategies, class MakeItems, class Place, class Finish>
std::optional<PackedSheet> best_of_runs(const Strategies& strategies, MakeItems&& make_items,
                                        Place&& place, Finish&& finish) {
    using Items = decltype(make_items());
    using RunOption = decltype(place(*std::begin(strategies), std::declval<Items&>()));
    RunOption best;
    Items best_items;
    for (const auto& strategy : strategies) {
        Items items = make_items();
        auto run = place(strategy, items);
        if (!run || !improves_on(*run, best)) continue;
        best = std::move(run);
        best_items = std::move(items);
    }
    if (!best) return std::nullopt;
    PackedSheet packed;
    packed.panel_counts = panel_counts_of(best->placed_counts, best_items);
    packed.used_area = best->used_area;
    packed.cutting_template = finish(std::move(*best));
    return packed;
}

}  // namespace korva::packer
