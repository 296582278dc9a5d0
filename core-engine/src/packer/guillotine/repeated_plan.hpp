#pragma once

// What the two multi-sheet packers (guillotine BSP and free-cut) share: the check of every piece
// against the usable area, the repeat rule of a filled sheet and the score of a whole plan.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::guillotine {

// PieceDoesNotFit for the first piece, in list order and whatever its quantity, that fits the
// usable area neither upright nor, when rotatable, turned. The grain plays no part.
std::optional<EngineError> first_piece_not_fitting(const std::vector<PanelSpec>& pieces,
                                                   Mm usable_width, Mm usable_height);

struct UsableSize {
    Mm width = 0;
    Mm height = 0;
};

// The usable size of a whole plan's sheet, or what stops the plan before any packing: a trim
// that leaves no usable area, or the first piece that fits that area in neither orientation.
EngineResult<UsableSize> plan_usable_size(const StockSheet& sheet,
                                          const std::vector<PanelSpec>& pieces);

// The smallest open count / copies on the sheet over the items the sheet holds, at least 1;
// each of those items then loses repeat x its copies. Item is a PackItem or a FreeCutItem.
template <class Item>
Count repeat_and_deduct(std::vector<Item>& items,
                        const std::map<std::size_t, Count>& placed_counts) {
    Count repeat = std::numeric_limits<Count>::max();
    bool any = false;
    for (const auto& [position, on_sheet] : placed_counts) {
        if (on_sheet == 0 || position >= items.size()) continue;
        repeat = std::min(repeat, items[position].count / on_sheet);
        any = true;
    }
    repeat = any ? std::max<Mm>(repeat, 1) : 1;
    for (const auto& [position, on_sheet] : placed_counts) {
        if (position >= items.size()) continue;
        items[position].count = sat_sub(items[position].count, sat_mul(repeat, on_sheet));
    }
    return repeat;
}

// A whole plan's measures; a plan is better with fewer sheets, then a smaller waste score, then
// fewer templates, then a larger offcut area.
struct PlanScore {
    // Sum of repeat counts.
    std::uint64_t sheets = 0;
    // Sum of repeat x waste percent in hundredths (rounded, halves away from zero).
    std::uint64_t waste = 0;
    std::size_t templates = 0;
    // Sum of repeat x usable offcut area.
    Mm2 offcut_area = 0;

    bool better_than(const PlanScore& other) const;
    friend bool operator==(const PlanScore&, const PlanScore&) = default;
};

PlanScore score_plan(const std::vector<CuttingTemplate>& plan);

}  // namespace korva::guillotine
