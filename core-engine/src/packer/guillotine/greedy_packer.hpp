#pragma once

// The greedy guillotine packer: as many wanted pieces as fit on one stock sheet or offcut, with
// a cut tree of edge-to-edge cuts.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/guillotine/cut_tree.hpp"
#include "packer/guillotine/pack_item.hpp"
#include "packer/packed_sheet.hpp"

namespace korva::guillotine {

// One greedy fill of one fresh sheet.
struct SheetRun {
    std::vector<PlacedPiece> placements;
    std::vector<OffcutSheet> offcuts;
    GuillotineNode tree;
    // Item position -> copies placed; only items placed at least once.
    std::map<std::size_t, Count> placed_counts;
    Mm2 used_area = 0;
    Mm2 usable_offcut_area = 0;
};

// Fills one sheet whose usable area begins at (edge_trim, edge_trim); items already sorted.
// No result when not one piece was placed. The items are not changed.
std::optional<SheetRun> place_pieces_on_sheet(const std::vector<PackItem>& items,
                                              const model::SheetFrame& frame, SplitMode split_mode);

// The layout of one run on a W x H sheet with edge trim t: waste over the full sheet, cuts by
// the cut tally plus the four trim cuts of a trimmed stock sheet. `template_id` empty,
// `repeat_count` 1.
CuttingTemplate sheet_template(SheetRun run, const model::SheetFrame& frame);

// The best of the seven runs, or no result when the sheet is unusable (edge trim of 2^31 or
// more, or twice the trim not below a side) or takes none of the pieces.
std::optional<packer::PackedSheet> pack_sheet_greedy(const model::SheetFrame& frame,
                                                     const std::vector<PanelSpec>& pieces);

}  // namespace korva::guillotine
