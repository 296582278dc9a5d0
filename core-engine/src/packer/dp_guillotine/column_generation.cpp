/*
 * Turns sheet kinds and piece demands into numbered cutting templates.
 * solve_with_column_generation drops pieces without demand, fixes the run's constants in a
 * CgContext and seeds a Pool with DP layouts; generate_columns then alternates programme solves
 * with DP calls that take the duals as piece values. dive_patterns draws whole copies from that
 * pool while DiveState tracks open demand and caps, and trim_surplus edits the cut trees of what
 * was taken too often. Pieces and sheets are known by their position in the context, so neither
 * list may be reordered during a run. Programme value j belongs to pooled pattern j in the same
 * way.
 */
#include "packer/dp_guillotine/column_generation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "packer/dp_guillotine/dp_layout.hpp"
#include "packer/guillotine/cut_tree.hpp"

namespace korva::packer::dp_guillotine {

namespace {

using simplex::LpSolution;
using simplex::SparseLpColumn;

// Generation loop: iterations by the number of active pieces.
constexpr std::size_t kFewPieces = 13;
// The switch is strict: 12 active pieces get 16 rounds, 13 get 12.
constexpr std::size_t kIterationsFewPieces = 16;
constexpr std::size_t kIterationsManyPieces = 12;
// Dual smoothing: the first pricing pass leans this much on the stabilisation centre.
constexpr double kSmoothingAlpha = 0.65;
// A new pattern must price below this reduced cost.
constexpr double kReducedCostTolerance = -1e-5;
// Floor of a pattern's cost, so that a large uncut bonus never makes a sheet free.
constexpr double kMinPatternCost = 0.01;
// Floor of the cost per cut, so that a cut weight of zero still makes the layout with fewer cuts
// the cheaper of two otherwise equal ones.
constexpr double kMinCutCost = 0.002;
// Initial pool: the single piece's value in the one-piece calls.
constexpr double kSinglePieceValue = 100.0;
// Area values are taken per square metre (and half of that as a tie-breaker in diving).
constexpr double kAreaValueScale = 1e6;
constexpr double kAreaBonusScale = 2e6;
// Diving's greedy layout: least value of a piece with open demand, the score per cut and the
// bonus of an uncut full sheet.
constexpr double kMinDiveDual = 0.05;
constexpr double kDiveCutScore = 0.015;
constexpr double kDiveUncutScore = 0.25;

// max(v, floor) that also takes a NaN as the floor.
double at_least(double v, double floor) {
    // A comparison with NaN is false, which selects the floor; std::max(v, floor) would hand the
    // NaN on.
    return v > floor ? v : floor;
}

double net_area_of(const PanelSpec& piece) {
    return static_cast<double>(model::piece_net_area(piece));
}

// An empty answer from the fit check counts as not fitting.
bool fits_sheet(const StockSheet& sheet, const PanelSpec& piece) {
    const auto fits = model::piece_fits_sheet(sheet, piece.width, piece.height);
    return fits.has_value() && *fits;
}

// A sheet kind without a cap row is open throughout; a capped one is open while its row has copies
// left.
bool is_open(const CgContext& ctx, std::size_t sheet, std::span<const Count> remaining_caps) {
    const auto row = ctx.cap_row[sheet];
    return !row || remaining_caps[*row] > 0;
}

// max(cost, 0.01) of the reduced cost in pricing: the plain sheet price, not the area weight.
double pricing_cost(const CgContext& ctx, const StockSheet& sheet, const CuttingTemplate& t) {
    // With a cheapest sheet of 20, a sheet of 30 is priced at 1.5. The result may fall below the
    // pattern floor when the uncut bonus is large; pricing_pass applies the floor.
    const double price = sheet.cost > 0.0 ? sheet.cost / ctx.min_cost : 1.0;
    return price + ctx.cut_cost * t.cut_count - (t.is_uncut_full_sheet ? ctx.uncut_bonus : 0.0);
}

std::uint64_t counts_key(std::uint64_t sheet_index, const std::vector<Count>& counts) {
    // FNV-1a over the sheet and the counts; only a first filter, equal keys are compared.
    std::uint64_t h = 1469598103934665603ull ^ sheet_index;
    for (Count c : counts) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The lists grow together, so columns[j] is the programme's column of patterns[j], and by_key
// leads from a counts hash to that index. Adding outside add() would break this pairing and let
// duplicates in.
struct Pool {
    std::vector<CgPattern> patterns;
    std::vector<SparseLpColumn> columns;
    std::unordered_multimap<std::uint64_t, std::size_t> by_key;

    // Adds the pattern unless one of the same sheet and piece counts is pooled already.
    bool add(CgPattern pattern) {
        const std::uint64_t key = counts_key(pattern.sheet_index, pattern.packed.piece_counts);
        const auto [first, last] = by_key.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const CgPattern& p = patterns[it->second];
            if (p.sheet_index == pattern.sheet_index &&
                p.packed.piece_counts == pattern.packed.piece_counts) {
                return false;
            }
        }
        // The index is recorded before the push, while size() is still the place the pattern will
        // get, and the column is copied before the pattern is moved from.
        by_key.emplace(key, patterns.size());
        columns.push_back(pattern.column);
        patterns.push_back(std::move(pattern));
        return true;
    }
};

std::vector<double> demands_of(std::span<const PanelSpec> pieces) {
    std::vector<double> d;
    d.reserve(pieces.size());
    for (const PanelSpec& p : pieces) d.push_back(static_cast<double>(p.quantity));
    return d;
}

// One entry per cap row, in the order of capped_sheets. make_cg_context lists only sheets that
// have a max_quantity there, so the dereference holds.
std::vector<double> caps_of(const CgContext& ctx) {
    std::vector<double> caps;
    caps.reserve(ctx.capped_sheets.size());
    for (std::size_t s : ctx.capped_sheets)
        caps.push_back(static_cast<double>(*ctx.sheets[s].max_quantity));
    return caps;
}

// False when asked to stop before it was complete.
bool initial_pool(const CgContext& ctx, Pool& pool, DpWorkspace& dp, const StopRequest& stop) {
    // Seeds the pool from each active sheet kind: one call per fitting piece in which only that
    // piece has a value, then one call that values all pieces by net area. The one-piece calls
    // give the first programme columns aimed at every piece, which the area-valued layout alone
    // might leave out.
    const std::size_t n = ctx.pieces.size();
    std::vector<double> values(n, 0.0);
    for (std::size_t s = 0; s < ctx.sheets.size(); ++s) {
        if (!model::is_active_sheet(ctx.sheets[s])) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PanelSpec& piece = ctx.pieces[i];
            if (piece.width == 0 || piece.height == 0 || !fits_sheet(ctx.sheets[s], piece))
                continue;
            if (stop_requested(stop)) return false;
            // The buffer is shared between calls, and after the first sheet it still holds area
            // values, so it is cleared before one piece gets its value.
            std::fill(values.begin(), values.end(), 0.0);
            values[i] = kSinglePieceValue;
            if (auto r = pack_cg_sheet(ctx, s, ctx.pieces, values, dp)) {
                pool.add(make_pattern(std::move(*r), s, ctx));
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            values[i] = net_area_of(ctx.pieces[i]) / kAreaValueScale;
        if (stop_requested(stop)) return false;
        if (auto r = pack_cg_sheet(ctx, s, ctx.pieces, values, dp)) {
            pool.add(make_pattern(std::move(*r), s, ctx));
        }
    }
    return true;
}

// One pricing pass with the given piece values; the number of patterns it added.
std::size_t pricing_pass(const CgContext& ctx, const LpSolution& lp, std::span<const double> values,
                         Pool& pool, DpWorkspace& dp) {
    std::size_t added = 0;
    for (std::size_t s = 0; s < ctx.sheets.size(); ++s) {
        if (!model::is_active_sheet(ctx.sheets[s])) continue;
        auto r = pack_cg_sheet(ctx, s, ctx.pieces, values, dp);
        if (!r) continue;
        const auto row = ctx.cap_row[s];
        // The reduced cost is the pattern's cost plus the dual of its cap row, minus the duals of
        // the pieces it holds. With a cost of 1.0, no cap and two pieces of dual 0.6, it is 1.0 -
        // 1.2 = -0.2, so the layout is offered to the pool.
        double reduced = row ? lp.cap_duals[*row] : 0.0;
        reduced += at_least(pricing_cost(ctx, ctx.sheets[s], r->cutting_template), kMinPatternCost);
        for (std::size_t i = 0; i < r->piece_counts.size(); ++i) {
            // The programme's own duals judge the layout here, not the smoothed values that
            // steered the DP; a layout found with smoothed values must still price below the
            // tolerance under the current solution.
            reduced -= lp.demand_duals[i] * r->piece_counts[i];
        }
        // The negated comparison also refuses a NaN.
        if (!(reduced < kReducedCostTolerance)) continue;
        // A layout that is pooled already is not counted, so a pass that finds nothing but known
        // layouts reports 0 and cannot keep the loop going.
        if (pool.add(make_pattern(std::move(*r), s, ctx))) ++added;
    }
    return added;
}

// Grows the pool round by round: solve, price, add. It ends on a stop request, an infeasible
// programme, a round without a new pattern, the pool limit or the last iteration. None of these is
// an error, since the patterns gathered so far stay usable for the dive.
void generate_columns(const CgContext& ctx, Pool& pool, CgWorkspace& ws, const StopRequest& stop) {
    const std::size_t n = ctx.pieces.size();
    const std::size_t iterations = n < kFewPieces ? kIterationsFewPieces : kIterationsManyPieces;
    const std::vector<double> demands = demands_of(ctx.pieces);
    const std::vector<double> caps = caps_of(ctx);
    std::vector<double> centre(n, 0.0);
    std::vector<double> values(n, 0.0);
    for (std::size_t iteration = 0; iteration < iterations; ++iteration) {
        if (stop_requested(stop)) return;
        const LpSolution lp = simplex::solve_simplex(demands, caps, pool.columns, ws.lp);
        if (!lp.feasible) return;
        bool added = false;
        // The second pass uses the plain duals and runs only when the smoothed one added nothing;
        // without it, smoothing could end the loop while the duals still point to a new layout.
        // With a centre of 1.0 and a dual of 2.0, the first pass uses 0.65 + 0.70 = 1.35 and the
        // second 2.0.
        for (const double alpha : {kSmoothingAlpha, 0.0}) {
            for (std::size_t i = 0; i < n; ++i) {
                values[i] = alpha * centre[i] + (1.0 - alpha) * lp.demand_duals[i];
            }
            if (pricing_pass(ctx, lp, values, pool, ws.dp) > 0) {
                // The centre moves only to values that produced a pattern. It starts at zero, so
                // the first pass of the first round works with 35% of the duals.
                centre = values;
                added = true;
                break;
            }
        }
        if (!added) return;
        // Tested after a round, so the pool can end above the limit: an initial pool of 200
        // patterns still gets one round.
        if (pool.patterns.size() >= kMaxPoolPatterns) return;
    }
}

// Σ min(count, remaining demand).
std::uint64_t coverage(std::span<const Count> counts, std::span<const Count> demand) {
    // Counts {3, 1} against an open demand of {2, 5} cover 2 + 1 = 3; copies beyond the demand
    // earn nothing.
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < counts.size() && i < demand.size(); ++i)
        c += std::min(counts[i], demand[i]);
    return c;
}

// Σ min(count, remaining demand) over a pattern's non-zero counts.
std::uint64_t coverage(const CgPattern& p, std::span<const Count> demand) {
    std::uint64_t c = 0;
    for (const simplex::LpEntry& e : p.column.demand) {
        if (e.row < demand.size()) c += std::min(static_cast<Mm>(e.value), demand[e.row]);
    }
    return c;
}

Count floor_to_count(double x) {
    // The negated test sends NaN and everything below 1 to 0, and the next line keeps the cast in
    // range, since converting a double that does not fit is undefined. 2.9 gives 2.
    if (!(x >= 1.0)) return 0;
    if (x >= static_cast<double>(kMaxCount)) return kMaxCount;
    return static_cast<Count>(x);
}

// What the dive still owes and what it has taken so far. demand follows ctx.pieces and caps
// follows ctx.capped_sheets; take() lowers both as it appends a selection, so the three stay in
// step.
struct DiveState {
    std::vector<Count> demand;
    std::vector<Count> caps;  // by cap row
    std::vector<CgSelection> selections;

    void take(const CuttingTemplate& layout, const std::vector<Count>& counts, std::uint64_t sheet,
              Count copies, const CgContext& ctx) {
        for (std::size_t i = 0; i < demand.size() && i < counts.size(); ++i) {
            // The product is formed in 64 bits and then clamped against the demand. Three copies
            // with 4 pieces each against a demand of 10 use 12 and leave 0; the 2 extra pieces
            // remain in the selection for trim_surplus.
            const std::uint64_t used = static_cast<std::uint64_t>(copies) * counts[i];
            demand[i] = used >= demand[i] ? 0 : demand[i] - static_cast<Mm>(used);
        }
        if (const auto row = ctx.cap_row[sheet]) caps[*row] = sat_sub(caps[*row], copies);
        CgSelection sel;
        sel.cutting_template = layout;
        sel.cutting_template.repeat_count = copies;
        sel.piece_counts = counts;
        sel.sheet_index = sheet;
        selections.push_back(std::move(sel));
    }
};

// Step 2: the most used pattern, rounded down; false when rounding gives nothing.
bool dive_by_rounding(std::span<const CgPattern> pool, const LpSolution& lp, const CgContext& ctx,
                      DiveState& state) {
    // An index equal to the pool size means that nothing is chosen yet.
    std::size_t chosen = pool.size();
    Mm chosen_copies = 0;
    for (std::size_t j = 0; j < pool.size(); ++j) {
        // A pattern without open demand is passed over, since taking it would spend a step and
        // sheets without progress.
        if (coverage(pool[j], state.demand) == 0) continue;
        const Count copies = floor_to_count(j < lp.values.size() ? lp.values[j] : 0.0);
        if (copies < 1) continue;
        // The most whole copies win, then the larger used area; on a full tie the later pattern
        // replaces the earlier one.
        if (chosen == pool.size() || copies > chosen_copies ||
            (copies == chosen_copies &&
             pool[j].packed.used_area >= pool[chosen].packed.used_area)) {
            chosen = j;
            chosen_copies = copies;
        }
    }
    if (chosen == pool.size()) return false;
    const CgPattern& p = pool[chosen];
    Count k = chosen_copies;
    // The cap is applied to the chosen pattern alone. If its row is used up, the step reports
    // false and dive_patterns moves on to its next means.
    if (const auto row = ctx.cap_row[p.sheet_index]) k = std::min(k, state.caps[*row]);
    if (k < 1) return false;
    state.take(p.packed.cutting_template, p.packed.piece_counts, p.sheet_index, k, ctx);
    return true;
}

// Step 3: a fresh DP layout of the open demand on the best open sheet.
bool dive_by_greedy_layout(const LpSolution& lp, const CgContext& ctx, DiveState& state,
                           DpWorkspace& dp) {
    const std::size_t n = ctx.pieces.size();
    // The full list is kept, with quantities replaced by the open demand, so that the counts of a
    // fresh layout line up with state.demand. Finished pieces stay in it with quantity and value
    // 0.
    std::vector<PanelSpec> remaining = ctx.pieces;
    std::vector<double> values(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        remaining[i].quantity = state.demand[i];
        if (state.demand[i] == 0) continue;
        const double net = net_area_of(ctx.pieces[i]);
        // A piece of 0.5 m² adds a tie-breaker of 0.25. With a dual of 0.02 its value is 0.05 +
        // 0.25 = 0.30; without a feasible programme there are no duals to use, and it is 0.5 +
        // 0.25 = 0.75.
        values[i] = lp.feasible ? at_least(lp.demand_duals[i], kMinDiveDual) + net / kAreaBonusScale
                                : net / kAreaValueScale + net / kAreaBonusScale;
    }
    std::optional<DpPackedSheet> best;
    std::size_t best_sheet = 0;
    double best_score = 0.0;
    for (std::size_t s = 0; s < ctx.sheets.size(); ++s) {
        if (!is_open(ctx, s, state.caps)) continue;
        auto r = pack_cg_sheet(ctx, s, remaining, values, dp);
        if (!r) continue;
        bool within = true;
        // A layout may not exceed any open demand and must cover some of it, so whatever is
        // accepted below makes progress without surplus.
        for (std::size_t i = 0; i < n; ++i)
            within = within && r->piece_counts[i] <= state.demand[i];
        if (!within || coverage(r->piece_counts, state.demand) == 0) continue;
        const StockSheet& sheet = ctx.sheets[s];
        const Mm2 area = area_of(sheet.width, sheet.height);
        const CuttingTemplate& t = r->cutting_template;
        // The used share of the sheet, less a charge per cut: 80% used with 4 cuts scores 0.80 -
        // 0.06 = 0.74, while an uncut full sheet at 60% scores 0.85. The divisor is at least 1, so
        // an empty sheet area cannot divide by zero.
        const double score =
            static_cast<double>(r->used_area) / (area < 2 ? 1.0 : static_cast<double>(area)) -
            kDiveCutScore * t.cut_count + (t.is_uncut_full_sheet ? kDiveUncutScore : 0.0);
        // The comparison is strict, so the earlier sheet kind keeps a tie.
        if (!best || score > best_score) {
            best = std::move(r);
            best_sheet = s;
            best_score = score;
        }
    }
    if (!best) return false;
    // As many copies as every piece in the layout can take without surplus: open demands of 7 and
    // 4 with counts of 2 and 1 allow min(3, 4) = 3. The sheet's remaining cap may lower this
    // further.
    Count copies = kMaxCount;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (best->piece_counts[i] == 0) continue;
        copies = std::min(copies, state.demand[i] / best->piece_counts[i]);
        any = true;
    }
    if (!any) copies = 1;
    if (const auto row = ctx.cap_row[best_sheet]) copies = std::min(copies, state.caps[*row]);
    copies = std::max<Mm>(copies, 1);
    state.take(best->cutting_template, best->piece_counts, best_sheet, copies, ctx);
    return true;
}

// Step 4: one copy of the pattern on an open sheet that covers most of the open demand.
bool dive_by_last_resort(std::span<const CgPattern> pool, const LpSolution& lp,
                         const CgContext& ctx, DiveState& state) {
    std::size_t chosen = pool.size();
    std::uint64_t chosen_coverage = 0;
    double chosen_value = 0.0;
    for (std::size_t j = 0; j < pool.size(); ++j) {
        const CgPattern& p = pool[j];
        if (!is_open(ctx, p.sheet_index, state.caps)) continue;
        // Covers some open demand when its coverage is above 0.
        const std::uint64_t c = coverage(p, state.demand);
        if (c == 0) continue;
        const double x = j < lp.values.size() ? lp.values[j] : 0.0;
        // Equal coverage goes to the pattern with the higher programme value, and to the later one
        // if those are equal too.
        if (chosen == pool.size() || c > chosen_coverage ||
            (c == chosen_coverage && !(x < chosen_value))) {
            chosen = j;
            chosen_coverage = c;
            chosen_value = x;
        }
    }
    if (chosen == pool.size()) return false;
    const CgPattern& p = pool[chosen];
    // The layout is taken whole even where it holds more than is open, so this step can create
    // surplus.
    state.take(p.packed.cutting_template, p.packed.piece_counts, p.sheet_index, 1, ctx);
    return true;
}

// Every dive step takes one layout, and the kinds it covers lie side by side on one sheet, so
// the dive needs at least as many steps as the sheets the kinds' net areas, once each, fill.
bool dive_cannot_finish(const CgContext& ctx) {
    Mm2 largest_sheet = 0;
    for (const StockSheet& s : ctx.sheets)
        largest_sheet = std::max(largest_sheet, area_of(s.width, s.height));
    std::uint64_t kinds_area = 0;
    for (const PanelSpec& p : ctx.pieces)
        kinds_area = sat_add64(kinds_area, model::piece_net_area(p));
    // With a largest sheet of 3 m² the limit is 128 x 3 = 384 m². Quantities are left out because
    // one step may take many copies of its layout. Saturating arithmetic keeps huge inputs from
    // wrapping to a small product.
    return largest_sheet > 0 && kinds_area > sat_mul64(largest_sheet, kMaxDiveSteps);
}

EngineError failure(std::string_view reason) {
    return EngineError::no_feasible_packing(std::string(reason));
}

// Rebuilds a trimmed template from its edited tree.
void refresh_template(CuttingTemplate& t, const StockSheet& sheet, bool grain_locked,
                      std::span<const PanelSpec> pieces) {
    // The tree must be present; trim_surplus checks that before it calls.
    const GuillotineNode& tree = *t.bsp_tree;
    guillotine::TreeOutput leaves;
    guillotine::collect_tree_output(tree,
                                    {.min_usable_offcut = sheet.min_usable_offcut,
                                     .has_grain = grain_locked,
                                     .id_prefix = kDpOffcutIdPrefix},
                                    leaves);
    t.placements = std::move(leaves.placements);
    t.generated_offcuts = std::move(leaves.offcuts);
    // An emptied template keeps its old figures, which is acceptable because trim_surplus drops it
    // straight afterwards.
    if (t.placements.empty()) return;
    const Mm2 used = leaves.used_area;
    t.usable_offcut_area_mm2 = leaves.usable_offcut_area;
    // A trim recorded on the template takes precedence over the sheet's own.
    const Mm trim = t.edge_trim.value_or(sheet.edge_trim);
    const model::CutStats cuts =
        model::tree_cut_stats(tree, trim, t.sheet_width, t.sheet_height, t.is_offcut);
    t.cut_count = cuts.count;
    t.cut_length_mm = cuts.length_mm;
    const Mm2 sheet_area = area_of(t.sheet_width, t.sheet_height);
    // Used area is capped at the sheet's, which keeps the difference from going below zero. With
    // 2.4 m² used of 3 m² the waste is 20%.
    t.waste_percent = sheet_area == 0
                          ? 0.0
                          : 100.0 * static_cast<double>(sheet_area - std::min(used, sheet_area)) /
                                static_cast<double>(sheet_area);
    t.is_uncut_full_sheet = t.cut_count == 0 && !t.is_offcut && t.placements.size() == 1;
    apply_piece_cutouts(t, nullptr, pieces);
}

bool holds_panel(const CuttingTemplate& t, std::string_view id) {
    return std::any_of(t.placements.begin(), t.placements.end(),
                       [&](const PlacedPiece& p) { return p.panel_id == id; });
}

}  // namespace

CgContext make_cg_context(std::span<const StockSheet> sheets,
                          std::span<const PanelSpec> active_pieces, double cut_weight,
                          double uncut_weight) {
    CgContext ctx;
    ctx.sheets = sheets;
    ctx.pieces.assign(active_pieces.begin(), active_pieces.end());
    // Infinity marks that no sheet has a positive cost; it is replaced by 1 below, so that later
    // divisions leave prices unscaled.
    double min_cost = std::numeric_limits<double>::infinity();
    Mm2 min_area = std::numeric_limits<Mm2>::max();
    for (const StockSheet& s : sheets) {
        if (s.cost > 0.0) min_cost = std::min(min_cost, s.cost);
        min_area = std::min(min_area, area_of(s.width, s.height));
    }
    ctx.min_cost = std::isfinite(min_cost) ? min_cost : 1.0;
    // Weights arrive in thousandths: 5 becomes 0.005, while 1 would be 0.001 and is raised to
    // 0.002.
    ctx.cut_cost = at_least(cut_weight / 1000.0, kMinCutCost);
    ctx.uncut_bonus = at_least(uncut_weight / 1000.0, 0.0);
    const double area_divisor = min_area < 2 ? 1.0 : static_cast<double>(min_area);
    ctx.cap_row.resize(sheets.size());
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const StockSheet& sheet = sheets[s];
        ctx.grain_locked.push_back(model::grain_is_locked(sheet));
        // Priced sheets weigh in relative to the cheapest, unpriced ones relative to the smallest
        // area. Costs of 40 and 50 give 1 and 1.25; an unpriced sheet twice the smallest area
        // gives 2.
        ctx.sheet_weight.push_back(sheet.cost > 0.0
                                       ? sheet.cost / ctx.min_cost
                                       : static_cast<double>(area_of(sheet.width, sheet.height)) /
                                             area_divisor);
        if (sheet.max_quantity.has_value()) {
            // The row number is read before the push, so it is the position the sheet is about to
            // take in capped_sheets.
            ctx.cap_row[s] = ctx.capped_sheets.size();
            ctx.capped_sheets.push_back(s);
        }
    }
    return ctx;
}

CgPattern make_pattern(DpPackedSheet packed, std::size_t sheet_index, const CgContext& ctx) {
    CgPattern p;
    p.sheet_index = sheet_index;
    // The row of an entry is the piece's position in ctx.pieces; zero counts are left out of the
    // sparse column. The cap coefficient is 1, since a copy of the pattern uses one sheet.
    for (std::size_t i = 0; i < packed.piece_counts.size(); ++i) {
        if (packed.piece_counts[i] != 0)
            p.column.demand.push_back(
                {static_cast<std::uint32_t>(i), static_cast<double>(packed.piece_counts[i])});
    }
    if (const auto row = ctx.cap_row[sheet_index])
        p.column.caps.push_back({static_cast<std::uint32_t>(*row), 1.0});
    const CuttingTemplate& t = packed.cutting_template;
    // A sheet of weight 1 with 5 cuts at 0.002 costs 1.01. The floor keeps the cost positive when
    // the uncut bonus outweighs the sheet.
    p.column.cost = at_least(ctx.sheet_weight[sheet_index] + ctx.cut_cost * t.cut_count -
                                 (t.is_uncut_full_sheet ? ctx.uncut_bonus : 0.0),
                             kMinPatternCost);
    // Moved last, because t refers into packed and is read for the cost above.
    p.packed = std::move(packed);
    return p;
}

std::optional<DpPackedSheet> pack_cg_sheet(const CgContext& ctx, std::size_t sheet_index,
                                           std::span<const PanelSpec> pieces,
                                           std::span<const double> values, DpWorkspace& workspace) {
    const StockSheet& s = ctx.sheets[sheet_index];
    // Seeds, pricing and the dive all pack through here, so their layouts share one frame per
    // sheet and the same cut penalty that make_pattern charges.
    const DpSheet sheet{.frame = model::stock_frame(s), .cut_penalty = ctx.cut_cost};
    return pack_sheet_dp(sheet, pieces, values, workspace);
}

EngineResult<std::vector<CgSelection>> dive_patterns(std::span<const CgPattern> pool,
                                                     const CgContext& ctx, CgWorkspace& ws,
                                                     const StopRequest& stop) {
    // The columns stay fixed for the whole dive; only the demands and caps shrink, and the
    // programme is solved again for them at every step.
    std::vector<SparseLpColumn> columns;
    columns.reserve(pool.size());
    for (const CgPattern& p : pool) columns.push_back(p.column);
    DiveState state;
    for (const PanelSpec& p : ctx.pieces) state.demand.push_back(p.quantity);
    for (std::size_t s : ctx.capped_sheets) state.caps.push_back(*ctx.sheets[s].max_quantity);
    std::vector<double> demands(state.demand.size());
    std::vector<double> caps(state.caps.size());

    for (std::size_t step = 0; step < kMaxDiveSteps; ++step) {
        if (std::all_of(state.demand.begin(), state.demand.end(), [](Mm d) { return d == 0; }))
            break;
        std::copy(state.demand.begin(), state.demand.end(), demands.begin());
        std::copy(state.caps.begin(), state.caps.end(), caps.begin());
        const LpSolution lp = simplex::solve_simplex(demands, caps, columns, ws.lp);
        if (lp.feasible && dive_by_rounding(pool, lp, ctx, state)) continue;
        // Asked only after rounding gave nothing, so a stopped run still rounds for as long as the
        // programme yields whole copies.
        const bool stopped = stop_requested(stop);
        if (!stopped && dive_by_greedy_layout(lp, ctx, state, ws.dp)) continue;
        if (pool.empty() || !dive_by_last_resort(pool, lp, ctx, state)) {
            return engine_failure(failure(stopped ? kReasonCgStopped : model::kReasonCgDivingFailed));
        }
    }
    // The loop also ends when its steps run out, so open demand has to be checked once more.
    if (std::any_of(state.demand.begin(), state.demand.end(), [](Mm d) { return d > 0; })) {
        return engine_failure(failure(model::kReasonCgCapsFailed));
    }
    return std::move(state.selections);
}

std::vector<CuttingTemplate> trim_surplus(std::vector<CgSelection> selections,
                                          std::span<const PanelSpec> active_pieces,
                                          std::span<const StockSheet> sheets) {
    for (std::size_t i = 0; i < active_pieces.size(); ++i) {
        const PanelSpec& piece = active_pieces[i];
        // Counted afresh for each piece, because trimming an earlier piece can split, move or drop
        // selections.
        std::uint64_t produced = 0;
        for (const CgSelection& sel : selections) {
            if (i < sel.piece_counts.size()) {
                produced += static_cast<std::uint64_t>(sel.cutting_template.repeat_count) *
                            sel.piece_counts[i];
            }
        }
        while (produced > piece.quantity) {
            std::size_t at = selections.size();
            // Searching from the back finds a copy that was just trimmed first, as it is pushed to
            // the end. Further surplus of the same piece therefore comes out of that copy while it
            // still holds one, which spares the other layouts.
            for (std::size_t k = selections.size(); k-- > 0;) {
                if (holds_panel(selections[k].cutting_template, piece.id)) {
                    at = k;
                    break;
                }
            }
            if (at == selections.size()) break;  // no layout can give this surplus back
            CgSelection work;
            // A repeated layout is split so that one copy changes and the rest keep theirs: a
            // repeat count of 5 becomes 4 plus an edited single. A layout with one copy is taken
            // out of the list and edited itself.
            if (selections[at].cutting_template.repeat_count >= 2) {
                selections[at].cutting_template.repeat_count -= 1;
                work = selections[at];
                work.cutting_template.repeat_count = 1;
            } else {
                work = std::move(selections[at]);
                selections.erase(selections.begin() + static_cast<std::ptrdiff_t>(at));
            }
            CuttingTemplate& t = work.cutting_template;
            // A layout that lists a placement without a tree leaf cannot be trimmed; keep it.
            if (!t.bsp_tree || !remove_piece_by_id(*t.bsp_tree, piece.id)) {
                selections.push_back(std::move(work));
                break;
            }
            --produced;
            if (i < work.piece_counts.size() && work.piece_counts[i] > 0) --work.piece_counts[i];
            // This changes the tree, so it has to come before refresh_template, which reads
            // placements, offcuts and cuts from it.
            merge_waste_splits(*t.bsp_tree);
            const StockSheet& sheet = sheets[work.sheet_index];
            refresh_template(t, sheet, model::grain_is_locked(sheet), active_pieces);
            // A layout without pieces is left out of the list, which saves its sheet; the loop
            // then goes on with any surplus that remains.
            if (t.placements.empty()) continue;
            t.repeat_count = 1;
            selections.push_back(std::move(work));
        }
    }
    std::vector<CuttingTemplate> templates;
    templates.reserve(selections.size());
    for (CgSelection& sel : selections) templates.push_back(std::move(sel.cutting_template));
    return templates;
}

void assign_template_ids(std::vector<CuttingTemplate>& templates) {
    for (std::size_t i = 0; i < templates.size(); ++i) {
        // Numbers follow list positions, so this has to run after trimming, which adds, drops and
        // moves layouts.
        templates[i].template_id = fmt::format("T-DP-{}", i + 1);
    }
}

EngineResult<std::vector<CuttingTemplate>> solve_with_column_generation(
    std::span<const StockSheet> sheets, std::span<const PanelSpec> pieces, double cut_weight,
    double uncut_weight, const StopRequest& stop) {
    std::vector<PanelSpec> active;
    for (const PanelSpec& p : pieces) {
        if (p.quantity > 0) active.push_back(p);
    }
    // Nothing to cut is a success with an empty list, even when there are no sheets either.
    if (active.empty()) return std::vector<CuttingTemplate>{};
    if (sheets.empty()) return engine_failure(failure(model::kReasonEmptyPlatePool));
    for (const PanelSpec& piece : active) {
        // One sheet kind that takes the piece is enough. Finding a misfit here names the piece in
        // the error, before any DP call is spent.
        const bool fits = std::any_of(sheets.begin(), sheets.end(),
                                      [&](const StockSheet& s) { return fits_sheet(s, piece); });
        if (!fits) {
            return engine_failure(failure(fmt::format(fmt::runtime(model::kReasonPanelFitsNoSheet),
                                                      piece.id, piece.width, piece.height)));
        }
    }
    const CgContext ctx = make_cg_context(sheets, active, cut_weight, uncut_weight);
    // Uses the caps reason in advance, since the dive would run out of steps with demand still
    // open.
    if (dive_cannot_finish(ctx)) return engine_failure(failure(model::kReasonCgCapsFailed));
    CgWorkspace ws;
    Pool pool;
    // A stop matters differently by stage: here it ends the run with an error, while
    // generate_columns merely returns early and leaves its patterns to the dive.
    if (!initial_pool(ctx, pool, ws.dp, stop)) return engine_failure(failure(kReasonCgStopped));
    generate_columns(ctx, pool, ws, stop);
    auto selections = dive_patterns(pool.patterns, ctx, ws, stop);
    if (!selections) return std::unexpected(std::move(selections.error()));
    std::vector<CuttingTemplate> templates =
        trim_surplus(std::move(*selections), ctx.pieces, sheets);
    assign_template_ids(templates);
    return templates;
}

}  // namespace korva::packer::dp_guillotine
