/*
 * Names panels and files plain rectangles in a shared catalogue. register_leaf_panel reduces a
 * leaf to a key, finds or creates the entry, raises its quantity and records where the leaf lies.
 * make_panel_id keeps IDs distinct within the set it is given, so related panels must share one
 * set.
 */
#include "panelizer/panel_catalogue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace korva::panelizer {

namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
// The hash of a many-notched panel keeps its low 24 bits: six hex digits.
constexpr std::uint32_t kIdHashMask = 0xFFFFFFu;

// Shifting takes the low byte first whatever the machine's byte order, and the multiplication
// relies on wrapping at 32 bits.
std::uint32_t fnv1a_add(std::uint32_t hash, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= kFnvPrime;
    }
    return hash;
}

bool takes_corner(const CutoutRect& c, Mm width, Mm height) {
    const auto [x, y, w, h] = c;
    const bool vertical_side = x == 0 || static_cast<std::uint64_t>(x) + w == width;
    const bool horizontal_side = y == 0 || static_cast<std::uint64_t>(y) + h == height;
    return vertical_side && horizontal_side;
}

std::string base_panel_id(Mm width, Mm height, std::span<const CutoutRect> cutouts) {
    if (cutouts.empty()) return fmt::format("P-{}x{}", width, height);
    if (cutouts.size() == 1) {
        const auto [x, y, w, h] = cutouts.front();
        // On a 600 by 400 panel, a 100 by 80 cutout at 500, 0 touches two adjoining sides (500 +
        // 100 = 600) and gets L; at 200, 0 it gets U.
        const char kind = takes_corner(cutouts.front(), width, height) ? 'L' : 'U';
        return fmt::format("{}-{}x{}-{}_{}_{}x{}", kind, width, height, x, y, w, h);
    }
    std::uint32_t hash = kFnvOffsetBasis;
    for (const CutoutRect& c : cutouts) {
        for (Mm value : c) hash = fnv1a_add(hash, value);
    }
    return fmt::format("K{}-{}x{}-{:06X}", cutouts.size(), width, height, hash & kIdHashMask);
}

}  // namespace

std::string make_panel_id(Mm width, Mm height, std::span<const CutoutRect> cutouts,
                          std::set<std::string>& ids) {
    std::string id = base_panel_id(width, height, cutouts);
    // Different cutouts can share a base ID, as the hash keeps 24 bits. The second panel gets -2,
    // the next -3.
    if (ids.contains(id)) {
        // At most ids.size() suffixes are taken, so the search ends.
        for (std::uint64_t n = 2;; ++n) {
            std::string candidate = fmt::format("{}-{}", id, n);
            if (!ids.contains(candidate)) {
                id = std::move(candidate);
                break;
            }
        }
    }
    ids.insert(id);
    return id;
}

void register_leaf_panel(const LeafFiling& filing, const Rect& leaf) {
    const Mm w = leaf.width;
    const Mm h = leaf.height;
    PanelKey key;
    bool rotated = false;
    // Without grain the longer side goes first, so 300 by 800 and 800 by 300 share the key 800 by
    // 300, and the former counts as rotated.
    if (filing.grain == model::ResolvedGrain::NONE) {
        key = PanelKey{std::max(w, h), std::min(w, h), {}};
        rotated = w < h;
    } else if (filing.lay_axis == filing.grain || filing.lay_axis == model::ResolvedGrain::NONE) {
        key = PanelKey{w, h, {}};
    } else {
        key = PanelKey{h, w, {}};
        rotated = true;
    }
    PanelCatalogue& catalogue = filing.catalogue;
    auto it = catalogue.panels.find(key);
    if (it == catalogue.panels.end()) {
        // An ID is claimed once per new key. The quantity starts at 0 because new and existing
        // entries alike are raised below.
        PanelEntry entry{make_panel_id(key.width, key.height, {}, catalogue.ids), {}, 0};
        it = catalogue.panels.emplace(key, std::move(entry)).first;
    }
    it->second.quantity = sat_add(it->second.quantity, filing.quantity);

    AssemblyPlacement placement;
    placement.panel_id = it->second.id;
    placement.x = leaf.x;
    placement.y = leaf.y;
    // The placement keeps the sides as laid, even where the key swaps them.
    placement.width = w;
    placement.height = h;
    placement.rotated = rotated;
    filing.placements.push_back(std::move(placement));
}

}  // namespace korva::panelizer
