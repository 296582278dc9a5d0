#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/area.hpp"
#include "model/directions.hpp"
#include "model/engine_error.hpp"
#include "model/grain.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::model {

// Sheets whose usable shorter side is at most this many mm count as narrow.
inline constexpr Mm kNarrowSheetSide = 600;
// Above this usable shorter side the minimum piece width is capped at half of it.
inline constexpr Mm kWideStockSide = 600;
// Bounds of the minimum piece width taken from the stock's `min_usable_offcut`.
inline constexpr Mm kMinPieceWidthFloor = 20;
inline constexpr Mm kDefaultMinUsableOffcut = 60;
// An edge trim at or above this is never valid (twice it would leave 32 bits).
inline constexpr Mm kMaxEdgeTrim = 0x8000'0000u;

// Edge trim t leaves a usable rectangle: t < 2^31, 2t < width and 2t < height.
constexpr bool trim_is_valid(Mm width, Mm height, Mm edge_trim) {
    return edge_trim < kMaxEdgeTrim && 2 * edge_trim < width && 2 * edge_trim < height;
}
bool sheet_is_valid(const StockSheet& sheet);

// The sheet less its edge trim on all four sides, in sheet coordinates; none when the trim
// leaves nothing.
std::optional<Rect> usable_rect(const StockSheet& sheet);

// `max_quantity` absent or above 0.
bool is_active_sheet(const StockSheet& sheet);

// Locked for HORIZONTAL, VERTICAL, and AUTO with `has_grain`.
bool grain_is_locked(const StockSheet& sheet);
// The axis the grain runs along on a locked sheet; none when the grain is free. AUTO follows
// the full sheet's longer side (VERTICAL when width < height).
std::optional<CutAxis> grain_axis(const StockSheet& sheet);

// Course orientations: 0 horizontal, 1 vertical, anything else no wanted axis.
constexpr std::optional<CutAxis> wanted_axis_from_code(std::uint8_t code) {
    if (code == 0) return CutAxis::HORIZONTAL;
    if (code == 1) return CutAxis::VERTICAL;
    return std::nullopt;
}

// InvalidStockSheet with the sheet's id, size and trim.
EngineError invalid_stock_sheet_error(const StockSheet& sheet);

// Whether a w x h piece fits the usable rectangle (turned only when the grain is free). A
// piece with a zero side is false even on an invalid sheet; otherwise an invalid sheet fails.
EngineResult<bool> piece_fits_sheet(const StockSheet& sheet, Mm w, Mm h);

// As piece_fits_sheet, but on a locked sheet a wanted axis other than the grain's asks for
// the quarter-turned fit alone.
EngineResult<bool> piece_fits_sheet_oriented(const StockSheet& sheet, Mm w, Mm h,
                                             std::optional<CutAxis> wanted_axis);

// Usable shorter side at most 600, or longer side at least three times the shorter. An
// invalid sheet is not narrow.
bool is_narrow_sheet(const StockSheet& sheet);

// The sheet as the engine works with it once a request is accepted: grain resolved, edge
// trim dropped when it is not applied.
StockSheet effective_stock_sheet(const StockSheet& sheet, bool apply_edge_trim);

// The area's minimum piece width capped by what the stock on hand allows; never above the
// area's own value.
Mm effective_min_piece_width(const TargetArea& area, std::span<const StockSheet> sheets,
                             std::span<const OffcutSheet> offcuts);

// A sheet as the packing stages cut it: its whole size, the trim around the usable area, the
// saw's kerf, the smallest offcut worth keeping, whether its grain is locked, and what its
// layout records of it. A frame without an id gives layouts without a source sheet.
struct SheetFrame {
    Mm width = 0;
    Mm height = 0;
    Mm edge_trim = 0;
    Mm kerf = 0;
    Mm min_usable_offcut = 0;
    std::optional<std::string> sheet_id = std::nullopt;
    double cost = 0.0;
    bool grained = false;
    bool is_offcut = false;

    // Only for a frame whose trim is valid.
    Mm usable_width() const { return width - 2 * edge_trim; }
    Mm usable_height() const { return height - 2 * edge_trim; }
    Rect usable_rect() const { return Rect{edge_trim, edge_trim, usable_width(), usable_height()}; }
    friend bool operator==(const SheetFrame&, const SheetFrame&) = default;
};

// A stock sheet cut with `edge_trim` (its own, or none where the trim is not applied).
SheetFrame stock_frame(const StockSheet& sheet, Mm edge_trim);
inline SheetFrame stock_frame(const StockSheet& sheet) {
    return stock_frame(sheet, sheet.edge_trim);
}
// An offcut is cut with the main sheet's kerf and keeps leftovers by its smallest usable offcut;
// it has no trim and no price.
SheetFrame offcut_frame(std::optional<std::string> id, Mm width, Mm height, bool grained,
                        const StockSheet& main);
// The frame as a stock sheet the packers take, its grain given as `direction`.
StockSheet frame_stock_sheet(const SheetFrame& frame, GrainDirection direction,
                             std::optional<Count> max_quantity);

struct CutStats {
    Count count = 0;
    std::uint64_t length_mm = 0;
    friend bool operator==(const CutStats&, const CutStats&) = default;
};

// Adds every Split below (and including) `node` to the running totals: one cut each, of the
// node's height for a VERTICAL cut and its width for a HORIZONTAL one. Totals saturate.
void tally_tree_cuts(const GuillotineNode& node, Count& cut_count, std::uint64_t& cut_length_mm);

// The cuts of one sheet's layout: the tree's cuts, plus the four trim cuts around a trimmed
// stock sheet.
CutStats tree_cut_stats(const GuillotineNode& tree, Mm edge_trim, Mm sheet_width,
                        Mm sheet_height, bool is_offcut);

}  // namespace korva::model
