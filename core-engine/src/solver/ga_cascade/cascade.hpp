#pragma once

// The genetic cascade: chromosomes fix the order in which areas are laid out, each area's
// option and the piece order inside an area; a child is laid out by the sequential offcut
// cascade, so that the waste one area leaves feeds the pieces of the next.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "solver/candidate.hpp"
#include "solver/ga_cascade/gene_lists.hpp"
#include "solver/random.hpp"
#include "solver/run_clock.hpp"
#include "solver/search.hpp"

namespace korva::ga_cascade {

inline constexpr std::uint64_t kCascadeSeedMask = 0xCA5CADE000000001ULL;
inline constexpr std::size_t kPopulationTarget = 24;
inline constexpr std::size_t kEliteCount = 4;
inline constexpr std::size_t kMaxRandomSeedAttempts = 64;
inline constexpr std::size_t kMaxOffspringAttempts = 80;
inline constexpr std::size_t kMaxCascadeResults = 6;

struct GaChromosome {
    // A permutation of the area indices: the order the areas are laid out in.
    std::vector<std::size_t> area_order;
    // Per area, in index order, its eligible option number (past the end: the last one).
    GeneList option_genes;
    bool longest_side_first = false;

    friend bool operator==(const GaChromosome&, const GaChromosome&) = default;
};

struct GaMember {
    GaChromosome chromosome;
    solver::SolverCandidate candidate;
    double score = 0.0;
};

// The driver's working sets, read only.
struct CascadeInput {
    StockUsageOrder stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
    const StockSheet& primary_sheet;
    const std::vector<StockSheet>& combined_stock;
    const std::vector<StockSheet>& active_sheets;
    const std::vector<OffcutSheet>& normalised_offcuts;
    const std::vector<TargetArea>& areas;
    Mm2 reference_area = 0;
    const ScoreWeights& weights;
};

// How long and from which seed the cascade runs. `cancel` may be null (never cancelled); `end`,
// when given, is the cascading phase's end within the run's deadline, read against `clock`.
struct CascadeLimits {
    std::uint64_t budget_ms = 0;
    std::uint64_t effective_seed = 0;
    const solver::CancelFlag* cancel = nullptr;
    std::optional<std::chrono::steady_clock::time_point> end = std::nullopt;
    const solver::RunClock& clock = solver::RunClock::steady();
    // The whole run's deadline: an evaluation still running then is dropped between areas.
    std::optional<std::chrono::steady_clock::time_point> budget_end = std::nullopt;
};

// Up to 6 plans, best first; empty when nothing could be done. Never fails.
std::vector<solver::SolverCandidate> run_ga_cascade(const CascadeInput& input,
                                                    const OptionLists& candidate_plan_lists,
                                                    const CascadeLimits& limits);

// Three draws with replacement; a later draw takes over only with a strictly lower score.
const GaMember& select_by_tournament(const std::vector<GaMember>& members,
                                     solver::Xoshiro256pp& rng);

}  // namespace korva::ga_cascade
