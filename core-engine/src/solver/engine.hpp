#pragma once

// The engine entry: the one function through which an optimisation request reaches the engine,
// and the run description the diagnostic log records before a run.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "solver/driver.hpp"

namespace korva::solver {

// The engine's version label; the back end's diagnostics show the same text.
inline constexpr std::string_view kEngineVersionLabel = "2.9.0-korva.linux.b01";

// The refusal of a request too large to plan (more area copies or pieces than part labels, or
// more memory than a run may take), judged from the request alone before any option is built.
std::optional<EngineError> refuse_oversized_run(const StockSheet& sheet, std::span<const TargetArea> areas,
                                                const OptimizationConfig& config);

// The peak memory a whole run of the request is estimated to take, in bytes, from the request
// alone; a run estimated above kRunMemoryBudgetBytes is refused.
std::uint64_t run_memory_estimate(const StockSheet& sheet, std::span<const TargetArea> areas,
                                  const OptimizationConfig& config);

// Validates the request, runs the driver and labels the verified plan; progress goes to
// `input.progress`. No event is sent for an invalid request.
EngineResult<OptimizationResult> optimize_with_progress(const RunInput& input);

// The multi-line run description of the diagnostic log, built from the raw request (each area
// is covered once to report its option count or its error, unless the request is refused by its
// size). Never fails.
std::string describe_run(const StockSheet& sheet, std::span<const TargetArea> areas,
                         const OptimizationConfig& config);

}  // namespace korva::solver
