#pragma once

// run_optimization: the back end's door to the engine.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"

namespace korva::commands {

inline constexpr std::string_view kProgressEvent = "optimization-progress";

// The request of one run, owned by the task that runs it.
struct OptimizationRequest {
    StockSheet sheet;
    std::vector<TargetArea> areas;
    OptimizationConfig config;
    // The page that asked for it (empty: not known): the run ends when that page goes.
    std::string page;
    // The run's own cancel flag, set while it runs; the process-wide flag when none is.
    std::atomic<std::uint8_t>* cancel = nullptr;
};

// Every run under way is asked to stop (and the process-wide flag is set): cancel_optimization,
// and the program's end.
void cancel_runs();
// The runs that the page asked for are asked to stop; how many there were.
std::size_t cancel_runs_of_page(std::string_view page);

// The blocking body: the engine entry with the run's cancel flag, progress emitted as
// "optimization-progress" through the application handle.
EngineResult<OptimizationResult> solver_task(const OptimizationRequest& request,
                                             const main::AppHandle& app);

// The engine that a run calls; tests put a scripted one in its place.
using EngineCall = std::function<EngineResult<OptimizationResult>(const OptimizationRequest&,
                                                                  const main::AppHandle&)>;

// "Optimizasyon başarılı: 3 plaka, %12.35 fire, 57 kesim (1 tam plaka)".
std::string success_summary(const OptimizationResult& result);

// The whole command once its arguments are read: describe, clear the process-wide flag, run with
// a cancel flag of its own (a run starting does not undo the cancel of one still ending), log one
// entry with the outcome and the duration, answer.
Result<std::string> run_optimization(const main::AppHandle& app, OptimizationRequest request,
                        const EngineCall& engine = solver_task);

}  // namespace korva::commands
