#include "packer/guillotine/bsp_packer.hpp"

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <mutex>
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

// From this many piece kinds the strategies are packed at once: below it a plan takes less
// than starting the tasks.
constexpr std::size_t kParallelItems = 64;

// The plan of one strategy, or why it could not be made.
std::optional<std::vector<CuttingTemplate>> pack_by_strategy(std::vector<PackItem> items,
                                                             const model::SheetFrame& frame,
                                                             SortStrategy sort_strategy, SplitMode split_mode) {
    if (items.size() >= 2) sort_pack_items(items, sort_strategy);
    std::vector<CuttingTemplate> plan;
    while (demand_open(items)) {
        auto run = place_pieces_on_sheet(items, frame, split_mode);
        if (!run) return std::nullopt;
        const Count repeat = walk_stock_counts(items, run->placed_counts);
        CuttingTemplate layout = sheet_template(std::move(*run), frame);
        layout.template_id = fmt::format("T-G-{}", plan.size() + 1);
        layout.repeat_count = repeat;
        plan.push_back(std::move(layout));
    }
    return plan;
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

    const std::vector<PackItem> items = expand_pack_items(pieces, frame.grained);
    if (items.empty()) return std::vector<CuttingTemplate>{};

    // The best plan so far and its strategy: a plan is kept when it scores better, or as well
    // from an earlier strategy, so the choice is the one of trying them in order however the
    // strategies finish. At most one plan is held besides those being made.
    std::mutex mutex;
    std::optional<std::vector<CuttingTemplate>> best;
    PlanScore best_score;
    std::size_t best_strategy = 0;
    bool failed = false;
    const auto pack = [&](std::size_t k) {
        const auto& [sort_strategy, split_mode] = kStrategies[k];
        std::optional<std::vector<CuttingTemplate>> plan = pack_by_strategy(items, frame, sort_strategy, split_mode);
        const PlanScore score = plan ? score_plan(*plan) : PlanScore{};
        std::lock_guard lock(mutex);
        if (!plan) {
            failed = true;
            return;
        }
        if (!best || score.better_than(best_score) || (!best_score.better_than(score) && k < best_strategy)) {
            std::swap(best, plan);
            best_score = score;
            best_strategy = k;
        }
    };
    if (items.size() >= kParallelItems) {
        tbb::parallel_for(std::size_t{0}, kStrategies.size(), pack);
    } else {
        for (std::size_t k = 0; k < kStrategies.size() && !failed; ++k) pack(k);
    }
    if (failed) return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonBspPlaceFailed)));
    return std::move(*best);
}
}  // namespace korva::guillotine
