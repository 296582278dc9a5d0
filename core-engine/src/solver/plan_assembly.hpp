#pragma once

// The plan assembly that finishes one packing: templates merged, ordered and named, totals,
// sheet usage, generated offcuts and the score.

#include <cstddef>
#include <vector>

#include "model/area.hpp"
#include "model/assembly.hpp"
#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "solver/candidate.hpp"

namespace korva::solver {

// The score's terms in the order they are added, so that plans compare the same everywhere.
struct ScoreTerms {
    double waste = 0.0;
    double cuts = 0.0;
    double uncut_sheets = 0.0;
    double installed_pieces = 0.0;
    double distinct_panels = 0.0;
    double distinct_layouts = 0.0;
    double offcut_value = 0.0;
    double sheets = 0.0;
    double offcut_use = 0.0;
    double narrow_stock = 0.0;
    double notched_panels = 0.0;

    // The terms added one after another in the order above.
    double total() const;
    friend bool operator==(const ScoreTerms&, const ScoreTerms&) = default;
};

struct PlanAssemblyInput {
    // The effective main sheet: fallback id, size, cost, trim and grain.
    const StockSheet& main_sheet;
    // The run's active stock sheets.
    const std::vector<StockSheet>& stock;
    // How many offcut stock records the packer was given.
    std::size_t offcut_count = 0;
    StockUsageOrder stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
    const std::vector<TargetArea>& areas;
    std::vector<panelizer::AreaOption> area_options;
    std::vector<PanelSpec> panels;
    std::vector<AssemblyMap> assembly_maps;
    std::vector<CuttingTemplate> templates;
    // One per panel, in panel order; missing values count as 0.
    std::vector<double> panel_values;
    // Smallest sheet area of the run's combined stock, mm².
    Mm2 reference_area = 0;
    const ScoreWeights& weights;
};

// The finished candidate of one packing. Cannot fail; empty inputs give zero totals.
SolverCandidate assemble_plan(PlanAssemblyInput input);

// What a finished plan is scored against besides its own figures.
struct ScoreContext {
    const StockSheet& main_sheet;
    const std::vector<StockSheet>& stock;
    std::size_t offcut_count = 0;
    StockUsageOrder stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
    Mm2 reference_area = 0;
    const ScoreWeights& weights;
};

// The score terms of an assembled plan; assemble_plan sums them into `score`.
ScoreTerms plan_score_terms(const OptimizationResult& plan, const ScoreContext& context);

}  // namespace korva::solver
