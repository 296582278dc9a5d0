#pragma once

// The packers' entry: the pieces of one candidate plan laid out on whole plates, offcuts and
// plates to be cut, in the chosen stock-usage order and within plate and offcut quotas.

#include <vector>

#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/stop_request.hpp"

namespace korva::packer {

// What one packing is given. Called with designated initialisers, so that the three weights
// cannot be swapped unnoticed; the sheets and pieces are only borrowed for the call.
struct PortfolioInput {
    CuttingMode cutting_mode = CuttingMode::GUILLOTINE;
    StockUsageOrder stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT;
    // The request's sheet, whose kerf, minimum offcut and grain the offcut layouts use.
    const StockSheet& main_sheet;
    // The plates that may be cut (`max_quantity` caps a kind).
    const std::vector<StockSheet>& stock;
    // The reusable offcuts.
    const std::vector<OffcutSheet>& offcuts;
    // The wanted pieces, `quantity` copies of each.
    const std::vector<PanelSpec>& pieces;
    // The configuration's `cut_count`, `uncut_sheet_bonus` and `unique_template_count`.
    double cut_weight = 0.0;
    double uncut_weight = 0.0;
    double template_weight = 0.0;
    bool allow_column_generation = false;
    // Asked inside column generation: once it says stop, column generation ends early with the
    // patterns it has, or gives way to the other packers' plans.
    StopRequest stop;
};

// The templates that cut every wanted piece, or the reason no layout exists. Template ids are
// left as the packers set them (some empty); the caller numbers them. Keeps no state: safe to
// call from many threads.
EngineResult<std::vector<CuttingTemplate>> pack_portfolio(const PortfolioInput& input);

}  // namespace korva::packer
