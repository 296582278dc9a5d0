/*
 * Gathers the options of one area from each sheet type and interleaves them by rank, so the best
 * option of each sheet precedes any second-best. A sheet that fails is passed over as long as
 * another gives options. A matching lower bound on the piece count is computed separately, without
 * building options.
 */
#include "panelizer/cover_area.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "panelizer/panelize_area.hpp"

namespace korva::panelizer {

EngineResult<std::vector<AreaOption>> cover_area_with_sheets(
    std::span<const StockSheet> sheets, const TargetArea& area, CuttingMode cutting_mode,
    std::optional<bool> allow_notched_panels, CourseAlignmentMode course_alignment) {
    // A single sheet skips the merge, so its list is neither deduplicated nor limited here.
    if (sheets.size() == 1) {
        return panelize_area(sheets.front(), area, cutting_mode, allow_notched_panels,
                             course_alignment);
    }
    std::vector<std::vector<AreaOption>> lists;
    std::optional<EngineError> first_error;
    std::size_t longest = 0;
    for (const StockSheet& sheet : sheets) {
        auto options =
            panelize_area(sheet, area, cutting_mode, allow_notched_panels, course_alignment);
        if (!options) {
            if (!first_error) first_error = std::move(options.error());
            continue;
        }
        if (options->empty()) continue;
        longest = std::max(longest, options->size());
        lists.push_back(std::move(*options));
    }
    if (lists.empty()) {
        if (first_error) return engine_failure(std::move(*first_error));
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format(fmt::runtime(kReasonNoSheetCoversArea), area.id)));
    }
    std::vector<AreaOption> merged;
    // The limit is tested between ranks only, so a rank is always finished. Three sheets with no
    // duplicates stand at 27 after nine ranks, still run a tenth and end at 30.
    for (std::size_t rank = 0; rank < longest && merged.size() <= kCoverMergeLimit; ++rank) {
        for (const auto& list : lists) {
            if (rank >= list.size()) continue;
            append_unique_option(merged, list[rank]);
        }
    }
    return merged;
}

std::uint64_t fewest_cover_pieces(std::span<const StockSheet> sheets, const TargetArea& area,
                                  CuttingMode cutting_mode, std::optional<bool> allow_notched_panels,
                                  CourseAlignmentMode course_alignment) {
    std::uint64_t fewest = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::uint64_t own =
            fewest_option_pieces(sheets[i], area, cutting_mode, allow_notched_panels, course_alignment);
        // One unknown sheet makes the whole bound unknown, since its options might use fewer
        // pieces than the others' minimum.
        if (own == 0) return 0;
        fewest = i == 0 ? own : std::min(fewest, own);
    }
    return fewest;
}

}  // namespace korva::panelizer
