#pragma once

// The free-cut packer: as many wanted pieces as fit on one stock sheet or offcut, placed by the
// maximal free rectangles method. Pieces need not be reachable by edge-to-edge cuts; a piece
// with cut-outs occupies only its solid parts, so the room inside a cut-out stays free.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/area.hpp"
#include "model/directions.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "packer/packed_sheet.hpp"

namespace korva::free_cut {

// The free-cut packers' working copy of one wanted piece.
struct FreeCutItem {
    std::string id;
    // The piece's `cutouts`, else its one `cutout`, else none.
    std::vector<VoidRect> cutouts;
    // width x height less the cut-outs.
    Mm2 net_area = 0;
    // Unturned.
    Mm width = 0;
    Mm height = 0;
    // Copies still wanted.
    Count count = 0;
    bool can_rotate = false;

    friend bool operator==(const FreeCutItem&, const FreeCutItem&) = default;
};

// As the guillotine packers' sort strategies, with the net area as the area.
using SortStrategy = std::uint8_t;
// 0: smallest short-side leftover first; 1: most contact with borders and pieces first.
using PlacementHeuristic = std::uint8_t;

// The runs of both free-cut packers, in the order they are tried; the first best is kept.
inline constexpr std::array<std::pair<SortStrategy, PlacementHeuristic>, 6> kRuns{
    {{0, 0}, {1, 0}, {0, 1}, {3, 0}, {4, 1}, {2, 0}}};

// At most this many offcuts are listed per sheet.
inline constexpr std::size_t kMaxOffcutsPerSheet = 16;
// Extra positions from the edges of placed pieces are tried only while fewer rectangles than
// this are in use.
inline constexpr std::size_t kEdgePositionUsedLimit = 9;

// One item per piece with a quantity above 0, in input order; turning is allowed only when the
// grain is NONE.
std::vector<FreeCutItem> expand_items(const std::vector<PanelSpec>& pieces, GrainDirection grain);

// Stable sort by the strategy's keys.
void sort_items(std::vector<FreeCutItem>& items, SortStrategy strategy);

// One fill of one fresh sheet.
struct FreeCutRun {
    std::vector<PlacedPiece> placements;
    std::vector<OffcutSheet> offcuts;
    // Item position -> copies placed; only items placed at least once.
    std::map<std::size_t, Count> placed_counts;
    Mm2 used_area = 0;
    Mm2 usable_offcut_area = 0;
};

// A place where a piece could go, in the sheet's local frame (the corner of the usable area).
struct PlacementCandidate {
    Mm x = 0;
    Mm y = 0;
    // The orientation as laid, and its cut-outs.
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
    std::vector<VoidRect> cutouts;
    // The footprint, or the kerf-enlarged solid parts of a piece with cut-outs.
    std::vector<Rect> occupied;
    Mm short_leftover = 0;
    Mm long_leftover = 0;
    Mm contact = 0;
};

// Fills one sheet whose usable area begins at (edge_trim, edge_trim); items already sorted.
// No result when nothing was placed. The items are not changed.
std::optional<FreeCutRun> place_pieces_maxrects(const std::vector<FreeCutItem>& items,
                                                const model::SheetFrame& frame,
                                                GrainDirection grain, PlacementHeuristic heuristic);

// Takes r out of a list of free rectangles: each rectangle r overlaps is replaced by its
// remainders; then empty rectangles and rectangles inside another are dropped.
void split_free_rects(std::vector<Rect>& list, const Rect& r);

// Replaces `best` by `candidate` when the candidate is strictly better under the heuristic;
// true when it did.
bool keep_better_candidate(std::optional<PlacementCandidate>& best,
                           const PlacementCandidate& candidate, PlacementHeuristic heuristic);

// The free rectangles that, less the kerf, still make a usable offcut.
std::vector<Rect> offcut_candidates(const std::vector<Rect>& free_rects, Mm kerf,
                                    Mm min_usable_offcut);

struct CutEstimate {
    std::uint64_t length = 0;
    Count count = 0;
    bool uncut = false;
};

// Saw cuts of a free-cut layout: the trim cuts of a trimmed stock sheet and every piece edge
// off the usable border.
CutEstimate estimate_cuts(const std::vector<PlacedPiece>& placements,
                          const model::SheetFrame& frame);

// The layout of one run on a W x H sheet with edge trim t: waste over the full sheet, cuts by
// estimate_cuts, no cut tree. `template_id` empty, `repeat_count` 1.
CuttingTemplate free_cut_template(FreeCutRun run, const model::SheetFrame& frame);

// The grain an offcut is packed with: its own direction, else the stock sheet's.
GrainDirection offcut_grain(const OffcutSheet& offcut, const StockSheet& stock);

// The best of the six runs, or no result when the sheet is unusable or takes no piece. `grain`
// is NONE, HORIZONTAL or VERTICAL (resolved by the caller).
std::optional<packer::PackedSheet> pack_sheet_maxrects(const model::SheetFrame& frame,
                                                       GrainDirection grain,
                                                       const std::vector<PanelSpec>& pieces);

// pack_sheet_maxrects on an offcut: no trim, the stock sheet's kerf and minimum offcut, cost 0.
std::optional<packer::PackedSheet> pack_offcut_maxrects(const OffcutSheet& offcut,
                                                        const StockSheet& stock,
                                                        const std::vector<PanelSpec>& pieces);

}  // namespace korva::free_cut
