/*
 * Plans how pieces are spread over whole plates, offcuts and plates to be cut, and returns the
 * result as one list of cutting templates. pack_portfolio is the entry: it drops pieces with no
 * demand, packs them with pack_by_usage_order, and then checks whether a plan with fewer or no
 * offcuts does as well on plates. The steps share a wanted list and the remaining plate caps and
 * shrink both in place, so the order of the calls decides which stock a piece lands on. Whatever
 * is still wanted after whole plates and offcuts goes to pack_sheets_with_caps, which sees only
 * the plates that are left.
 */
#include "packer/portfolio.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "model/geometry.hpp"
#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"
#include "packer/dp_guillotine/dp_sheet_packer.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/packer.hpp"
#include "packer/stock_caps.hpp"

namespace korva::packer {

namespace {

// Plans whose plate costs differ by less than this count as equally dear.
constexpr double kCostTolerance = 1e-6;
// The DP packer's value of a piece on an offcut: its net area over this.
constexpr double kOffcutValueDivisor = 100000.0;
constexpr double kOffcutCutPenalty = 0.002;
// Waste and scrap ratios of offcut layouts are compared in millionths.
constexpr double kRatioScale = 1000000.0;

// Works on a copy, so the caller's list keeps its quantities. Entries wanted 0 times are dropped
// because the later steps read an empty list as nothing left to lay.
std::vector<PanelSpec> wanted_pieces(const std::vector<PanelSpec>& pieces) {
    std::vector<PanelSpec> wanted;
    for (const PanelSpec& p : pieces) {
        if (p.quantity > 0) wanted.push_back(p);
    }
    return wanted;
}

PackedSheet as_packed_sheet(DpPackedSheet dp) {
    return PackedSheet{std::move(dp.cutting_template), std::move(dp.panel_counts), dp.used_area};
}

// The best of the single-sheet packers on one offcut, in the order the mode sets.
std::optional<PackedSheet> offcut_layout(CuttingMode cutting_mode, const StockSheet& main_sheet,
                                         const OffcutSheet& offcut,
                                         const std::vector<PanelSpec>& wanted,
                                         dp_guillotine::DpWorkspace& workspace) {
    // The lock goes into the frame that both the DP and the greedy packer use, so they work under
    // the same turning rule.
    const bool locked = offcut_grain_locked(offcut, main_sheet);
    std::vector<double> values;
    values.reserve(wanted.size());
    for (const PanelSpec& p : wanted) {
        // Values run parallel to wanted, index by index. A piece of 500000 mm² net is worth 5.0
        // here, set against the cut penalty of the same DP sheet.
        values.push_back(static_cast<double>(model::piece_net_area(p)) / kOffcutValueDivisor);
    }
    std::optional<PackedSheet> dp;
    const dp_guillotine::DpSheet sheet{
        .frame = model::offcut_frame(offcut.id, offcut.width, offcut.height, locked, main_sheet),
        .cut_penalty = kOffcutCutPenalty};
    if (auto d = dp_guillotine::pack_sheet_dp(sheet, wanted, values, workspace)) {
        dp = as_packed_sheet(std::move(*d));
    }
    auto greedy = guillotine::pack_sheet_greedy(sheet.frame, wanted);
    // Guillotine mode stops here because a maxrects layout need not be separable by edge-to-edge
    // cuts.
    if (cutting_mode == CuttingMode::GUILLOTINE) {
        return better_packed_sheet(std::move(greedy), std::move(dp));
    }
    auto maxrects = free_cut::pack_offcut_maxrects(offcut, main_sheet, wanted);
    return better_packed_sheet(better_packed_sheet(std::move(maxrects), std::move(dp)),
                               std::move(greedy));
}

// Waste and scrap of an offcut layout in millionths of the offcut, rounded.
struct OffcutRank {
    std::int64_t waste = 0;
    std::int64_t scrap = 0;
    // Never below 1 once ranked. It breaks ties between equal ratios and is also the divisor of
    // the fill ratio in offcut_portfolio.
    Mm2 area = 0;
};

// Waste is all area not used; scrap is the part of it that is not a usable remainder. On a 1000 x
// 500 offcut with 400000 mm² used and 60000 mm² usable, 100000 mm² is left and 40000 mm² is scrap,
// so waste is 200000 and scrap 80000 millionths.
OffcutRank rank_offcut_layout(const OffcutSheet& offcut, const PackedSheet& layout) {
    OffcutRank r;
    // The floor of 1 keeps the divisions by this area defined. The two subtractions below stop at
    // 0 instead of going below it.
    r.area = std::max<Mm2>(area_of(offcut.width, offcut.height), 1);
    const Mm2 left = r.area > layout.used_area ? r.area - layout.used_area : 0;
    const Mm2 usable = layout.cutting_template.usable_offcut_area_mm2;
    const Mm2 scrap = left > usable ? left - usable : 0;
    const double a = static_cast<double>(r.area);
    r.waste = round_score(static_cast<double>(left) / a * kRatioScale);
    r.scrap = round_score(static_cast<double>(scrap) / a * kRatioScale);
    return r;
}

// A strict order: less waste, then less scrap, then the smaller offcut, then the lower id. The
// ratios are rounded integers, so layouts that differ by less than a millionth can tie and move on
// to the next criterion. When all four are equal neither side wins, and the caller keeps the one
// it found first.
bool beats(const OffcutRank& a, const std::string& a_id, const OffcutRank& b,
           const std::string& b_id) {
    if (a.waste != b.waste) return a.waste < b.waste;
    if (a.scrap != b.scrap) return a.scrap < b.scrap;
    if (a.area != b.area) return a.area < b.area;
    return a_id < b_id;
}

// Plates-first tail: the pieces of the worst-filled single plates (two, else one) move onto
// offcuts when the offcuts take every one of them.
void move_tail_onto_offcuts(CuttingMode cutting_mode, const StockSheet& main_sheet,
                            const std::vector<OffcutSheet>& offcuts,
                            const std::vector<PanelSpec>& pieces,
                            std::vector<CuttingTemplate>& templates) {
    // Positions in templates, not copies. A template with a repeat count above 1 stands for
    // several plates and is left out, as are offcuts and uncut whole plates.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const CuttingTemplate& t = templates[i];
        if (!t.is_offcut && !t.is_uncut_full_sheet && t.repeat_count == 1) candidates.push_back(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(), by_template_waste_desc{templates});

    // Emptying two plates is tried before emptying one, and the first success ends the search.
    // With a single candidate only the round for one plate runs.
    for (const std::size_t k : {std::size_t{2}, std::size_t{1}}) {
        if (k > candidates.size()) continue;
        std::map<std::string, Count, std::less<>> counts;
        for (std::size_t c = 0; c < k; ++c) {
            for (const PlacedPiece& pp : templates[candidates[c]].placements) {
                // Copies are summed by id over all k plates, so a panel with 3 copies on one plate
                // and 2 on the other is wanted 5 times on the offcuts.
                counts[pp.panel_id] = sat_add(counts[pp.panel_id], 1);
            }
        }
        std::vector<PanelSpec> moved;
        for (const auto& [id, count] : counts) {
            const auto it = std::find_if(pieces.begin(), pieces.end(),
                                         [&](const PanelSpec& p) { return p.id == id; });
            if (it == pieces.end()) continue;
            // The whole spec is copied and only its quantity replaced, so size, cut-outs and
            // turning rules carry over to the offcut packers.
            moved.push_back(*it);
            moved.back().quantity = count;
        }
        std::vector<CuttingTemplate> on_offcuts;
        offcut_portfolio(cutting_mode, main_sheet, offcuts, moved, on_offcuts);
        // offcut_portfolio takes placed pieces out of moved, so anything left there means the
        // offcuts fell short. The trial is then dropped; templates has not been touched yet, so
        // nothing needs undoing.
        if (!moved.empty() || on_offcuts.empty()) continue;

        const std::vector<std::size_t> replaced(candidates.begin(), candidates.begin() + k);
        std::vector<CuttingTemplate> kept;
        kept.reserve(templates.size() - k + on_offcuts.size());
        // The plates are dropped by their old positions while the other templates are moved over
        // in their old order. The offcut layouts follow at the end.
        for (std::size_t i = 0; i < templates.size(); ++i) {
            if (std::find(replaced.begin(), replaced.end(), i) == replaced.end()) {
                kept.push_back(std::move(templates[i]));
            }
        }
        kept.insert(kept.end(), std::make_move_iterator(on_offcuts.begin()),
                    std::make_move_iterator(on_offcuts.end()));
        templates = std::move(kept);
        return;
    }
}

bool no_worse_on_plates(const PlanMeasures& candidate, const PlanMeasures& best) {
    return candidate.plate_count < best.plate_count ||
           (candidate.plate_count == best.plate_count &&
            candidate.plate_cost <= best.plate_cost + kCostTolerance);
}

// The same packing with other offcuts, pieces and order; the rest of the input is borrowed again.
PortfolioInput rebound(const PortfolioInput& input, StockUsageOrder stock_usage_order,
                       const std::vector<OffcutSheet>& offcuts,
                       const std::vector<PanelSpec>& pieces) {
    // The offcuts and pieces passed in have to outlive the result; both callers hold them in
    // variables that last until the packing is done.
    return PortfolioInput{.cutting_mode = input.cutting_mode,
                          .stock_usage_order = stock_usage_order,
                          .main_sheet = input.main_sheet,
                          .stock = input.stock,
                          .offcuts = offcuts,
                          .pieces = pieces,
                          .weights = input.weights,
                          .allow_column_generation = input.allow_column_generation,
                          .stop = input.stop};
}

// The plates of the input under their caps, for other pieces.
CappedPacking capped(const PortfolioInput& input, const std::vector<StockSheet>& stock,
                     const std::vector<PanelSpec>& pieces) {
    return CappedPacking{.cutting_mode = input.cutting_mode,
                         .stock = stock,
                         .pieces = pieces,
                         .weights = input.weights,
                         .allow_column_generation = input.allow_column_generation,
                         .stop = input.stop};
}

// Gives offcuts back one at a time, the least filled first, while the plan needs no more
// plates and costs no more; offcuts given back stay out of the later trials. The input's pieces
// are the wanted ones.
std::vector<CuttingTemplate> give_back_offcuts(const PortfolioInput& input, UsageOrderPlan first) {
    // One offcut id can appear in several usages. Only its first fill ratio is kept, so each id
    // gets a single trial.
    std::vector<std::pair<std::string, double>> usages;
    for (const OffcutUsage& u : first.usages) {
        const bool seen = std::any_of(usages.begin(), usages.end(),
                                      [&](const auto& p) { return p.first == u.offcut_id; });
        if (!seen) usages.emplace_back(u.offcut_id, u.fill_ratio);
    }
    std::stable_sort(usages.begin(), usages.end(), by_value_then_name{});
    std::vector<OffcutSheet> pool = input.offcuts;
    std::vector<CuttingTemplate> best = std::move(first.templates);
    PlanMeasures best_measures = plan_measures(best);
    for (const auto& [offcut_id, fill_ratio] : usages) {
        std::vector<OffcutSheet> trial;
        trial.reserve(pool.size());
        // Every pool entry with this id is left out, whatever its quantity, so a trial gives back
        // the whole entry and not a single sheet.
        for (const OffcutSheet& o : pool) {
            if (o.id != offcut_id) trial.push_back(o);
        }
        auto r = pack_by_usage_order(
            rebound(input, StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT, trial, input.pieces));
        // The pieces could not be packed without this offcut, so it stays in the pool for the
        // later trials.
        if (!r) continue;
        const PlanMeasures m = plan_measures(r->templates);
        // Each trial is measured against the best plan so far, not the first one, so the plate
        // count cannot rise over a chain of accepted trials. With A filled 0.3 and B 0.9, A is
        // tried first; if it goes, the trial for B runs without A as well.
        if (no_worse_on_plates(m, best_measures)) {
            best = std::move(r->templates);
            best_measures = m;
            pool = std::move(trial);
        }
    }
    return best;
}

}  // namespace

// Either grain is enough for a lock, so an offcut without grain is still locked when the main
// sheet has one.
bool offcut_grain_locked(const OffcutSheet& offcut, const StockSheet& main_sheet) {
    return model::is_grained(offcut.grain_direction, offcut.has_grain) ||
           model::is_grained(main_sheet.grain_direction, main_sheet.has_grain);
}

// Sheets are counted by repeat count, not by template: a plate template at cost 50 repeated 3
// times adds 3 plates and 150 to the cost. Offcuts add to their own count and never to the cost.
PlanMeasures plan_measures(const std::vector<CuttingTemplate>& templates) {
    PlanMeasures m;
    for (const CuttingTemplate& t : templates) {
        if (t.is_offcut) {
            m.offcut_sheet_count = sat_add(m.offcut_sheet_count, t.repeat_count);
        } else {
            m.plate_count = sat_add(m.plate_count, t.repeat_count);
            m.plate_cost += t.sheet_cost * static_cast<double>(t.repeat_count);
        }
    }
    return m;
}

void take_whole_sheets(const std::vector<StockSheet>& stock, RemainingCaps& caps,
                       std::vector<PanelSpec>& wanted, std::vector<CuttingTemplate>& templates) {
    for (PanelSpec& piece : wanted) {
        // Only plain rectangles qualify, since a piece with a cut-out would still need cutting.
        if (piece.quantity == 0 || !piece.cutouts.empty() || piece.cutout) continue;
        // A piece may spread over several plate kinds: with 5 copies wanted and caps of 3 and 10
        // on two matching kinds, the first gives 3 plates and the second 2.
        for (std::size_t i = 0; i < stock.size() && i < caps.size() && piece.quantity > 0; ++i) {
            const StockSheet& s = stock[i];
            if (s.edge_trim != 0 || caps[i] == 0) continue;
            const bool unturned = piece.width == s.width && piece.height == s.height;
            // A turned match needs a rotatable piece and a plate without a grain lock. A square
            // piece matches unturned first and is never marked as turned.
            const bool turned = !unturned && !model::grain_is_locked(s) && piece.rotatable &&
                                piece.height == s.width && piece.width == s.height;
            if (!unturned && !turned) continue;
            const Count n = std::min(piece.quantity, caps[i]);
            const Rect whole{0, 0, s.width, s.height};
            CuttingTemplate t;
            t.repeat_count = n;
            PlacedPiece pp;
            pp.panel_id = piece.id;
            // The placement takes the plate's measures, which for a turned piece are its own width
            // and height swapped.
            pp.width = s.width;
            pp.height = s.height;
            pp.rotated = turned;
            pp.cut_order = 1;
            t.placements.push_back(std::move(pp));
            t.bsp_tree = GuillotineNode::piece(whole, piece.id, turned);
            t.sheet_width = s.width;
            t.sheet_height = s.height;
            t.sheet_cost = s.cost;
            t.source_sheet_id = s.id;
            t.edge_trim = 0;
            t.is_uncut_full_sheet = true;
            templates.push_back(std::move(t));
            piece.quantity -= n;
            // The caps drop together with the demand, so the next piece and the later steps cannot
            // count on these plates again.
            use_plates(caps, stock, i, n);
        }
    }
    // Emptied entries are erased only after the loop, because erasing inside it would invalidate
    // the iteration over wanted.
    std::erase_if(wanted, [](const PanelSpec& p) { return p.quantity == 0; });
}

// A greedy search: each pass lays the current demand on every offcut entry still in stock, takes
// the best-ranked layout and subtracts it from wanted. Templates are appended, and the returned
// usages match the appended templates one for one.
std::vector<OffcutUsage> offcut_portfolio(CuttingMode cutting_mode, const StockSheet& main_sheet,
                                          const std::vector<OffcutSheet>& offcuts,
                                          std::vector<PanelSpec>& wanted,
                                          std::vector<CuttingTemplate>& templates) {
    std::vector<OffcutUsage> usages;
    if (offcuts.empty() || wanted.empty()) return usages;
    struct Entry {
        // Points into the caller's offcuts, which are not changed during the call.
        const OffcutSheet* offcut;
        Count remaining;
    };
    std::vector<Entry> entries;
    for (const OffcutSheet& o : offcuts) {
        if (o.quantity > 0 && o.width > 0 && o.height > 0) entries.push_back(Entry{&o, o.quantity});
    }
    // One scratch table set for every DP run of this call.
    dp_guillotine::DpWorkspace workspace;
    while (!wanted.empty()) {
        std::optional<PackedSheet> best;
        OffcutRank best_rank;
        Entry* best_entry = nullptr;
        for (Entry& e : entries) {
            if (e.remaining == 0) continue;
            auto layout = offcut_layout(cutting_mode, main_sheet, *e.offcut, wanted, workspace);
            // A layout that places nothing would leave wanted as it is, and taking it would keep
            // the loop from making progress.
            if (!layout || layout->used_area == 0) continue;
            const OffcutRank rank = rank_offcut_layout(*e.offcut, *layout);
            // best_entry is null until a first layout is kept; testing best first keeps it from
            // being read before that.
            if (!best || beats(rank, e.offcut->id, best_rank, best_entry->offcut->id)) {
                best = std::move(layout);
                best_rank = rank;
                best_entry = &e;
            }
        }
        // No remaining offcut takes any of the pieces. They stay in wanted for the caller, which
        // treats this as a normal outcome.
        if (!best) break;
        const Count repeat = apply_sheet_repeats(wanted, best->panel_counts, best_entry->remaining);
        best_entry->remaining = sat_sub(best_entry->remaining, repeat);
        // One usage is recorded per layout, however often it is repeated. The area is the one from
        // the rank, so it is at least 1.
        usages.push_back(OffcutUsage{
            best_entry->offcut->id,
            static_cast<double>(best->used_area) / static_cast<double>(best_rank.area)});
        best->cutting_template.repeat_count = repeat;
        templates.push_back(std::move(best->cutting_template));
    }
    return usages;
}

EngineResult<UsageOrderPlan> pack_by_usage_order(const PortfolioInput& input) {
    const CuttingMode cutting_mode = input.cutting_mode;
    const StockUsageOrder stock_usage_order = input.stock_usage_order;
    const StockSheet& main_sheet = input.main_sheet;
    const std::vector<StockSheet>& stock = input.stock;
    const std::vector<OffcutSheet>& offcuts = input.offcuts;
    const std::vector<PanelSpec>& pieces = input.pieces;
    // wanted and caps are private to this call and are used up by the steps below; the input stays
    // as it was, which lets give_back_offcuts pack it again.
    std::vector<PanelSpec> wanted = wanted_pieces(pieces);
    RemainingCaps caps = remaining_caps_of(stock);
    UsageOrderPlan plan;
    switch (stock_usage_order) {
        case StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT:
            take_whole_sheets(stock, caps, wanted, plan.templates);
            plan.usages = offcut_portfolio(cutting_mode, main_sheet, offcuts, wanted, plan.templates);
            break;
        case StockUsageOrder::OFFCUTS_FIRST:
            plan.usages = offcut_portfolio(cutting_mode, main_sheet, offcuts, wanted, plan.templates);
            if (!wanted.empty()) take_whole_sheets(stock, caps, wanted, plan.templates);
            break;
        // With plates in stock the offcuts wait until the plates are packed and get only the tail.
        // Without plates they have to take the whole demand here.
        case StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS:
            if (stock.empty()) {
                plan.usages =
                    offcut_portfolio(cutting_mode, main_sheet, offcuts, wanted, plan.templates);
            } else {
                take_whole_sheets(stock, caps, wanted, plan.templates);
            }
            break;
    }
    if (!wanted.empty()) {
        // Plates already used whole are taken off the caps before the cut plates are planned. If
        // the rest cannot be packed, the whole plan fails, including the part already laid.
        const std::vector<StockSheet> left = stock_with_remaining_caps(stock, caps);
        auto rest = pack_sheets_with_caps(capped(input, left, wanted));
        if (!rest) return engine_failure(std::move(rest.error()));
        plan.templates.insert(plan.templates.end(), std::make_move_iterator(rest->begin()),
                              std::make_move_iterator(rest->end()));
    }
    if (stock_usage_order == StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS && !stock.empty() &&
        !offcuts.empty()) {
        // The tail step gets the full pieces list because wanted has lost the entries that whole
        // plates used up. Offcuts taken here are not entered in plan.usages, which pack_portfolio
        // consults only for the full-first order.
        move_tail_onto_offcuts(cutting_mode, main_sheet, offcuts, pieces, plan.templates);
    }
    return plan;
}

EngineResult<std::vector<CuttingTemplate>> pack_portfolio(const PortfolioInput& input) {
    if (input.stock.empty() && input.offcuts.empty()) {
        return engine_failure(
            EngineError::no_feasible_packing(std::string(model::kReasonEmptyStockPool)));
    }
    const std::vector<PanelSpec> wanted = wanted_pieces(input.pieces);
    // Nothing to lay is a success with an empty plan, but only after the stock check above: an
    // empty pool fails even then.
    if (wanted.empty()) return std::vector<CuttingTemplate>{};
    if (input.offcuts.empty()) {
        return pack_sheets_with_caps(capped(input, input.stock, wanted));
    }
    const PortfolioInput on_wanted = rebound(input, input.stock_usage_order, input.offcuts, wanted);
    auto first = pack_by_usage_order(on_wanted);
    if (!first) return engine_failure(std::move(first.error()));
    const PlanMeasures first_measures = plan_measures(first->templates);
    const bool full_first = input.stock_usage_order == StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;

    // Did the offcuts really save plates? Offcuts that save none stay in stock.
    if (input.stock_usage_order != StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS &&
        first_measures.offcut_sheet_count > 0 && !input.stock.empty() &&
        first_measures.plate_count > 0) {
        // The comparison plan uses plates only, with all caps available again. If the first plan
        // has 3 plates plus offcuts, a plates-only plan with 2 wins under either order, while one
        // with 3 at the same cost wins only under full-first. A first plan without plates skips
        // this, as no plan can need fewer. If the plates alone cannot hold the pieces, the first
        // plan stands.
        auto alt = pack_sheets_with_caps(capped(input, input.stock, wanted));
        if (alt) {
            const PlanMeasures m = plan_measures(*alt);
            if (m.plate_count < first_measures.plate_count ||
                (full_first && no_worse_on_plates(m, first_measures))) {
                return std::move(*alt);
            }
        }
    }

    // usages counts layouts, not distinct offcuts, so two layouts on the same offcut id are enough
    // to start the give-back trials.
    if (!full_first || first->usages.size() < 2) return std::move(first->templates);
    return give_back_offcuts(on_wanted, std::move(*first));
}

}  // namespace korva::packer
