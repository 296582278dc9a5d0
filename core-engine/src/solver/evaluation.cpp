/*
 * Turns one option per area into a scored plan in three steps: the options become panels, the
 * panels are packed onto stock and offcuts, and the packed templates are assembled into a
 * candidate. Each step takes what the one before it made, and a failure in either of the first two
 * ends the call with that step's error.
 */
#include "solver/evaluation.hpp"

#include "packer/packer.hpp"
#include "panelizer/materialize.hpp"
#include "solver/plan_assembly.hpp"
#include "solver/run_stock.hpp"

namespace korva::solver {

EngineResult<SolverCandidate> evaluate_candidate(const CandidateInput& in,
                                                 std::vector<panelizer::AreaOption> options) {
    // The packer and the offcut count given to the assembly both use this normalised list, so they
    // agree on the offcuts even where it differs from the configured one.
    std::vector<OffcutSheet> offcut_stock =
        normalise_offcuts(in.config.available_offcuts, in.main_sheet);

    auto materialised =
        panelizer::build_subdivision_tree(in.materialisation_sheets, in.areas, options);
    if (!materialised) return engine_failure(std::move(materialised.error()));
    // These are references into `materialised`, not copies. The packer has to read the panels
    // before the assembly below moves them out.
    auto& [panels, assembly_maps] = *materialised;

    auto templates = packer::pack_portfolio({
        .cutting_mode = in.config.cutting_mode,
        .stock_usage_order = in.config.stock_usage_order,
        .main_sheet = in.main_sheet,
        .stock = in.packing_stock,
        .offcuts = offcut_stock,
        .pieces = panels,
        .weights = {.cut_weight = in.weights.cut_count,
                    .uncut_weight = in.weights.uncut_sheet_bonus,
                    .template_weight = in.weights.unique_template_count},
        .allow_column_generation = in.column_generation,
        .stop = in.stop,
    });
    if (!templates) return engine_failure(std::move(templates.error()));

    return assemble_plan(PlanAssemblyInput{
        .main_sheet = in.main_sheet,
        .stock = in.packing_stock,
        .offcut_count = offcut_stock.size(),
        .stock_usage_order = in.config.stock_usage_order,
        .areas = in.areas,
        .area_options = std::move(options),
        .panels = std::move(panels),
        .assembly_maps = std::move(assembly_maps),
        .templates = std::move(*templates),
        // The packer entry reports no panel values: every panel counts 0.
        .panel_values = {},
        .reference_area = in.reference_area,
        .weights = in.weights,
    });
}

}  // namespace korva::solver
