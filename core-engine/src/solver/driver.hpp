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
// requests (`bench/large` at one to eight search threads: 200 areas, one to three areas of 17,000
// pieces, 1,000 walls or floors, 10,000 small areas): the process and its pools about 30 MB, an
// area about 14 KB, a piece about 4 KB wherever it comes from (an area's options, their
// evaluation and the plan of one copy, or the placed pieces of further copies). The peaks grow
// with the search threads (each holds its own candidates); the estimate does not, so a request
// is refused by its size alike on every machine, and it stays within twice the peak at one to
// eight threads. A request whose estimate passes the budget is refused before any option is
// built, copies of an area before they are packed, each saying how large a run may be.
inline constexpr std::uint64_t kRunMemoryBudgetBytes = 1ull << 30;
inline constexpr std::uint64_t kRunBaseBytes = 30ull << 20;
inline constexpr std::uint64_t kAreaBytes = 14ull * 1024;
inline constexpr std::uint64_t kPieceBytes = 4ull * 1024;

// The most pieces one run of a single area can hold within the memory budget.
inline constexpr std::uint64_t kMaxPiecesPerRun = (kRunMemoryBudgetBytes - kRunBaseBytes - kAreaBytes) / kPieceBytes;

// The refusal of a run that would need about `bytes` of memory: `need` says what needs it, and
// the advice how many pieces a run may hold; `split_area` when one area alone is too large.
EngineError run_too_large(std::uint64_t bytes, std::string_view need, bool split_area);

}  // namespace korva::solver
