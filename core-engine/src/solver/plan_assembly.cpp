/*
 * Turns cutting templates, panels and assembly maps into a finished plan with one score.
 * assemble_plan merges equal layouts and ranks them, then fills the totals, sheet usage, waste,
 * leftover offcuts and installed count in the plan. plan_score_terms reads those stored figures,
 * so it has to run after they are filled. Costs enter the score as positive terms and bonuses as
 * negative ones, so a lower score means a better plan. Most figures are per layout and are
 * multiplied by the repeat count before they are summed.
 */
#include "solver/plan_assembly.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "model/geometry.hpp"
#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"

namespace korva::solver {

namespace {

constexpr std::size_t kPrioritySizeCount = 4;
constexpr std::size_t kOffcutSizeCount = 4;
// Few-sheet plans gain more from a notched panel that saves a sheet.
constexpr Mm kFewSheets = 3;

// A zero size in a template stands for the main sheet's size. Width and height fall back
// separately.
Mm effective_width(const CuttingTemplate& t, const StockSheet& main) {
    return t.sheet_width != 0 ? t.sheet_width : main.width;
}
Mm effective_height(const CuttingTemplate& t, const StockSheet& main) {
    return t.sheet_height != 0 ? t.sheet_height : main.height;
}
// Covers all copies: a 2000 x 1000 layout repeated twice counts 4000000.
Mm2 stock_area(const CuttingTemplate& t, const StockSheet& main) {
    return sat_mul64(t.repeat_count, area_of(effective_width(t, main), effective_height(t, main)));
}

bool has_cutouts(const PanelSpec& p) { return p.cutout.has_value() || !p.cutouts.empty(); }

// Compares sheet and source first, then the placements regardless of their order. Cut trees and
// cut figures are not compared; after a merge those of the kept template stand for its copies.
bool same_layout(const CuttingTemplate& a, const CuttingTemplate& b) {
    if (a.sheet_width != b.sheet_width || a.sheet_height != b.sheet_height ||
        a.is_offcut != b.is_offcut || a.source_sheet_id != b.source_sheet_id ||
        a.placements.size() != b.placements.size()) {
        return false;
    }
    // Sorting is done on copies, so the templates keep their own placement order.
    auto pa = clone_pieces(a.placements);
    auto pb = clone_pieces(b.placements);
    model::sort_by(pa, by_placement_key{});
    model::sort_by(pb, by_placement_key{});
    return pa == pb;
}

// Step 1: a layout that came out identical to a kept one adds its copies to the first match.
std::vector<CuttingTemplate> merge_identical(std::vector<CuttingTemplate>&& templates) {
    // Layouts A, B, A with one copy each become A with two copies and B with one, in order of
    // first appearance. A template is moved from when it is kept and merely read when it is
    // merged.
    std::vector<CuttingTemplate> kept;
    kept.reserve(templates.size());
    for (CuttingTemplate& t : templates) {
        auto match = std::find_if(kept.begin(), kept.end(),
                                  [&](const CuttingTemplate& k) { return same_layout(k, t); });
        if (match != kept.end()) {
            match->repeat_count = sat_add(match->repeat_count, t.repeat_count);
        } else {
            kept.push_back(std::move(t));
        }
    }
    return kept;
}

// A template with a source id is matched by id alone, and an unknown id is not tried again by
// size. Without an id, the first stock sheet of the same size is taken. The pointer leads into the
// stock list; null means no match.
const StockSheet* usage_sheet(const CuttingTemplate& t, const std::vector<StockSheet>& stock,
                              Mm width, Mm height) {
    for (const StockSheet& s : stock) {
        if (t.source_sheet_id.has_value() ? s.id == *t.source_sheet_id
                                          : (s.width == width && s.height == height)) {
            return &s;
        }
    }
    return nullptr;
}

// Step 6: fresh sheets by (id, width, height); a key keeps the first unit cost it met.
void fill_sheet_usage(OptimizationResult& plan, const StockSheet& main,
                      const std::vector<StockSheet>& stock) {
    SheetUsageMap usage;
    for (const CuttingTemplate& t : plan.templates) {
        // Offcuts are not fresh sheets, so they add neither to the usage nor to the cost.
        if (t.is_offcut) continue;
        const Mm w = effective_width(t, main);
        const Mm h = effective_height(t, main);
        std::string id;
        double cost = 0.0;
        if (const StockSheet* s = usage_sheet(t, stock, w, h)) {
            id = s->id;
            cost = s->cost;
        } else {
            // Without a stock match, the template's own id is used, or else the main sheet's. The
            // main price applies when the size is the main sheet's, otherwise the price stored in
            // the template.
            id = t.source_sheet_id.value_or(main.id);
            cost = (w == main.width && h == main.height) ? main.cost : t.sheet_cost;
        }
        // try_emplace leaves an existing tally untouched, which is what keeps the first unit cost.
        // The count is added afterwards in both cases, so layouts with 2 and 3 copies under one
        // key give 5.
        auto [it, inserted] = usage.try_emplace(SheetUsageKey{std::move(id), w, h},
                                                SheetUsageTally{0, cost});
        it->second.count = sat_add(it->second.count, t.repeat_count);
    }
    plan.sheet_usage = collect_sheet_usage(usage);
    // Summed from the usage list so that the total agrees with the listed counts and unit costs.
    // The sheets term of the score reads it later.
    plan.total_cost = 0.0;
    for (const SheetUsageSummary& u : plan.sheet_usage) {
        plan.total_cost += u.unit_cost * static_cast<double>(u.count);
    }
}

GrainDirection main_grain_direction(const StockSheet& main) {
    return model::direction_of(model::resolved_grain(main));
}

// Step 8: the offcuts the plan leaves, grouped by size and grain, largest first, "GEN-{n}".
std::vector<OffcutSheet> plan_generated_offcuts(const std::vector<CuttingTemplate>& templates,
                                                const StockSheet& main) {
    GeneratedOffcutCounts counts;
    for (const CuttingTemplate& t : templates) {
        for (const OffcutSheet& o : t.generated_offcuts) {
            if (o.width == 0 || o.height == 0 || o.quantity == 0) continue;
            // A layout repeated 3 times that leaves 2 equal offcuts adds 6 to its group.
            const Count n = sat_mul(t.repeat_count, o.quantity);
            // Checked before the lookup, because indexing the map would create an empty group.
            if (n == 0) continue;
            Count& slot = counts[{o.width, o.height, o.has_grain}];
            slot = sat_add(slot, n);
        }
    }
    std::vector<OffcutSheet> out = collect_generated_offcuts(counts, main_grain_direction(main));
    model::sort_by(out, by_offcut_size_desc{});
    // Numbered after sorting, so the ids follow the final order.
    for (std::size_t i = 0; i < out.size(); ++i) out[i].id = fmt::format("GEN-{}", i + 1);
    return out;
}

// The area figures of step 7: stock A, net panels P, usable offcuts U.
struct AreaFigures {
    // With stock 1000, panels 700 and usable offcuts 200 the excess is 100. If panels and offcuts
    // together exceed the stock, it is 0.
    Mm2 stock = 0;
    Mm2 panels = 0;
    Mm2 usable = 0;
    // E = max(A - (P + U), 0).
    Mm2 excess() const {
        const Mm2 kept = sat_add64(panels, usable);
        return stock > kept ? stock - kept : 0;
    }
};

// Used for both the waste fields and the score, so the two rest on the same areas. It needs the
// merged templates, with their final repeat counts, and the plan's panels.
AreaFigures area_figures(const OptimizationResult& plan, const StockSheet& main) {
    AreaFigures f;
    for (const CuttingTemplate& t : plan.templates) {
        f.stock = sat_add64(f.stock, stock_area(t, main));
        f.usable = sat_add64(f.usable, sat_mul64(t.usable_offcut_area_mm2, t.repeat_count));
    }
    for (const PanelSpec& p : plan.panels) {
        f.panels = sat_add64(f.panels, sat_mul64(model::piece_net_area(p), p.quantity));
    }
    return f;
}

// The whole must not be zero; both callers test the stock area first.
double percent_of(Mm2 part, Mm2 whole) {
    return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// Step 7.
void fill_waste(OptimizationResult& plan, const StockSheet& main) {
    // Splits the excess into cutting loss and scrap. With stock 1000, panels 700, usable offcuts
    // 200 and a loss of 30, the excess of 100 becomes 30 cutting waste and 70 scrap, stored as 3
    // and 7 percent, while total waste is 30 percent.
    const AreaFigures f = area_figures(plan, main);
    Mm2 loss = 0;
    for (const CuttingTemplate& t : plan.templates) {
        loss = sat_add64(loss, sat_mul64(model::template_cut_waste_area(t, main), t.repeat_count));
    }
    const Mm2 excess = f.excess();
    // Capped at the excess so that the scrap cannot fall below zero: a loss of 130 against an
    // excess of 100 gives 100 and no scrap.
    const Mm2 cut_loss = std::min(loss, excess);
    const Mm2 scrap = excess - cut_loss;
    plan.cutting_waste_area_mm2 = cut_loss;
    if (f.stock == 0) {
        plan.total_waste_percent = 0.0;
        plan.cutting_waste_percent = 0.0;
        plan.true_scrap_percent = 0.0;
        return;
    }
    // Usable offcuts count as waste here, unlike in the excess. A plan with sheets but no panels
    // is all waste.
    plan.total_waste_percent =
        plan.panels.empty() ? 100.0 : percent_of(f.stock > f.panels ? f.stock - f.panels : 0, f.stock);
    plan.cutting_waste_percent = percent_of(cut_loss, f.stock);
    plan.true_scrap_percent = percent_of(scrap, f.stock);
}

// Step 5.
void fill_totals(OptimizationResult& plan) {
    // The fields start from zero because the loop adds to them; values left from an earlier call
    // would be counted twice.
    plan.total_sheets = 0;
    plan.used_offcuts_count = 0;
    plan.uncut_full_sheets = 0;
    plan.total_cuts = 0;
    plan.total_cut_length_m = 0.0;
    for (const CuttingTemplate& t : plan.templates) {
        // Offcuts are counted apart from fresh sheets, but their cuts go into the same cut totals
        // below.
        if (t.is_offcut) {
            plan.used_offcuts_count += t.repeat_count;
        } else {
            plan.total_sheets += t.repeat_count;
            if (t.is_uncut_full_sheet) plan.uncut_full_sheets += t.repeat_count;
        }
        plan.total_cuts += sat_mul(t.cut_count, t.repeat_count);
        // Millimetres to metres: 2500 mm in 4 copies adds 10.0.
        plan.total_cut_length_m +=
            static_cast<double>(sat_mul64(t.cut_length_mm, t.repeat_count)) / 1000.0;
    }
}

// Step 11: every copy of an area installs every placement of its map.
Count installed_panels(const std::vector<TargetArea>& areas, const std::vector<AssemblyMap>& maps) {
    Count total = 0;
    // Areas and maps are paired by position, and entries beyond the shorter list are ignored. An
    // area with quantity 3 and 4 placements in its map adds 12.
    const std::size_t pairs = std::min(areas.size(), maps.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        total += sat_mul(areas[i].quantity, sat_mm(maps[i].placements.size()));
    }
    return total;
}

// Step 10: the panels most valued by the packer, by value per m².
std::vector<SheetSize> priority_sizes(const std::vector<PanelSpec>& panels,
                                      const std::vector<double>& values) {
    std::vector<PanelValue> entries = collect_panel_values(panels, values);
    // Sorted before the list is cut to size, so that the entries with the highest weight come
    // first.
    model::sort_by(entries, by_weight_desc{});
    return first_panel_sizes(std::move(entries), kPrioritySizeCount);
}

// The sheets term: sheets with one kind, money in cheapest sheets when every kind has a price,
// else area in smallest sheets.
double sheets_term_units(const OptimizationResult& plan, const ScoreContext& c) {
    if (c.stock.empty()) return 0.0;
    if (c.stock.size() == 1) return static_cast<double>(plan.total_sheets);
    // One sheet without a price makes money useless as a measure, and the area is used instead.
    const bool all_priced =
        std::all_of(c.stock.begin(), c.stock.end(), [](const StockSheet& s) { return s.cost > 0.0; });
    if (all_priced) {
        double least = c.stock.front().cost;
        for (const StockSheet& s : c.stock) least = std::min(least, s.cost);
        // A total cost of 250 with a cheapest sheet of 50 counts as 5.0 sheets. The lower bound
        // keeps a minute price from making the divisor vanish.
        return plan.total_cost / std::max(least, 0.000001);
    }
    Mm2 fresh_area = 0;
    for (const CuttingTemplate& t : plan.templates) {
        if (!t.is_offcut) fresh_area = sat_add64(fresh_area, stock_area(t, c.main_sheet));
    }
    // Fresh area over the reference area, with a divisor of at least 1 so that a zero reference
    // does not divide by zero.
    return static_cast<double>(fresh_area) /
           static_cast<double>(std::max<Mm2>(c.reference_area, 1));
}

}  // namespace

// A new term has to be added here to have an effect. Floating-point sums depend on the order of
// addition, so reordering the lines can change the last digits and with them a close comparison.
double ScoreTerms::total() const {
    double score = waste;
    score += cuts;
    score += uncut_sheets;
    score += installed_pieces;
    score += distinct_panels;
    score += distinct_layouts;
    score += offcut_value;
    score += sheets;
    score += offcut_use;
    score += narrow_stock;
    score += notched_panels;
    return score;
}

// Expects a plan whose totals, cost, waste and installed count are already filled; apart from the
// areas, they are not worked out again here.
ScoreTerms plan_score_terms(const OptimizationResult& plan, const ScoreContext& c) {
    const ScoreWeights& w = c.weights;
    const AreaFigures f = area_figures(plan, c.main_sheet);
    const double excess_share = f.stock == 0 ? 0.0 : percent_of(f.excess(), f.stock);
    const double installed = static_cast<double>(plan.total_installed_panels);

    ScoreTerms t;
    // With a weight of 1, total waste of 25 percent gives 3.0 and an excess of 10 percent adds
    // 0.25, so the term is 3.25. Area that is neither panel nor usable offcut thus weighs in both
    // parts.
    t.waste = (plan.total_waste_percent / 100.0 * w.waste_ratio) * 12.0 +
              (excess_share / 100.0 * w.waste_ratio) * 2.5;
    t.cuts = w.cut_count * static_cast<double>(plan.total_cuts);
    t.uncut_sheets = -(w.uncut_sheet_bonus * static_cast<double>(plan.uncut_full_sheets));
    // Below a cut weight of 2 a piece costs a flat 0.15; at exactly 2 it costs 1.35, so the rate
    // jumps there.
    const double per_piece = w.cut_count < 2.0 ? 0.15 : 0.6 * w.cut_count + 0.15;
    t.installed_pieces = per_piece * installed;
    t.distinct_panels = w.unique_panel_count * static_cast<double>(plan.panels.size());
    t.distinct_layouts = w.unique_template_count * static_cast<double>(plan.templates.size());
    // Capped at 2.0, so usable offcuts beyond twice the reference area earn nothing more. A zero
    // reference area gives no bonus.
    const double offcut_ratio =
        c.reference_area == 0
            ? 0.0
            : std::min(static_cast<double>(f.usable) / static_cast<double>(c.reference_area), 2.0);
    t.offcut_value = -(w.usable_offcut_area * offcut_ratio);
    t.sheets = w.sheet_count * sheets_term_units(plan, c);
    if (c.offcut_count != 0) {
        const double used = static_cast<double>(plan.used_offcuts_count);
        // Three used offcuts give -7.5 when offcuts come first, and a small charge of 0.15 under
        // the other orders.
        t.offcut_use = c.stock_usage_order == StockUsageOrder::OFFCUTS_FIRST ? used * -2.5 : used * 0.05;
    }
    // One narrow sheet in the stock list is enough, whether or not the plan uses it.
    const bool narrow_stock = std::any_of(c.stock.begin(), c.stock.end(), model::is_narrow_sheet);
    t.narrow_stock = narrow_stock ? 2.5 * installed : 0.0;
    Mm notched = 0;
    for (const PanelSpec& p : plan.panels) {
        if (has_cutouts(p)) notched += p.quantity;
    }
    // Two notched pieces earn 8.0 in a plan with fewer than three fresh sheets and 0.5 from three
    // on. Offcuts are not part of that sheet count.
    t.notched_panels = -(static_cast<double>(notched) * (plan.total_sheets < kFewSheets ? 4.0 : 0.25));
    return t;
}

// Takes its input by value and moves the large lists out of it. Later steps therefore read panels,
// maps and templates from the plan, not from the input.
SolverCandidate assemble_plan(PlanAssemblyInput in) {
    SolverCandidate candidate;
    OptimizationResult& plan = candidate.plan;

    plan.templates = merge_identical(std::move(in.templates));
    // Ranking follows merging, so it sees the final repeat counts, and the ids given below match
    // the final order.
    model::sort_by(plan.templates, by_template_rank{});
    for (std::size_t i = 0; i < plan.templates.size(); ++i) {
        CuttingTemplate& t = plan.templates[i];
        t.template_id = fmt::format("T-{}", i + 1);
        if (t.is_offcut) t.sheet_cost = 0.0;
    }
    plan.panels = std::move(in.panels);
    plan.assembly_maps = std::move(in.assembly_maps);

    // These steps come before the score, which reads the fields they write.
    fill_totals(plan);
    fill_sheet_usage(plan, in.main_sheet, in.stock);
    fill_waste(plan, in.main_sheet);
    plan.generated_offcuts = plan_generated_offcuts(plan.templates, in.main_sheet);
    plan.total_installed_panels = installed_panels(in.areas, plan.assembly_maps);

    candidate.score = plan_score_terms(plan, ScoreContext{
                                                 .main_sheet = in.main_sheet,
                                                 .stock = in.stock,
                                                 .offcut_count = in.offcut_count,
                                                 .stock_usage_order = in.stock_usage_order,
                                                 .reference_area = in.reference_area,
                                                 .weights = in.weights,
                                             })
                          .total();
    candidate.priority_panel_sizes = priority_sizes(plan.panels, in.panel_values);
    // Takes its sizes from the sorted offcut list, so it has to follow plan_generated_offcuts.
    candidate.offcut_sizes = first_offcut_sizes(plan.generated_offcuts, kOffcutSizeCount);
    candidate.area_options = std::move(in.area_options);
    return candidate;
}

}  // namespace korva::solver
