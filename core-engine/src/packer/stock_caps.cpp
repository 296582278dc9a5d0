/*
 * Packs pieces onto plate kinds whose quantities may be capped. pack_sheets_with_caps builds up to
 * four rival plans: column generation, a repeated pattern, a sheet-by-sheet pass in the requested
 * cutting mode and, for free cutting without cut-outs, a guillotine pass as well. Each plan works
 * on its own copy of the demand and the caps, so a plan that fails simply drops out without
 * disturbing the others. The plans left over go to select_best_scored, which picks the one
 * returned.
 */
#include "packer/stock_caps.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "packer/dp_guillotine/column_generation.hpp"
#include "packer/dp_guillotine/dp_sheet_packer.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/free_cut/multi_sheet_packer.hpp"
#include "packer/guillotine/bsp_packer.hpp"
#include "packer/guillotine/greedy_packer.hpp"

namespace korva::packer {

namespace {


// Below this many piece kinds the repeated-pattern plan is tried even without column generation.
constexpr std::size_t kPatternSearchMaxKinds = 7;
// The whole-plate test values its single piece so that placing it always pays.
constexpr double kWholePlateValue = 1000000.0;
constexpr double kMinPatternCutPenalty = 0.002;

// The limit is divided instead of multiplying first, so the overflow is seen before it happens;
// the test for 0 guards that division. A saturated product keeps the demand total huge, and the
// area test in pattern_for_divisor then rejects the plate instead of comparing a wrapped number.
Mm2 sat_mul64(Mm2 a, Mm2 b) {
    if (a != 0 && b > std::numeric_limits<Mm2>::max() / a) return std::numeric_limits<Mm2>::max();
    return a * b;
}

// Cut-outs can sit in the list or in the single optional field, so both have to be checked.
bool is_notched(const PanelSpec& p) { return !p.cutouts.empty() || p.cutout.has_value(); }

bool any_notched(const std::vector<PanelSpec>& pieces) {
    return std::any_of(pieces.begin(), pieces.end(), is_notched);
}

// A notched piece with copies still to lay; one wanted 0 times needs no free-cut pass.
bool notched_demand_open(const std::vector<PanelSpec>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [](const PanelSpec& p) { return is_notched(p) && p.quantity > 0; });
}

// A: column generation; in free-cut mode with cut-outs the notched pieces are first laid sheet
// by sheet with free-cut layouts, which column generation cannot make.
std::optional<std::vector<CuttingTemplate>> column_generation_plan(bool notched_free_cut,
                                                                   const CappedPacking& input) {
    const std::vector<StockSheet>& stock = input.stock;
    const std::vector<PanelSpec>& pieces = input.pieces;
    const double cut_weight = input.weights.cut_weight;
    const double uncut_weight = input.weights.uncut_weight;
    const StopRequest& stop = input.stop;
    if (!notched_free_cut) {
        // No result here only means that this plan is missing; pack_sheets_with_caps goes on with
        // the others.
        auto r = dp_guillotine::solve_with_column_generation(stock, pieces, cut_weight, uncut_weight, stop);
        if (!r) return std::nullopt;
        return std::move(*r);
    }
    std::vector<PanelSpec> wanted = pieces;
    RemainingCaps caps = remaining_caps_of(stock);
    std::vector<CuttingTemplate> templates;
    while (notched_demand_open(wanted)) {
        std::optional<PackedSheet> kept;
        std::size_t kept_position = 0;
        for (std::size_t i = 0; i < stock.size(); ++i) {
            if (caps[i] == 0) continue;
            const StockSheet& s = stock[i];
            // All wanted pieces are offered, not just the notched ones, so plain pieces can fill
            // the space around them.
            auto layout = free_cut::pack_sheet_maxrects(model::stock_frame(s),
                                                        free_cut::resolved_sheet_grain(s), wanted);
            if (!layout) continue;
            // A sheet without a notched piece would leave the notched demand as it was, and the
            // loop runs until that demand is gone.
            const bool holds_notched = std::any_of(wanted.begin(), wanted.end(), [&](const PanelSpec& p) {
                return is_notched(p) && layout->panel_counts.contains(p.id);
            });
            if (!holds_notched) continue;
            // The layout with the most used area wins over all plate kinds. The comparison is
            // strict, so on a tie the kind listed first in stock stays.
            if (!kept || layout->used_area > kept->used_area) {
                kept = std::move(layout);
                kept_position = i;
            }
        }
        // Notched pieces are still open but no plate left can take one, so the whole plan is given
        // up, together with the sheets already laid.
        if (!kept) return std::nullopt;
        const Count repeat = apply_sheet_repeats(wanted, kept->panel_counts, caps[kept_position]);
        use_plates(caps, stock, kept_position, repeat);
        kept->cutting_template.repeat_count = repeat;
        templates.push_back(std::move(kept->cutting_template));
    }
    if (wanted.empty()) return templates;
    // Column generation gets only the demand and the plates that the free-cut sheets left over, so
    // both parts together stay within the caps.
    auto rest = dp_guillotine::solve_with_column_generation(stock_with_remaining_caps(stock, caps),
                                                            wanted, cut_weight, uncut_weight, stop);
    if (!rest) return std::nullopt;
    templates.insert(templates.end(), std::make_move_iterator(rest->begin()),
                     std::make_move_iterator(rest->end()));
    return templates;
}

// Whole plates of B: a piece the size of an untrimmed plate, confirmed by the DP packer.
void take_whole_plates_for_pattern(const std::vector<StockSheet>& stock, RemainingCaps& caps,
                                   std::vector<PanelSpec>& wanted,
                                   std::vector<CuttingTemplate>& templates) {
    for (PanelSpec& piece : wanted) {
        for (std::size_t i = 0; i < stock.size(); ++i) {
            const StockSheet& s = stock[i];
            if (s.edge_trim != 0 || caps[i] == 0 || piece.quantity == 0) continue;
            const bool unturned = piece.width == s.width && piece.height == s.height;
            const bool turned = !unturned && piece.rotatable && !model::grain_is_locked(s) &&
                                piece.height == s.width && piece.width == s.height;
            if (!unturned && !turned) continue;
            const Count n = std::min(piece.quantity, caps[i]);
            // The spec is narrowed to the copies that can be served. The spans below refer to this
            // local copy and to the local value, which both outlive the call.
            PanelSpec one = piece;
            one.quantity = n;
            // Only untrimmed plates come here, so the plate's own frame is the whole plate.
            const dp_guillotine::DpSheet sheet{.frame = model::stock_frame(s), .cut_penalty = 0.0};
            const double value = kWholePlateValue;
            auto dp = dp_guillotine::pack_sheet_dp(sheet, std::span<const PanelSpec>(&one, 1),
                                                   std::span<const double>(&value, 1));
            // The DP layout must be the uncut plate itself, filled by one placement of the full
            // size in the expected turn. Otherwise the next kind is tried; nothing has been booked
            // at this point.
            if (!dp || !dp->cutting_template.is_uncut_full_sheet ||
                dp->cutting_template.placements.empty()) {
                continue;
            }
            const PlacedPiece& first = dp->cutting_template.placements.front();
            if (first.width != s.width || first.height != s.height || first.rotated != turned) {
                continue;
            }
            dp->cutting_template.repeat_count = n;
            templates.push_back(std::move(dp->cutting_template));
            piece.quantity -= n;
            use_plates(caps, stock, i, n);
            break;
        }
    }
    std::erase_if(wanted, [](const PanelSpec& p) { return p.quantity == 0; });
}

// One sheet that holds exactly 1/k of the demand, tried by the BSP packer and then the DP
// packer.
std::optional<CuttingTemplate> pattern_for_divisor(const std::vector<StockSheet>& stock,
                                                   const RemainingCaps& caps,
                                                   const std::vector<PanelSpec>& wanted, Count k,
                                                   double cut_weight) {
    // With 6 and 4 pieces wanted and k = 2, the sheet must hold exactly 3 and 2.
    const std::vector<PanelSpec> scaled = fold_demand_items(wanted, k);
    Mm2 total = 0;
    for (const PanelSpec& p : scaled) {
        total = sat_add64(total, sat_mul64(model::piece_net_area(p), p.quantity));
    }
    const std::vector<double> values = fold_net_areas(scaled);
    for (std::size_t i = 0; i < stock.size(); ++i) {
        const StockSheet& s = stock[i];
        // The pattern is cut k times from one plate kind, so that kind needs at least k plates
        // left. The area test is a cheap early rejection: a plate smaller than the net area of the
        // pieces can never hold them.
        if (caps[i] < k || area_of(s.width, s.height) < total) continue;
        auto bsp = guillotine::guillotine_bsp_pack(s, scaled);
        // More than one template, or a repeated one, means the share did not fit on a single
        // sheet.
        if (bsp && bsp->size() == 1 && bsp->front().repeat_count == 1) return std::move(bsp->front());
        // The penalty follows the cut weight but has a floor: a weight of 5 gives 0.005, while a
        // weight of 1 would give 0.001 and is raised to 0.002.
        const dp_guillotine::DpSheet sheet{
            .frame = model::stock_frame(s),
            .cut_penalty = std::max(cut_weight / 1000.0, kMinPatternCutPenalty)};
        auto dp = dp_guillotine::pack_sheet_dp(sheet, scaled, values);
        if (!dp) continue;
        // A DP layout may leave pieces out, so each count is compared with its share. A piece
        // without an entry in piece_counts counts as 0. One missing copy rules the layout out,
        // since repeating it k times would miss the demand.
        bool exact = true;
        for (std::size_t j = 0; j < scaled.size() && exact; ++j) {
            const Mm placed = j < dp->piece_counts.size() ? dp->piece_counts[j] : 0;
            exact = placed == scaled[j].quantity;
        }
        if (exact) return std::move(dp->cutting_template);
    }
    return std::nullopt;
}

// B: whole plates, then one pattern cut k times when the remaining quantities share k.
std::optional<std::vector<CuttingTemplate>> repeated_pattern_plan(
    const std::vector<StockSheet>& stock, const std::vector<PanelSpec>& pieces, double cut_weight) {
    std::vector<PanelSpec> wanted;
    for (const PanelSpec& p : pieces) {
        if (p.quantity > 0) wanted.push_back(p);
    }
    RemainingCaps caps = remaining_caps_of(stock);
    std::vector<CuttingTemplate> templates;
    take_whole_plates_for_pattern(stock, caps, wanted, templates);
    if (wanted.empty()) return templates;

    Count g = 0;
    // Starting from 0 works because gcd(0, x) is x. Quantities 12 and 8 give g = 4.
    for (const PanelSpec& p : wanted) g = std::gcd(g, p.quantity);
    // Without a common factor of at least 2 nothing can repeat. The whole plates taken above are
    // dropped along with the plan.
    if (g < 2) return std::nullopt;
    std::vector<Count> divisors{g};
    // For g = 4 the first try is a quarter of the demand on one sheet, cut 4 times, then half of
    // it, cut twice. For g = 2 the half would be 1, which is no repeat. The first divisor that
    // works is taken and the other is not compared.
    if (g % 2 == 0 && g > 2) divisors.push_back(g / 2);
    for (const Count k : divisors) {
        auto pattern = pattern_for_divisor(stock, caps, wanted, k, cut_weight);
        if (!pattern) continue;
        pattern->repeat_count = k;
        templates.push_back(std::move(*pattern));
        // The numbering covers the whole plates as well as the pattern, so the ids run from T-K-1
        // without gaps.
        for (std::size_t i = 0; i < templates.size(); ++i) {
            templates[i].template_id = fmt::format("T-K-{}", i + 1);
        }
        return templates;
    }
    return std::nullopt;
}

// The pass score of a sheet layout: the price per square metre placed, raised by 35 % of the
// waste ratio, when every plate is priced; otherwise the waste ratio alone.
std::int64_t pass_score(const StockSheet& s, const PackedSheet& layout, bool all_priced) {
    const Mm2 area = area_of(s.width, s.height);
    const double waste = area == 0 ? 1.0
                                   : static_cast<double>(area > layout.used_area ? area - layout.used_area : 0) /
                                         static_cast<double>(area);
    if (all_priced) {
        // The floor equals 1 mm² and keeps the division below defined.
        const double placed_m2 = std::max(static_cast<double>(layout.used_area) / 1e6, 1e-6);
        return round_score(1000.0 * (1.0 + 0.35 * waste) * s.cost / placed_m2);
    }
    return round_score(1000000.0 * waste);
}

// free_cut is passed separately from the cutting mode because a free-cut job also runs a
// guillotine pass.
std::optional<PackedSheet> pack_one_sheet(bool free_cut, const StockSheet& s,
                                          const std::vector<PanelSpec>& wanted) {
    if (free_cut) {
        return free_cut::pack_sheet_maxrects(model::stock_frame(s),
                                             free_cut::resolved_sheet_grain(s), wanted);
    }
    return guillotine::pack_sheet_greedy(model::stock_frame(s), wanted);
}

// The plate kinds a piece cannot do without: a piece that only one capped kind can take keeps
// the pass on that kind. Fails on a piece that no kind with plates left can take.
EngineResult<std::vector<std::size_t>> forced_sheets(const std::vector<StockSheet>& stock,
                                                    const RemainingCaps& caps,
                                                    const std::vector<PanelSpec>& wanted) {
    std::vector<std::size_t> forced;
    for (const PanelSpec& piece : wanted) {
        std::optional<std::size_t> only;
        std::size_t eligible = 0;
        for (std::size_t i = 0; i < stock.size(); ++i) {
            if (!sheet_accepts_piece(caps, i, stock[i], piece)) continue;
            ++eligible;
            // Holds the last kind that accepts the piece, so it names the sole kind only when
            // eligible is 1.
            only = i;
        }
        if (eligible == 0) {
            return engine_failure(EngineError::no_feasible_packing(fmt::format(
                fmt::runtime(model::kReasonCapsPanelTooLarge), piece.id, piece.width, piece.height)));
        }
        // Only a capped kind is forced, because only its plates can be used up by other pieces
        // first. A piece that fits just an uncapped kind can wait. Each kind is entered once, even
        // if several pieces depend on it.
        if (eligible == 1 && stock[*only].max_quantity &&
            std::find(forced.begin(), forced.end(), *only) == forced.end()) {
            forced.push_back(*only);
        }
    }
    return forced;
}

}  // namespace

// A position beyond the caps, a used-up kind and a piece with a zero side are all refused. An
// error from the fit check also counts as not fitting and is not passed on.
bool sheet_accepts_piece(const RemainingCaps& caps, std::size_t position, const StockSheet& sheet,
                         const PanelSpec& piece) {
    if (position >= caps.size() || caps[position] == 0) return false;
    if (piece.width == 0 || piece.height == 0) return false;
    const EngineResult<bool> fits = model::piece_fits_sheet(sheet, piece.width, piece.height);
    return fits.has_value() && *fits;
}

// Integer division drops the remainder: 6 copies with k = 4 become 1. The pattern plan passes only
// divisors shared by all quantities, so nothing is lost there. A k of 0 returns the pieces
// unchanged instead of dividing by zero.
std::vector<PanelSpec> fold_demand_items(const std::vector<PanelSpec>& pieces, Count k) {
    std::vector<PanelSpec> out = pieces;
    if (k == 0) return out;
    for (PanelSpec& p : out) p.quantity /= k;
    return out;
}

std::vector<double> fold_net_areas(const std::vector<PanelSpec>& pieces) {
    std::vector<double> out;
    out.reserve(pieces.size());
    for (const PanelSpec& p : pieces) {
        // The fixed 1000 makes the number of pieces weigh far more than their size: two pieces of
        // 100000 mm² are worth 2000.2 together, one of 2500000 mm² only 1002.5. This steers the DP
        // packer towards laying every copy.
        out.push_back(static_cast<double>(model::piece_net_area(p)) / 1000000.0 + 1000.0);
    }
    return out;
}

EngineResult<std::vector<CuttingTemplate>> pack_remaining_pieces(
    bool free_cut, const std::vector<StockSheet>& stock, const std::vector<PanelSpec>& pieces) {
    // A single plate kind without a cap leaves nothing to choose between kinds, so the multi-sheet
    // packers take the whole job.
    if (stock.size() == 1 && !stock.front().max_quantity) {
        return free_cut ? free_cut::pack_maxrects_free_cut(stock.front(), pieces)
                        : guillotine::guillotine_bsp_pack(stock.front(), pieces);
    }
    std::vector<PanelSpec> wanted = pieces;
    // One plate kind without a price switches every score to waste alone, so that all scores of
    // the run stay on one scale.
    const bool all_priced =
        std::all_of(stock.begin(), stock.end(), [](const StockSheet& s) { return s.cost > 0.0; });
    RemainingCaps caps = remaining_caps_of(stock);
    std::vector<CuttingTemplate> templates;
    while (!wanted.empty()) {
        // Worked out again for each pass, since every sheet laid changes both the caps and the
        // demand. A piece can become dependent on one kind only after another kind has run out.
        auto forced = forced_sheets(stock, caps, wanted);
        if (!forced) return engine_failure(std::move(forced.error()));
        std::vector<std::size_t> candidates = std::move(*forced);
        // Forced kinds, when there are any, are the only candidates of the pass; otherwise every
        // kind with plates left competes.
        if (candidates.empty()) {
            for (std::size_t i = 0; i < stock.size(); ++i) {
                if (caps[i] > 0) candidates.push_back(i);
            }
        }
        std::optional<PackedSheet> best;
        std::size_t best_position = 0;
        std::int64_t best_score = 0;
        for (const std::size_t i : candidates) {
            auto layout = pack_one_sheet(free_cut, stock[i], wanted);
            // An empty layout would not reduce the demand, so choosing it could keep the loop
            // running forever.
            if (!layout || layout->used_area == 0) continue;
            const std::int64_t score = pass_score(stock[i], *layout, all_priced);
            bool better = !best || score < best_score;
            // On equal scores the smaller plate wins, then the layout with the larger usable
            // remainder. If those tie too, the earlier candidate stays.
            if (best && score == best_score) {
                const Mm2 area = area_of(stock[i].width, stock[i].height);
                const Mm2 best_area = area_of(stock[best_position].width, stock[best_position].height);
                better = area < best_area ||
                         (area == best_area && layout->cutting_template.usable_offcut_area_mm2 >
                                                   best->cutting_template.usable_offcut_area_mm2);
            }
            if (better) {
                best = std::move(layout);
                best_position = i;
                best_score = score;
            }
        }
        // Pieces are left but no candidate plate takes any of them. The sheets already laid are
        // discarded, because a partial plan is not returned.
        if (!best) return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonCapsLeftPanels)));
        const Count repeat = apply_sheet_repeats(wanted, best->panel_counts, caps[best_position]);
        use_plates(caps, stock, best_position, repeat);
        best->cutting_template.repeat_count = repeat;
        templates.push_back(std::move(best->cutting_template));
    }
    return templates;
}

EngineResult<std::vector<CuttingTemplate>> pack_sheets_with_caps(const CappedPacking& input) {
    const std::vector<StockSheet>& stock = input.stock;
    const std::vector<PanelSpec>& pieces = input.pieces;
    const double cut_weight = input.weights.cut_weight;
    // Nothing to pack counts as success even without stock, so this test has to come before the
    // one for empty stock.
    if (pieces.empty()) return std::vector<CuttingTemplate>{};
    if (stock.empty()) return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonOffcutsShortNoPlate)));

    const bool free_cut = input.cutting_mode == CuttingMode::FREE_CUT;
    const bool notched = any_notched(pieces);
    std::vector<std::vector<CuttingTemplate>> candidates;
    if (input.allow_column_generation) {
        if (auto a = column_generation_plan(free_cut && notched, input)) {
            candidates.push_back(std::move(*a));
        }
    }
    // The pattern plan builds on the BSP and DP guillotine packers, so it is skipped when free
    // cutting has to deal with cut-outs. Without column generation it runs for up to 6 entries in
    // pieces; from 7 on it is left out.
    if (!(free_cut && notched) &&
        (input.allow_column_generation || pieces.size() < kPatternSearchMaxKinds)) {
        if (auto b = repeated_pattern_plan(stock, pieces, cut_weight)) {
            candidates.push_back(std::move(*b));
        }
    }
    if (auto c = pack_remaining_pieces(free_cut, stock, pieces)) candidates.push_back(std::move(*c));
    // A guillotine layout is also a valid free-cut layout, so it can compete here and may score
    // better. With cut-outs this extra pass is left out.
    if (free_cut && !notched) {
        if (auto d = pack_remaining_pieces(false, stock, pieces)) candidates.push_back(std::move(*d));
    }
    auto best = select_best_scored(std::move(candidates), stock, input.weights);
    if (!best) return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonCapsLeftPanels)));
    return std::move(*best);
}

}  // namespace korva::packer
