#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/layout.hpp"
#include "model/units.hpp"

namespace korva::packer {

// What a single-sheet packer (greedy guillotine, free-cut) makes of one sheet or offcut.
struct PackedSheet {
    // The layout of one sheet: `template_id` empty (the caller names it), `repeat_count` 1.
    CuttingTemplate cutting_template;
    // Panel id -> copies on the sheet; only ids that were placed.
    std::map<std::string, Mm, std::less<>> panel_counts;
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
std::map<std::string, Mm, std::less<>> panel_counts_of(
    const std::map<std::size_t, Mm>& placed_counts, const std::vector<Item>& items) {
    std::map<std::string, Mm, std::less<>> counts;
    for (const auto& [position, count] : placed_counts) {
        Mm& entry = counts[items[position].id];
        entry = sat_add(entry, count);
    }
    return counts;
}

}  // namespace korva::packer
