/*
 * Covers the whole demand with filled sheets by packing one sheet, repeating that layout as often
 * as the open counts allow, and deducting the copies until none are left. This is done once per
 * entry of `kRuns`, and the plan with the better score is returned.
 */
#include "packer/free_cut/multi_sheet_packer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "model/sheet_rules.hpp"
#include "packer/guillotine/repeated_plan.hpp"

namespace korva::free_cut {

namespace {

bool demand_open(const std::vector<FreeCutItem>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const FreeCutItem& i) { return i.count > 0; });
}

}  // namespace

Mm walk_stock_counts(std::vector<FreeCutItem>& items,
                     const std::map<std::size_t, Count>& placed_counts) {
    return guillotine::repeat_and_deduct(items, placed_counts);
}

EngineResult<std::vector<CuttingTemplate>> pack_maxrects_free_cut(
    const StockSheet& sheet, const std::vector<PanelSpec>& pieces) {
    const auto usable = guillotine::plan_usable_size(sheet, pieces);
    if (!usable) return engine_failure(usable.error());
    const model::SheetFrame frame = model::stock_frame(sheet);
    const GrainDirection grain = resolved_sheet_grain(sheet);

    std::optional<std::vector<CuttingTemplate>> best;
    guillotine::PlanScore best_score;
    for (const auto& [sort_strategy, heuristic] : kRuns) {
        // Items are expanded afresh for each run, because walk_stock_counts uses up their counts.
        std::vector<FreeCutItem> items = expand_items(pieces, grain);
        if (items.empty()) return std::vector<CuttingTemplate>{};
        if (items.size() >= 2) sort_items(items, sort_strategy);
        std::vector<CuttingTemplate> plan;
        while (demand_open(items)) {
            auto run = place_pieces_maxrects(items, frame, grain, heuristic);
            // A run that places nothing on a fresh sheet would leave the demand unchanged and the
            // loop endless, so the whole call fails.
            if (!run) {
                return engine_failure(EngineError::no_feasible_packing(
                    std::string(model::kReasonMaxRectsPlaceFailed)));
            }
            // The deduction must come first, since the next line moves the run and its
            // `placed_counts` away.
            const Count repeat = walk_stock_counts(items, run->placed_counts);
            CuttingTemplate layout = free_cut_template(std::move(*run), frame);
            layout.template_id = fmt::format("T-F-{}", plan.size() + 1);
            layout.repeat_count = repeat;
            plan.push_back(std::move(layout));
        }
        const guillotine::PlanScore score = guillotine::score_plan(plan);
        if (!best || score.better_than(best_score)) {
            best = std::move(plan);
            best_score = score;
        }
    }
    return std::move(*best);
}

}  // namespace korva::free_cut
