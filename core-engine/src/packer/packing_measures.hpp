#pragma once

// Small measures shared by the packer entry and packing under stock caps: remaining plate
// quotas, the better of two sheet layouts, repeat counts, and the score of a template list.
// Plain functions without state; every list they change is the caller's working copy.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/packed_sheet.hpp"
#include "packer/packer.hpp"

namespace korva::packer {

// One entry per stock sheet, by position: plates of that kind still allowed.
using RemainingCaps = std::vector<Count>;

// Panel id -> copies on one sheet, as the single-sheet packers report it.
using PanelCounts = std::map<std::string, Count, std::less<>>;

// The sheet's `max_quantity` when present, otherwise no limit (kMaxMm).
RemainingCaps remaining_caps_of(const std::vector<StockSheet>& stock);

// Uses n plates of the sheet at `position`: a capped sheet's entry drops by n (floored at 0);
// the entry of a sheet without `max_quantity` never changes.
void use_plates(RemainingCaps& caps, const std::vector<StockSheet>& stock, std::size_t position,
                Count n);

// Lower is better, `primary` first.
struct PackingScore {
    std::int64_t primary = 0;
    std::int64_t secondary = 0;

    friend bool operator==(const PackingScore&, const PackingScore&) = default;
};

// The first unless the second covers more area, or the same area with strictly fewer cuts.
std::optional<PackedSheet> better_packed_sheet(std::optional<PackedSheet> a,
                                               std::optional<PackedSheet> b);

// How many identical sheets one layout stands for (at least 1, at most `limit` unless the
// limit is 0), with their pieces taken off the wanted list; emptied pieces leave the list.
Count apply_sheet_repeats(std::vector<PanelSpec>& wanted, const PanelCounts& panel_counts,
                          Count limit);

// Plate consumption (by cost, or by area when some plate has no price) plus half a plate for
// the waste ratio; then templates, cuts, unusable scrap and uncut plates by the weights.
PackingScore score_templates(const std::vector<CuttingTemplate>& templates,
                             const std::vector<StockSheet>& stock, const PackingWeights& weights);

// The best-scoring list; at a full tie the earlier one. None when there is no candidate.
std::optional<std::vector<CuttingTemplate>> select_best_scored(
    std::vector<std::vector<CuttingTemplate>> candidates, const std::vector<StockSheet>& stock,
    const PackingWeights& weights);

// The sheets that may still be used, capped sheets with their remaining cap as `max_quantity`.
std::vector<StockSheet> stock_with_remaining_caps(const std::vector<StockSheet>& stock,
                                                  const RemainingCaps& caps);

// Nearest whole number, ties away from zero, held within the signed 64-bit range; NaN counts as
// the worst value, so a broken measure never wins a comparison.
std::int64_t round_score(double value);

}  // namespace korva::packer
