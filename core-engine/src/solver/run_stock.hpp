#pragma once

// The run-wide services of the driver: scaled weights, offcuts turned to the main sheet's grain
// and the merged offcut pool.

#include <cstddef>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"

namespace korva::solver {

// The merged offcut pool holds at most this many sheet records, the largest.
inline constexpr std::size_t kMaxOffcutPoolSheets = 6;

// The weights with `unique_panel_count` and `unique_template_count` scaled by the areas' total
// quantity: 0.25 for a single area of one copy, else 1 + 0.05 × min(q − 1, 19).
ScoreWeights scale_weights_by_quantity(const ScoreWeights& weights,
                                       const std::vector<TargetArea>& areas);

// Each offcut turned to the main sheet's grain (width and height swapped where the grains cross).
std::vector<OffcutSheet> normalise_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           const StockSheet& main_sheet);

// One "voff-{w}x{h}" stock sheet per distinct (width, height, direction) of the usable offcuts,
// capped at their summed quantity, the largest kMaxOffcutPoolSheets by area.
std::vector<StockSheet> merge_offcut_pool(const std::vector<OffcutSheet>& offcuts,
                                          const StockSheet& main_sheet);

}  // namespace korva::solver
