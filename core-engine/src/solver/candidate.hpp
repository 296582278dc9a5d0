#pragma once

// A candidate plan of the optimiser.

#include <cstdint>
#include <vector>

#include "model/config.hpp"
#include "model/result.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "solver/search_lists.hpp"

namespace korva::solver {

// One evaluated whole plan; a lower score is better. Owned by value, never shared.
struct SolverCandidate {
    // `part_labels` stays empty: the engine entry adds the labels.
    OptimizationResult plan;
    // The chosen option of each area, in area order.
    std::vector<panelizer::AreaOption> area_options;
    // At most 4 panel sizes of the plan, most valuable first; the search cuts lengths from them.
    std::vector<SheetSize> priority_panel_sizes;
    // The sizes of at most the first 4 generated offcuts.
    std::vector<SheetSize> offcut_sizes;
    double score = 0.0;

    friend bool operator==(const SolverCandidate&, const SolverCandidate&) = default;
};

// A deep copy (candidates are plain values; the name says where a copy is meant).
inline SolverCandidate clone_candidate(const SolverCandidate& candidate) { return candidate; }

}  // namespace korva::solver
