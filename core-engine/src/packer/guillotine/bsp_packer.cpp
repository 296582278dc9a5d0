#include "packer/guillotine/bsp_packer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "model/sheet_rules.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/guillotine/repeated_plan.hpp"

namespace korva::guillotine {

namespace {

bool demand_open(const std::vector<PackItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const PackItem& i) { return i.count > 0; });
}

}  // namespace

Count walk_stock_counts(std::vector<PackItem>& items,
                        const std::map<std::size_t, Count>& placed_counts) {
    return repeat_and_deduct(items, placed_counts);
}

EngineResult<std::vector<CuttingTemplate>> guillotine_bsp_pack(
    const StockSheet& sheet, const std::vector<PanelSpec>& pieces) {
    const auto usable = plan_usable_size(sheet, pieces);
    if (!usable) return engine_failure(usable.error());
    const model::SheetFrame frame = model::stock_frame(sheet);

    std::optional<std::vector<CuttingTemplate>> best;
    PlanScore best_score;
    for (const auto& [sort_strategy, split_mode] : kStrategies) {
        std::vector<PackItem> items = expand_pack_items(pieces, frame.grained);
        if (items.empty()) return std::vector<CuttingTemplate>{};
        if (items.size() >= 2) sort_pack_items(items, sort_strategy);
        std::vector<CuttingTemplate> plan;
        while (demand_open(items)) {
            auto run = place_pieces_on_sheet(items, frame, split_mode);
            if (!run) {
                return engine_failure(
                    EngineError::no_feasible_packing(std::string(model::kReasonBspPlaceFailed)));
            }
            const Count repeat = walk_stock_counts(items, run->placed_counts);
            CuttingTemplate layout = sheet_template(std::move(*run), frame);
            layout.template_id = fmt::format("T-G-{}", plan.size() + 1);
            layout.repeat_count = repeat;
            plan.push_back(std::move(layout));
        }
        const PlanScore score = score_plan(plan);
        if (!best || score.better_than(best_score)) {
            best = std::move(plan);
            best_score = score;
        }
    }
    return std::move(*best);
}

}  // namespace korva::guillotine
