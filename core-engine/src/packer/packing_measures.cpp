/*
 * Keeps the books for packing under plate quotas and ranks the results. Quotas live in a list
 * parallel to the stock list, so an index means the same sheet in both; repeats are taken off the
 * wanted list as layouts are accepted. Whole template lists are compared by a two-part score where
 * lower wins. Sums saturate rather than wrap, so an oversized plan cannot come out looking small.
 */
#include "packer/packing_measures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva::packer {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sat_mul64(std::uint64_t a, std::uint64_t b) {
    // Dividing the limit tests for overflow without causing it; a of 0 is excluded first because
    // it would be the divisor.
    if (a != 0 && b > kMaxU64 / a) return kMaxU64;
    return a * b;
}

std::uint64_t sat_sub64(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A rounded non-negative area term; NaN and negatives add nothing.
std::uint64_t rounded_area(double value) {
    const double r = std::round(value);
    // The negated test catches NaN as well, which every comparison answers with false.
    if (!(r > 0.0)) return 0;
    // The bound is 2^64, since the largest 64-bit integer has no exact double. Converting a value
    // at or above it would be undefined.
    if (r >= 18446744073709551616.0) return kMaxU64;
    return static_cast<std::uint64_t>(r);
}

PanelSpec* first_with_id(std::vector<PanelSpec>& wanted, const std::string& id) {
    for (PanelSpec& p : wanted) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

}  // namespace

RemainingCaps remaining_caps_of(const std::vector<StockSheet>& stock) {
    RemainingCaps caps;
    caps.reserve(stock.size());
    for (const StockSheet& s : stock) caps.push_back(s.max_quantity.value_or(kMaxMm));
    return caps;
}

void use_plates(RemainingCaps& caps, const std::vector<StockSheet>& stock, std::size_t position,
                Count n) {
    if (position >= caps.size() || position >= stock.size()) return;
    // Only capped sheets are counted down, so the "no limit" entry of the others stays intact.
    if (stock[position].max_quantity) caps[position] = sat_sub(caps[position], n);
}

std::int64_t round_score(double value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (std::isnan(value)) return kMax;
    const double r = std::round(value);
    // The two bounds differ on purpose: 2^63 is one more than the largest signed value, while
    // -2^63 is itself representable and may be converted.
    if (r >= 9223372036854775808.0) return kMax;
    if (r < -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(r);
}

std::optional<PackedSheet> better_packed_sheet(std::optional<PackedSheet> a,
                                               std::optional<PackedSheet> b) {
    // With one side empty the other wins, and with both empty the result is empty.
    if (!a) return b;
    if (!b) return a;
    const bool b_wins = b->used_area > a->used_area ||
                        (b->used_area == a->used_area &&
                         b->cutting_template.cut_count < a->cutting_template.cut_count);
    return b_wins ? std::move(b) : std::move(a);
}

Count apply_sheet_repeats(std::vector<PanelSpec>& wanted, const PanelCounts& panel_counts,
                          Count limit) {
    std::optional<Count> fewest;
    for (const auto& [id, count] : panel_counts) {
        if (count == 0) continue;
        const PanelSpec* piece = first_with_id(wanted, id);
        if (piece == nullptr) continue;
        // Whole sheets the wanted quantity can fill: 10 wanted at 3 per sheet gives 3, and the
        // scarcest panel decides. With another panel at 4 wanted and 2 per sheet, the layout
        // repeats 2 times and leaves 4 and 0.
        const Count m = piece->quantity / count;
        fewest = fewest ? std::min(*fewest, m) : m;
    }
    const Count m = fewest.value_or(1);
    // At least one sheet is counted even if the limit is 0 or a quantity is below its count per
    // sheet; the saturating subtraction below then stops at 0.
    const Count repeat = std::max<Count>(1, std::min(m, limit));
    for (const auto& [id, count] : panel_counts) {
        if (PanelSpec* piece = first_with_id(wanted, id)) {
            piece->quantity = sat_sub(piece->quantity, sat_mul(repeat, count));
        }
    }
    // Done after the loop, because erasing inside it would shift the entries that first_with_id
    // points to.
    std::erase_if(wanted, [](const PanelSpec& p) { return p.quantity == 0; });
    return repeat;
}

PackingScore score_templates(const std::vector<CuttingTemplate>& templates,
                             const std::vector<StockSheet>& stock, const PackingWeights& weights) {
    Mm2 min_area = 0;
    bool all_priced = true;
    double min_cost = 0.0;
    for (std::size_t i = 0; i < stock.size(); ++i) {
        const Mm2 a = area_of(stock[i].width, stock[i].height);
        min_area = i == 0 ? a : std::min(min_area, a);
        // One plate without a positive price, NaN included, turns the whole comparison to areas,
        // so that costs and areas are not mixed between stock kinds.
        all_priced = all_priced && stock[i].cost > 0.0;
        min_cost = i == 0 ? stock[i].cost : std::min(min_cost, stock[i].cost);
    }
    // Keeps the divisor above zero for an empty stock list or a plate without area.
    min_area = std::max<Mm2>(min_area, 1);
    // min_cost is only used when every plate is priced, so it is never NaN there.
    min_cost = std::max(min_cost, 1e-6);

    double sheets = 0.0;
    Mm cuts = 0;
    std::uint64_t uncut = 0;
    std::uint64_t area = 0;
    std::uint64_t used = 0;
    std::uint64_t usable = 0;
    for (const CuttingTemplate& t : templates) {
        const Mm r = t.repeat_count;
        const Mm2 sheet_area = area_of(t.sheet_width, t.sheet_height);
        // Offcuts use up no plate and add nothing here, though their area still counts in the
        // waste below. By area, a plate half as large again as the smallest counts as 1.5.
        if (!t.is_offcut) {
            const double u = all_priced && t.sheet_cost > 0.0
                                 ? t.sheet_cost / min_cost
                                 : static_cast<double>(sheet_area) / static_cast<double>(min_area);
            sheets += static_cast<double>(r) * u;
        }
        cuts = sat_add(cuts, sat_mul(r, t.cut_count));
        if (t.is_uncut_full_sheet) uncut = sat_add64(uncut, r);
        area = sat_add64(area, sat_mul64(r, sheet_area));
        // The used area is recovered from the waste percent, because a template stores no used
        // area of its own.
        used = sat_add64(used, rounded_area((1.0 - t.waste_percent / 100.0) *
                                            static_cast<double>(r) *
                                            static_cast<double>(sheet_area)));
        usable = sat_add64(usable, sat_mul64(r, t.usable_offcut_area_mm2));
    }

    double waste_term = 0.0;
    double scrap_term = 0.0;
    if (area > 0) {
        const double a = static_cast<double>(area);
        // One unpriced plate of the smallest size with 25 percent waste scores 1000 + 0.25 * 500 =
        // 1125. Scrap leaves out the usable offcuts and only enters the secondary score.
        waste_term = static_cast<double>(sat_sub64(area, used)) / a * 500.0;
        scrap_term = static_cast<double>(sat_sub64(sat_sub64(area, used), usable)) / a * 250.0;
    }
    PackingScore score;
    score.primary = round_score(sheets * 1000.0 + waste_term);
    // The factor 100 keeps two decimals of the weighted sum through rounding. Uncut sheets are
    // subtracted, so a positive weight rewards them.
    score.secondary = round_score(
        100.0 * (weights.template_weight * static_cast<double>(templates.size()) +
                 weights.cut_weight * static_cast<double>(cuts) + scrap_term -
                 weights.uncut_weight * static_cast<double>(uncut)));
    return score;
}

std::optional<std::vector<CuttingTemplate>> select_best_scored(
    std::vector<std::vector<CuttingTemplate>> candidates, const std::vector<StockSheet>& stock,
    const PackingWeights& weights) {
    std::optional<std::size_t> best;
    PackingScore best_score;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PackingScore s = score_templates(candidates[i], stock, weights);
        // Strict comparisons let the earlier candidate keep a full tie.
        if (!best || s.primary < best_score.primary ||
            (s.primary == best_score.primary && s.secondary < best_score.secondary)) {
            best = i;
            best_score = s;
        }
    }
    if (!best) return std::nullopt;
    return std::move(candidates[*best]);
}

std::vector<StockSheet> stock_with_remaining_caps(const std::vector<StockSheet>& stock,
                                                  const RemainingCaps& caps) {
    std::vector<StockSheet> out;
    for (std::size_t i = 0; i < stock.size() && i < caps.size(); ++i) {
        if (caps[i] == 0) continue;
        StockSheet copy = stock[i];
        if (copy.max_quantity) copy.max_quantity = caps[i];
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace korva::packer
