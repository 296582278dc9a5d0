#pragma once

// The free-cut multi-sheet packer: every wanted piece onto copies of one stock sheet, one
// free-cut filled sheet at a time, each repeated as often as the remaining demand allows.

#include <cstddef>
#include <map>
#include <vector>

#include "model/directions.hpp"
#include "model/engine_error.hpp"
#include "model/grain.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/free_cut/maxrects_packer.hpp"

namespace korva::free_cut {

// The sheet's settled grain as the packers take it: NONE when it is free.
inline GrainDirection resolved_sheet_grain(const StockSheet& sheet) {
    return model::direction_of(model::resolved_grain(sheet));
}

// How many sheets a filled sheet stands for: the smallest open count / copies on the sheet over
// the items it holds, at least 1. Each of those items then loses repeat x its copies.
Mm walk_stock_counts(std::vector<FreeCutItem>& items,
                     const std::map<std::size_t, Count>& placed_counts);

// The plan of the six runs with the fewest sheets (then the smaller repeat-weighted waste,
// fewer templates, more usable offcut area; the earlier on a full tie). Templates are named
// "T-F-{n}" in the order they were made and carry no cut tree. Fails with InvalidStockSheet,
// PieceDoesNotFit (any listed piece, whatever its quantity) or NoFeasiblePacking.
EngineResult<std::vector<CuttingTemplate>> pack_maxrects_free_cut(
    const StockSheet& sheet, const std::vector<PanelSpec>& pieces);

}  // namespace korva::free_cut
