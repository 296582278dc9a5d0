#pragma once

// The one road from per-area choices to a scored candidate plan (materialise, pack, assemble).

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

}  // namespace korva::solver
