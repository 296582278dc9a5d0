#pragma once

// The guillotine BSP packer: every wanted piece onto copies of one stock sheet, one greedily
// filled sheet at a time, each repeated as often as the remaining demand allows.

#include <cstddef>
#include <map>
#include <vector>

#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/guillotine/pack_item.hpp"

namespace korva::guillotine {

// How many sheets a filled sheet stands for: the smallest open count / copies on the sheet over
// the items it holds, at least 1. Each of those items then loses repeat x its copies.
Count walk_stock_counts(std::vector<PackItem>& items,
                        const std::map<std::size_t, Count>& placed_counts);

// The plan of the seven strategies with the fewest sheets (then the smaller repeat-weighted
// waste, fewer templates, more usable offcut area; the earlier on a full tie). Templates are
// named "T-G-{n}" in the order they were made. Fails with InvalidStockSheet, PieceDoesNotFit
// (any listed piece, whatever its quantity) or NoFeasiblePacking.
EngineResult<std::vector<CuttingTemplate>> guillotine_bsp_pack(
    const StockSheet& sheet, const std::vector<PanelSpec>& pieces);

}  // namespace korva::guillotine
