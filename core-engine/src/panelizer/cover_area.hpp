#pragma once

// The candidate options of one area over every sheet type of a run: each sheet type's own list,
// merged rank by rank so that no sheet type crowds out the others.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"

namespace korva::panelizer {

// The merge stops after the first rank that leaves more than this many options.
inline constexpr std::size_t kCoverMergeLimit = 27;

// NoFeasiblePacking. {}: area id.
inline constexpr std::string_view kReasonNoSheetCoversArea = "no sheet size could cover area '{}'";

// One sheet type: its own list, unchanged. Several (or none): each sheet's best option first,
// then each sheet's second, and so on, each option once; the first sheet error only when no
// sheet gave an option.
EngineResult<std::vector<AreaOption>> cover_area_with_sheets(
    std::span<const StockSheet> sheets, const TargetArea& area, CuttingMode cutting_mode,
    std::optional<bool> allow_notched_panels, CourseAlignmentMode course_alignment);

// A lower bound of the pieces of every option cover_area_with_sheets gives, without building
// them (see fewest_option_pieces); 0 when any sheet type cannot tell.
std::uint64_t fewest_cover_pieces(std::span<const StockSheet> sheets, const TargetArea& area,
                                  CuttingMode cutting_mode, std::optional<bool> allow_notched_panels,
                                  CourseAlignmentMode course_alignment);

}  // namespace korva::panelizer
