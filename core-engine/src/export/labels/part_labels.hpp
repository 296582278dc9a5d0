#pragma once

// Part labels: every cut piece is tied to the mounting position it is cut for (area, area copy,
// position) through a serial code, and every position gets a mount code.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/labels.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"

namespace korva::labels {

// Labels (template repeats × pieces) and mounting slots (area copies × placements) one plan
// may ask for; a result from outside that asks for more is refused before anything is built.
inline constexpr std::uint64_t kMaxPartLabels = 1'000'000;

// Numbers the areas and their positions, hands the serial codes out to the pieces of the
// templates panel by panel, and replaces `part_labels`; also rewrites each map's `quantity`, each
// placement's `mount_code` and each piece's `assigned_codes`. `main_sheet` gives the grain and
// the size of templates that carry none. Fails, leaving the result as it was, when the plan asks
// for more than `kMaxPartLabels` labels or slots.
Result<void> build_part_labels(OptimizationResult& result,
                                                   const StockSheet& main_sheet,
                                                   std::span<const TargetArea> areas);

// The labels an export prints: the result's own when it has any, else those built on a copy
// with no target areas.
Result<std::vector<PartLabel>> export_part_labels(
    const OptimizationResult& result, const StockSheet& main_sheet);

}  // namespace korva::labels
