#pragma once

// The randomized improvement search: simulated annealing over a plan's per-area choices, with
// move kinds picked by roulette over adaptive weights. The driver runs many in parallel, each
// with its own seed; a search owns all its state.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/area.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/subdivision.hpp"
#include "solver/candidate.hpp"
#include "solver/evaluation.hpp"
#include "solver/random.hpp"
#include "solver/run_clock.hpp"

namespace korva::solver {

// The process-wide cancel flag: non-zero asks a run to finish early with what it has.
using CancelFlag = std::atomic<std::uint8_t>;

inline bool is_cancelled(const CancelFlag* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0;
}

// The move kinds, in roulette order.
enum class SearchMove : std::uint8_t {
    ShiftJoint,
    SplitEvenly,
    MergeOrHalve,
    CopySibling,
    SwapAlternative,
};
inline constexpr std::size_t kSearchMoveCount = 5;

struct SearchInput {
    // The evaluation of every mutation; its column-generation switch is ignored (always off).
    const CandidateInput& evaluation;
    // The driver's pre-check stock: the gate, the cut lengths and in-tree fit checks use it.
    const std::vector<StockSheet>& move_sheets;
    // Per area, in area order, the options the driver offers it.
    const std::vector<std::vector<panelizer::AreaOption>>& option_lists;
    // Sorted lengths from the run's stock and areas.
    const std::vector<Mm>& base_lengths;
    std::uint64_t seed = 0;
    std::uint64_t iteration_cap = 0;
    const CancelFlag* cancel = nullptr;
    // What `start` and `end` are read against.
    const RunClock* clock = &RunClock::steady();
    // When the searching phase began; every search of a run shares it.
    std::chrono::steady_clock::time_point start;
    // The searching phase's end within the whole run's deadline; none when only the search's
    // own limit applies.
    std::optional<std::chrono::steady_clock::time_point> end = std::nullopt;
    // The whole run's deadline: no iteration starts, not even the first, that is expected to end
    // past it, judged by `longest_us`, the longest evaluation of the run so far in microseconds,
    // which every search of the run shares and raises.
    std::optional<std::chrono::steady_clock::time_point> budget_end = std::nullopt;
    std::atomic<std::int64_t>* longest_us = nullptr;
};

// The best candidate the search met; at worst the start candidate. Never fails.
SolverCandidate improve_candidate(const SearchInput& input, SolverCandidate start);

// What a move on one tree of `area` works with: the sheet its pieces must fit, the trees a swap
// picks from, the lengths a shifted joint prefers, and the search's random numbers.
struct MoveContext {
    const TargetArea& area;
    const StockSheet& sheet;
    const std::vector<panelizer::SubdivisionNode>& alternatives;
    const std::vector<Mm>& candidate_lengths;
    Xoshiro256pp& rng;
};

// Edits `tree` (an option's whole tree or one placed tree) in place; whether it changed.
bool apply_search_move(SearchMove move, panelizer::SubdivisionNode& tree,
                       const MoveContext& context);

}  // namespace korva::solver
