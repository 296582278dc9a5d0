#pragma once

// The solver driver: the whole optimisation of one validated request. Stock and offcut pool,
// each area's options and shortlist, coupling, seeds, parallel searches, the genetic cascade,
// polishing, verification, and the progress of every phase.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "solver/run_clock.hpp"
#include "solver/search.hpp"

namespace korva::solver {

// Where "optimization-progress" goes: the caller's sink. A sink that throws is ignored.
using ProgressSink = std::function<void(const OptimizationProgress&)>;

// The sink of a run that reports to no one.
inline const ProgressSink& no_progress() {
    static const ProgressSink none;
    return none;
}

// What one optimisation run is given, borrowed for the call. `cancel` may be null (the run is
// then never cancelled); the run's deadline is read from `clock` (tests give a stepping one).
struct RunInput {
    const StockSheet& sheet;
    std::span<const TargetArea> areas;
    const OptimizationConfig& config;
    const CancelFlag* cancel = nullptr;
    const ProgressSink& progress = no_progress();
    const RunClock& clock = RunClock::steady();
};

inline constexpr std::string_view kPhasePanelizing = "panelizing";
inline constexpr std::string_view kPhaseCoupling = "coupling";
inline constexpr std::string_view kPhaseSearching = "searching";
inline constexpr std::string_view kPhaseCascading = "cascading";
inline constexpr std::string_view kPhasePolishing = "polishing";
inline constexpr std::string_view kPhaseCompleted = "completed";

// Sends one payload; a failing sink never fails the run. A non-finite waste is sent as unknown.
void emit_optimization_progress(const ProgressSink& sink, OptimizationProgress payload);

// P: the thread count of the process-wide data-parallel pool (its configured limit).
std::uint32_t search_thread_count();

// The driver, on a validated request. `input.config` is the entry's private copy.
EngineResult<OptimizationResult> run_solver(const RunInput& input);

// What a run may take in memory, and what its parts cost, measured at their peaks on large
// requests (`bench/large`: 200 areas, one area of 17,000 pieces, 1,000 walls or floors, 10,000
// small areas): the process and its pools about 30 MB, an area about 10 KB, a piece of one copy
// of an area about 18 KB (its options, their evaluation and the plan), a placed piece of its
// further copies about 4 KB. The peaks grow with the search threads (each holds its own
// candidates); the estimate does not, so a request is refused by its size alike on every machine,
// and it stays within twice the peak at one to four threads. A request whose estimate passes
// the budget is refused naming the area: one copy's before any option is built, the copies'
// before they are packed.
inline constexpr std::uint64_t kRunMemoryBudgetBytes = 1ull << 30;
inline constexpr std::uint64_t kRunBaseBytes = 30ull << 20;
inline constexpr std::uint64_t kAreaBytes = 10ull * 1024;
inline constexpr std::uint64_t kAreaPieceBytes = 18ull * 1024;
inline constexpr std::uint64_t kPlacedPieceBytes = 4ull * 1024;

// The refusal of an area whose run would need about `bytes` of memory.
EngineError area_too_large(const TargetArea& area, std::uint64_t pieces, std::uint64_t bytes);

}  // namespace korva::solver
