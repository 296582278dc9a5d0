// The optimiser's candidate plans: plan assembly and score, candidate evaluation, the run's
// weight scaling and offcut pool, and the driver's orderings.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "json/writer.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/orderings.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"
#include "registry.hpp"
#include "solver/candidate.hpp"
#include "solver/evaluation.hpp"
#include "solver/plan_assembly.hpp"
#include "solver/run_stock.hpp"

using namespace korva;

namespace {

// Builds and scores candidate plans from JSON inputs, and exposes the weight scaling, offcut pool
// and orderings used around them. Assembling a plan and evaluating a candidate both end in a
// SolverCandidate, which one helper writes out together with its score terms. That helper works
// the terms out again from the finished plan, so each caller must give it a context with the same
// sheets, offcut count and weights the candidate was built with, or the terms would not explain
// the score. The ordering call takes scores and plans as given and answers with input positions.
std::string sizes_json(const std::vector<solver::SheetSize>& sizes) {
    std::string out = "[";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Sizes of 600 by 400 and 300 by 200 become [[600,400],[300,200]], and an empty list
        // becomes [].
        if (i > 0) out += ',';
        out += fmt::format("[{},{}]", sizes[i].first, sizes[i].second);
    }
    return out + "]";
}

std::string terms_json(const solver::ScoreTerms& t) {
    const auto f = [](double v) { return json::f64_text(v); };
    // Arguments are matched to the placeholders by position, and all eleven have the same type, so
    // a swapped pair would still compile and put values under the wrong names. A new term needs a
    // placeholder and an argument at the same place.
    return fmt::format(
        "{{\"waste\":{},\"cuts\":{},\"uncut_sheets\":{},\"installed_pieces\":{},"
        "\"distinct_panels\":{},\"distinct_layouts\":{},\"offcut_value\":{},\"sheets\":{},"
        "\"offcut_use\":{},\"narrow_stock\":{},\"notched_panels\":{}}}",
        f(t.waste), f(t.cuts), f(t.uncut_sheets), f(t.installed_pieces), f(t.distinct_panels),
        f(t.distinct_layouts), f(t.offcut_value), f(t.sheets), f(t.offcut_use), f(t.narrow_stock),
        f(t.notched_panels));
}

// {"plan":…,"score":…,"terms":{…},"priority_panel_sizes":[[w,h]…],"offcut_sizes":[[w,h]…]}
std::string candidate_json(const solver::SolverCandidate& c, const solver::ScoreContext& context) {
    // The score is the one stored in the candidate, while the terms are calculated here from the
    // plan and the context.
    return fmt::format("{{\"plan\":{},\"score\":{},\"terms\":{},\"priority_panel_sizes\":{},"
                       "\"offcut_sizes\":{}}}",
                       probe::write(c.plan), json::f64_text(c.score),
                       terms_json(solver::plan_score_terms(c.plan, context)),
                       sizes_json(c.priority_panel_sizes), sizes_json(c.offcut_sizes));
}

struct ScoredPlan {
    // Taken from the input and not recalculated, so a caller can pair any score with any plan to
    // test how ties and order come out.
    double score = 0.0;
    OptimizationResult plan;
};

// Sorts pointers and leaves the plans where they are, which is what lets a position be recovered
// afterwards. The list must not grow or shrink while the pointers are in use.
template <class Ordering>
std::string sorted_indices(const std::vector<ScoredPlan>& plans, const Ordering& ordering) {
    std::vector<const ScoredPlan*> refs;
    for (const ScoredPlan& p : plans) refs.push_back(&p);
    model::sort_by(refs, ordering);
    std::string out = "[";
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i > 0) out += ',';
        // The distance from the start of the array is the entry's input index. If an ordering puts
        // the third plan first, then the first and the second, the answer is [2,0,1].
        out += std::to_string(refs[i] - plans.data());
    }
    return out + "]";
}

}  // namespace

KORVA_PROBE_CALL(assemble_plan, [](const json::Value& in) -> Result<std::string> {
    auto main_sheet = probe::input<StockSheet>(in, "main_sheet");
    if (!main_sheet) return json::failure(main_sheet.error());
    // Falls back to a list holding just the main sheet, which is why the main sheet has to be read
    // before it.
    auto stock = probe::input_or<std::vector<StockSheet>>(in, "stock", {*main_sheet});
    if (!stock) return json::failure(stock.error());
    auto offcut_count = probe::input_or<std::uint64_t>(in, "offcut_count", 0);
    if (!offcut_count) return json::failure(offcut_count.error());
    auto order = probe::input_or<StockUsageOrder>(in, "stock_usage_order",
                                                  StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT);
    if (!order) return json::failure(order.error());
    auto areas = probe::input_or<std::vector<TargetArea>>(in, "areas", {});
    if (!areas) return json::failure(areas.error());
    auto panels = probe::input_or<std::vector<PanelSpec>>(in, "panels", {});
    if (!panels) return json::failure(panels.error());
    auto maps = probe::input_or<std::vector<AssemblyMap>>(in, "assembly_maps", {});
    if (!maps) return json::failure(maps.error());
    auto templates = probe::input_or<std::vector<CuttingTemplate>>(in, "templates", {});
    if (!templates) return json::failure(templates.error());
    auto values = probe::input_or<std::vector<double>>(in, "panel_values", {});
    if (!values) return json::failure(values.error());
    // Panel values and the reference area are taken as given, with an empty list and 0 when
    // absent; neither is derived from the areas here.
    auto reference_area = probe::input_or<std::uint64_t>(in, "reference_area", 0);
    if (!reference_area) return json::failure(reference_area.error());
    auto weights = probe::input<ScoreWeights>(in, "weights");
    if (!weights) return json::failure(weights.error());

    // The area options stay empty because the panels and assembly maps come ready-made from the
    // input. Panels, maps, templates and values are moved since nothing reads them again, whereas
    // the main sheet, stock and weights must stay intact for the score context below.
    const solver::SolverCandidate c = solver::assemble_plan(solver::PlanAssemblyInput{
        .main_sheet = *main_sheet,
        .stock = *stock,
        .offcut_count = *offcut_count,
        .stock_usage_order = *order,
        .areas = *areas,
        .area_options = {},
        .panels = std::move(*panels),
        .assembly_maps = std::move(*maps),
        .templates = std::move(*templates),
        .panel_values = std::move(*values),
        .reference_area = *reference_area,
        .weights = *weights,
    });
    // Repeats the sheet, stock, order, reference area and weights given to the assembly; a change
    // to one of the two lists has to be made in the other too.
    return candidate_json(c, solver::ScoreContext{.main_sheet = *main_sheet,
                                                  .stock = *stock,
                                                  .offcut_count = *offcut_count,
                                                  .stock_usage_order = *order,
                                                  .reference_area = *reference_area,
                                                  .weights = *weights});
});

KORVA_PROBE_CALL(evaluate_candidate, [](const json::Value& in) -> Result<std::string> {
    auto config = probe::input<OptimizationConfig>(in, "config");
    if (!config) return json::failure(config.error());
    auto main_sheet = probe::input<StockSheet>(in, "main_sheet");
    if (!main_sheet) return json::failure(main_sheet.error());
    // The sheets used to materialise the panels and the stock used to pack them are separate
    // inputs, so they may differ. Each falls back to the main sheet alone.
    auto sheets = probe::input_or<std::vector<StockSheet>>(in, "materialisation_sheets", {*main_sheet});
    if (!sheets) return json::failure(sheets.error());
    auto stock = probe::input_or<std::vector<StockSheet>>(in, "packing_stock", {*main_sheet});
    if (!stock) return json::failure(stock.error());
    auto areas = probe::input<std::vector<TargetArea>>(in, "areas");
    if (!areas) return json::failure(areas.error());
    auto options = probe::input<std::vector<panelizer::AreaOption>>(in, "options");
    if (!options) return json::failure(options.error());
    auto reference_area = probe::input_or<std::uint64_t>(in, "reference_area", 0);
    if (!reference_area) return json::failure(reference_area.error());
    // Defaults to the weights inside the config, so the config must be read first. A `weights`
    // input takes their place for both the evaluation and the printed terms, and the config itself
    // is not changed.
    auto weights = probe::input_or<ScoreWeights>(in, "weights", config->weights);
    if (!weights) return json::failure(weights.error());
    auto column_generation = probe::input_or<bool>(in, "column_generation", false);
    if (!column_generation) return json::failure(column_generation.error());

    // Unlike assemble_plan, this starts from area options and leaves panels and templates to the
    // solver, so it can fail and its error has to be passed on.
    auto c = solver::evaluate_candidate(
        solver::CandidateInput{.config = *config,
                               .main_sheet = *main_sheet,
                               .materialisation_sheets = *sheets,
                               .packing_stock = *stock,
                               .areas = *areas,
                               .reference_area = *reference_area,
                               .weights = *weights,
                               .column_generation = *column_generation},
        std::move(*options));
    if (!c) return json::failure(c.error().message());
    // The count is not an input here: it is the length of the config's offcut list after
    // normalising it against the main sheet, which need not equal the length of the raw list. The
    // score context needs this number, and the candidate does not supply it to this call.
    const std::size_t offcut_count =
        solver::normalise_offcuts(config->available_offcuts, *main_sheet).size();
    return candidate_json(*c, solver::ScoreContext{.main_sheet = *main_sheet,
                                                   .stock = *stock,
                                                   .offcut_count = offcut_count,
                                                   .stock_usage_order = config->stock_usage_order,
                                                   .reference_area = *reference_area,
                                                   .weights = *weights});
});

KORVA_PROBE_CALL(scale_weights_by_quantity, [](const json::Value& in) -> Result<std::string> {
    auto weights = probe::input<ScoreWeights>(in, "weights");
    if (!weights) return json::failure(weights.error());
    auto areas = probe::input<std::vector<TargetArea>>(in, "areas");
    if (!areas) return json::failure(areas.error());
    // Answers with the scaled weights only; to score with them, a caller passes them on as the
    // `weights` input of another call.
    return probe::write(solver::scale_weights_by_quantity(*weights, *areas));
});

KORVA_PROBE_CALL(merge_offcut_pool, [](const json::Value& in) -> Result<std::string> {
    auto offcuts = probe::input<std::vector<OffcutSheet>>(in, "offcuts");
    if (!offcuts) return json::failure(offcuts.error());
    auto main_sheet = probe::input<StockSheet>(in, "main_sheet");
    if (!main_sheet) return json::failure(main_sheet.error());
    // Takes the same inputs as normalise_offcuts below, so the two forms of one offcut list can be
    // compared side by side.
    return probe::write(solver::merge_offcut_pool(*offcuts, *main_sheet));
});

KORVA_PROBE_CALL(normalise_offcuts, [](const json::Value& in) -> Result<std::string> {
    auto offcuts = probe::input<std::vector<OffcutSheet>>(in, "offcuts");
    if (!offcuts) return json::failure(offcuts.error());
    auto main_sheet = probe::input<StockSheet>(in, "main_sheet");
    if (!main_sheet) return json::failure(main_sheet.error());
    // The length of this list is what evaluate_candidate uses as its offcut count.
    return probe::write(solver::normalise_offcuts(*offcuts, *main_sheet));
});

KORVA_PROBE_CALL(solver_orderings, [](const json::Value& in) -> Result<std::string> {
    const json::Value* list = in.find("candidates");
    // An absent key and a value that is not an array give the same message. The pointer is tested
    // first because find returns null for an absent key.
    if (list == nullptr || !list->is_array()) return json::failure("missing input `candidates`");
    std::vector<ScoredPlan> plans;
    // Reads from the entry and not from the outer object, and one bad entry fails the whole call,
    // so the indices printed later refer to the complete input list.
    for (const json::Value& entry : list->as_array()) {
        auto score = probe::input<double>(entry, "score");
        if (!score) return json::failure(score.error());
        auto plan = probe::input<OptimizationResult>(entry, "plan");
        if (!plan) return json::failure(plan.error());
        plans.push_back(ScoredPlan{*score, std::move(*plan)});
    }
    // Each ordering starts again from the input order and does not build on the one before it.
    // With no candidates all four lists are written as [].
    return fmt::format("{{\"D1\":{},\"D2\":{},\"D3\":{},\"D4\":{}}}",
                       sorted_indices(plans, solver::by_candidate_score{}),
                       sorted_indices(plans, solver::by_waste_then_cuts{}),
                       sorted_indices(plans, solver::by_sheets_then_templates{}),
                       sorted_indices(plans, solver::by_usable_offcut_desc{}));
});
