#pragma once

// Packing onto plates that are cut, never using more plates of a kind than its `max_quantity`
// allows: up to four complete plans by different methods, the best by the template-list score.

#include <vector>

#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/packer.hpp"
#include "packer/packing_measures.hpp"
#include "packer/stop_request.hpp"

namespace korva::packer {

// What packing under the plate caps is given, called with designated initialisers; the plates
// and pieces are only borrowed for the call.
struct CappedPacking {
    CuttingMode cutting_mode = CuttingMode::GUILLOTINE;
    const std::vector<StockSheet>& stock;
    const std::vector<PanelSpec>& pieces;
    PackingWeights weights;
    bool allow_column_generation = false;
    StopRequest stop;
};

// The best of: column generation (only when allowed), whole plates plus one repeated pattern,
// sheet by sheet in the plan's mode, and, in free-cut mode without cut-outs, sheet by sheet
// with guillotine layouts. Fails when there is no plate or no plan places every piece.
// `stop` reaches the column generation (see solve_with_column_generation).
EngineResult<std::vector<CuttingTemplate>> pack_sheets_with_caps(const CappedPacking& input);

// One layout per pass on the plate kind that serves the remaining pieces best, repeated as
// often as demand and cap allow; free-cut layouts when `free_cut`, else greedy guillotine.
// One plate kind without a cap goes straight to that kind's multi-sheet packer.
EngineResult<std::vector<CuttingTemplate>> pack_remaining_pieces(
    bool free_cut, const std::vector<StockSheet>& stock, const std::vector<PanelSpec>& pieces);

// The plate kind has plates left and the piece fits its usable area (turned only when the
// grain is free). The piece's own `rotatable` flag is left to the packers.
bool sheet_accepts_piece(const RemainingCaps& caps, std::size_t position, const StockSheet& sheet,
                         const PanelSpec& piece);

// Copies of the pieces with `quantity` divided by k, rounded down.
std::vector<PanelSpec> fold_demand_items(const std::vector<PanelSpec>& pieces, Count k);

// Per piece: its net area in square metres plus 1000, so that every piece is worth taking.
std::vector<double> fold_net_areas(const std::vector<PanelSpec>& pieces);

}  // namespace korva::packer
