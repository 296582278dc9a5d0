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

// How the packers weigh a plan besides its plates and waste: the configuration's `cut_count`,
// `uncut_sheet_bonus` and `unique_template_count`.
struct PackingWeights {
    double cut_weight = 0.0;
    double uncut_weight = 0.0;
    double template_weight = 0.0;
};

// What one packing is given, called with designated initialisers; the sheets and pieces are
// only borrowed for the call.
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
    PackingWeights weights;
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
