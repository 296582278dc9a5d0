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

// The templates that cut every wanted piece (`quantity` copies of each), or the reason no
// layout exists. `stock` are the plates that may be cut (`max_quantity` caps a kind),
// `offcuts` the reusable offcuts, `main_sheet` the request's sheet whose kerf, minimum offcut
// and grain the offcut layouts use. The weights are the configuration's `cut_count`,
// `uncut_sheet_bonus` and `unique_template_count`. Template ids are left as the packers set
// them (some empty); the caller numbers them. Keeps no state: safe to call from many threads.
// `stop` is asked inside column generation: once it says stop, column generation ends early
// with the patterns it has, or gives way to the other packers' plans.
EngineResult<std::vector<CuttingTemplate>> pack_portfolio(
    CuttingMode cutting_mode, StockUsageOrder stock_usage_order, const StockSheet& main_sheet,
    const std::vector<StockSheet>& stock, const std::vector<OffcutSheet>& offcuts,
    const std::vector<PanelSpec>& pieces, double cut_weight, double uncut_weight,
    double template_weight, bool allow_column_generation, const StopRequest& stop = {});

}  // namespace korva::packer
