/*
 * Prepares what stays fixed for a whole run: the score weights scaled to the order's size, and the
 * loose offcuts turned and merged into a short list of stock sheets. Both offcut functions resolve
 * the main sheet's grain first, so that offcuts are compared in its terms.
 */
#include "solver/run_stock.hpp"

#include <algorithm>

#include "model/orderings.hpp"
#include "model/sheet_orientation.hpp"
#include "solver/candidate.hpp"
#include "solver/search_lists.hpp"

namespace korva::solver {

namespace {

// The scale of the two "distinct" weights: a one-off single area gains little from repeats.
double quantity_factor(const std::vector<TargetArea>& areas) {
    std::uint64_t copies = 0;
    for (const TargetArea& a : areas) copies += a.quantity;
    // No areas at all also lands here.
    if (areas.size() <= 1 && copies <= 1) return 0.25;
    // The zero case keeps copies - 1 from wrapping round. Five copies give 1 + 0.05 × 4 = 1.2;
    // from 20 copies on the factor stays at 1.95.
    const std::uint64_t m = copies == 0 ? 0 : std::min<std::uint64_t>(copies - 1, 19);
    return 1.0 + 0.05 * static_cast<double>(m);
}

GrainDirection pool_direction(const OffcutSheet& o, model::ResolvedGrain main_grain) {
    return model::direction_of(model::offcut_grain_on_sheet(o, main_grain));
}

}  // namespace

ScoreWeights scale_weights_by_quantity(const ScoreWeights& weights,
                                       const std::vector<TargetArea>& areas) {
    const double factor = quantity_factor(areas);
    ScoreWeights scaled = weights;
    scaled.unique_panel_count *= factor;
    scaled.unique_template_count *= factor;
    return scaled;
}

std::vector<OffcutSheet> normalise_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           const StockSheet& main_sheet) {
    return normalize_offcuts(offcuts, model::resolved_grain(main_sheet));
}

std::vector<StockSheet> merge_offcut_pool(const std::vector<OffcutSheet>& offcuts,
                                          const StockSheet& main_sheet) {
    const model::ResolvedGrain main_grain = model::resolved_grain(main_sheet);
    OffcutQuantities quantities;
    for (const OffcutSheet& o : offcuts) {
        if (o.width == 0 || o.height == 0 || o.quantity == 0) continue;
        Count& total = quantities[{o.width, o.height, pool_direction(o, main_grain)}];
        // Saturates, so a huge total cannot wrap to a small one.
        total = sat_add(total, o.quantity);
    }
    std::vector<StockSheet> pool = offcut_stock_sheets(quantities, main_sheet);
    // Sorting must come before the cut, or the records dropped would not be the smallest.
    model::sort_by(pool, by_sheet_area_desc{});
    if (pool.size() > kMaxOffcutPoolSheets) pool.resize(kMaxOffcutPoolSheets);
    return pool;
}

}  // namespace korva::solver
