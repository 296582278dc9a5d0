#pragma once

// The independent re-check of a finished plan: every template on its own, the stock and offcut
// quotas, every area's assembly map, and the balance of panels cut and mounted. Each check names
// the first rule that fails; nothing after it runs. Pure: inputs are only read.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "verify/list_ops.hpp"

namespace korva::verify {


// The sheet one template is cut from, as the template check measures it.
struct TemplateSheet {
    Mm width = 0;
    Mm height = 0;
    Mm edge_trim = 0;
    Mm kerf = 0;
    bool grain_locked = false;
    Mm min_usable_offcut = 0;
    CuttingMode cutting_mode = CuttingMode::GUILLOTINE;
};

// `main_sheet` as the request gives it (not yet made effective).
Result<void> verify_solution(const StockSheet& main_sheet, std::span<const TargetArea> areas,
                        const OptimizationConfig& config, const OptimizationResult& result);

Result<void> verify_templates(const CuttingTemplate& cutting_template, const TemplateSheet& sheet);

// Checks the tree below `node` against the rectangle it must fill, first child before second,
// and appends every accepted Piece to `pieces`.
Result<void> verify_bsp_tree(const GuillotineNode& node, const Rect& bounds, Mm kerf,
                        std::vector<PieceRect>& pieces);

}  // namespace korva::verify
