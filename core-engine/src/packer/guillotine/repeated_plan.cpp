/*
 * Checks a multi-sheet plan before packing and scores it afterwards. plan_usable_size tests the
 * trim first, then each piece against the trimmed area, and stops at the first failure. score_plan
 * sums the templates, weighted by their repeat counts, into the measures that better_than
 * compares.
 */
#include "packer/guillotine/repeated_plan.hpp"

#include <cmath>
#include <tuple>
#include <utility>

#include "model/sheet_rules.hpp"

namespace korva::guillotine {

namespace {

std::uint64_t sat_mul64(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

// A waste percent in hundredths; a value outside [0, 100] (never made by the packers) is held
// inside so the conversion stays defined.
std::uint64_t waste_hundredths(double waste_percent) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0.
    if (!(waste_percent > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::llround(std::min(waste_percent, 100.0) * 100.0));
}

}  // namespace

std::optional<EngineError> first_piece_not_fitting(const std::vector<PanelSpec>& pieces,
                                                   Mm usable_width, Mm usable_height) {
    for (const PanelSpec& p : pieces) {
        const bool upright = p.width <= usable_width && p.height <= usable_height;
        const bool turned = p.rotatable && p.height <= usable_width && p.width <= usable_height;
        if (!upright && !turned) {
            return EngineError::PieceDoesNotFit{p.width, p.height, usable_width, usable_height};
        }
    }
    return std::nullopt;
}

EngineResult<UsableSize> plan_usable_size(const StockSheet& sheet,
                                          const std::vector<PanelSpec>& pieces) {
    const Mm t = sheet.edge_trim;
    if (!model::trim_is_valid(sheet.width, sheet.height, t)) {
        return engine_failure(model::invalid_stock_sheet_error(sheet));
    }
    // The trim check must come first, since too large a trim would make these subtractions wrap. A
    // 2800 x 2070 sheet with trim 10 leaves 2780 x 2050.
    const UsableSize usable{sheet.width - 2 * t, sheet.height - 2 * t};
    if (auto misfit = first_piece_not_fitting(pieces, usable.width, usable.height)) {
        return engine_failure(std::move(*misfit));
    }
    return usable;
}

bool PlanScore::better_than(const PlanScore& other) const {
    // The offcut areas are swapped between the sides, so the larger one wins while the other
    // measures favour the smaller.
    return std::tuple{sheets, waste, templates, other.offcut_area} <
           std::tuple{other.sheets, other.waste, other.templates, offcut_area};
}

PlanScore score_plan(const std::vector<CuttingTemplate>& plan) {
    PlanScore s;
    s.templates = plan.size();
    for (const CuttingTemplate& t : plan) {
        const std::uint64_t r = t.repeat_count;
        s.sheets = sat_add64(s.sheets, r);
        // Three repeats at 12.5 percent add 3 x 1250 = 3750; sums too large to hold stay at the
        // maximum.
        s.waste = sat_add64(s.waste, sat_mul64(r, waste_hundredths(t.waste_percent)));
        s.offcut_area = sat_add64(s.offcut_area, sat_mul64(r, t.usable_offcut_area_mm2));
    }
    return s;
}

}  // namespace korva::guillotine
