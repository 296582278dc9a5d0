#pragma once

// The one road from per-area choices to a scored candidate plan (materialise, pack, assemble),
// and the run-wide services of the driver: scaled weights, offcuts turned to the main sheet's
// grain and the merged offcut pool.

#include <cstddef>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "packer/stop_request.hpp"
#include "panelizer/area_option.hpp"
#include "solver/candidate.hpp"

namespace korva::solver {

// The merged offcut pool holds at most this many sheet records, the largest.
inline constexpr std::size_t kMaxOffcutPoolSheets = 6;

struct CandidateInput {
    // Read: cutting_mode, stock_usage_order, available_offcuts.
    const OptimizationConfig& config;
    // The effective main sheet.
    const StockSheet& main_sheet;
    // The sheets the materialisation checks pieces against (the driver's combined stock).
    const std::vector<StockSheet>& materialisation_sheets;
    // The active sheets handed to the packer and scored against.
    const std::vector<StockSheet>& packing_stock;
    const std::vector<TargetArea>& areas;
    Mm2 reference_area = 0;
    const ScoreWeights& weights;
    // The costly packing path; the search never asks for it.
    bool column_generation = false;
    // What ends a column-generation run early (the run's deadline or cancel); empty: never.
    packer::StopRequest stop{};
};

// Materialises `options` (one per area, in area order), packs the panels and assembles the plan.
// Materialisation and packing errors are returned unchanged. Shares nothing writable: safe to
// call from many threads at once.
EngineResult<SolverCandidate> evaluate_candidate(const CandidateInput& input,
                                                 std::vector<panelizer::AreaOption> options);

// The weights with `unique_panel_count` and `unique_template_count` scaled by the areas' total
// quantity: 0.25 for a single area of one copy, else 1 + 0.05 × min(q − 1, 19).
ScoreWeights scale_weights_by_quantity(const ScoreWeights& weights,
                                       const std::vector<TargetArea>& areas);

// Each offcut turned to the main sheet's grain (width and height swapped where the grains cross).
std::vector<OffcutSheet> normalise_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           const StockSheet& main_sheet);

// One "voff-{w}x{h}" stock sheet per distinct (width, height, direction) of the usable offcuts,
// capped at their summed quantity, the largest kMaxOffcutPoolSheets by area.
std::vector<StockSheet> merge_offcut_pool(const std::vector<OffcutSheet>& offcuts,
                                          const StockSheet& main_sheet);

}  // namespace korva::solver
