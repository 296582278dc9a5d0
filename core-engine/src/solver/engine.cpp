#include "solver/engine.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "export/labels/part_labels.hpp"
#include "model/sheet_rules.hpp"
#include "model/validation.hpp"

namespace korva::solver {

EngineResult<OptimizationResult> optimize_with_progress(const StockSheet& sheet,
                                                        std::span<const TargetArea> areas,
                                                        const OptimizationConfig& config,
                                                        const CancelFlag* cancel,
                                                        const ProgressSink& progress) {
    if (auto valid = model::validate_request(sheet, areas, config); !valid) {
        return engine_failure(std::move(valid.error()));
    }
    // Every area copy takes at least one part label, so a request with more copies than labels
    // can only end in the label limit: refused now instead of after a run without end.
    std::uint64_t copies = 0;
    for (const TargetArea& a : areas) copies = sat_add64(copies, a.quantity);
    if (copies > labels::kMaxPartLabels) {
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format("the request asks for {} area copies, more than the limit of {} part labels",
                        copies, labels::kMaxPartLabels)));
    }
    const OptimizationConfig run_config = config;
    auto result = run_solver(run_config, sheet, areas, cancel, progress);
    if (!result) return result;
    const StockSheet effective = model::effective_stock_sheet(sheet, config.apply_edge_trim);
    // Labels follow the request's own areas, not the driver's adjusted copies.
    // A plan too large to label is refused rather than returned without labels.
    if (auto labelled = labels::build_part_labels(*result, effective, areas); !labelled) {
        return engine_failure(EngineError::no_feasible_packing(std::move(labelled.error())));
    }
    return result;
}

}  // namespace korva::solver
