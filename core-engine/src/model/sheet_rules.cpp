/*
 * Answers geometric questions about stock sheets and offcuts: what remains after trimming, whether
 * a piece fits, how small a piece may be and how much sawing a layout takes. Most checks start
 * from usable_rect, which yields nothing for an invalid trim, and then apply the grain lock. The
 * frame functions bring stock sheets and offcuts into one shape for cutting and turn a frame back
 * into a StockSheet. Everything is computed from the arguments, with no state kept between calls.
 */
#include "model/sheet_rules.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace korva::model {

bool sheet_is_valid(const StockSheet& sheet) {
    return trim_is_valid(sheet.width, sheet.height, sheet.edge_trim);
}

std::optional<Rect> usable_rect(const StockSheet& sheet) {
    // Must come before the subtraction: Mm is unsigned, so too large a trim would wrap to a huge
    // size. A valid 2800 x 2070 sheet with trim 10 gives a 2780 x 2050 rectangle at (10, 10).
    if (!sheet_is_valid(sheet)) return std::nullopt;
    const Mm t = sheet.edge_trim;
    return Rect{t, t, sheet.width - 2 * t, sheet.height - 2 * t};
}

bool is_active_sheet(const StockSheet& sheet) {
    return !sheet.max_quantity.has_value() || *sheet.max_quantity > 0;
}

bool grain_is_locked(const StockSheet& sheet) { return grain_axis(sheet).has_value(); }

std::optional<CutAxis> grain_axis(const StockSheet& sheet) {
    return axis_of(resolved_grain(sheet));
}

EngineError invalid_stock_sheet_error(const StockSheet& sheet) {
    return EngineError::InvalidStockSheet{sheet.id, sheet.width, sheet.height, sheet.edge_trim};
}

namespace {

struct Fits {
    bool upright = false;
    bool turned = false;
};

// Tests both positions by size alone; the callers decide which of them the grain permits. Touching
// the edge exactly still fits.
Fits fits_in(const Rect& usable, Mm w, Mm h) {
    return Fits{w <= usable.width && h <= usable.height, h <= usable.width && w <= usable.height};
}

}  // namespace

EngineResult<bool> piece_fits_sheet(const StockSheet& sheet, Mm w, Mm h) {
    if (w == 0 || h == 0) return false;
    const auto usable = usable_rect(sheet);
    if (!usable) return engine_failure(invalid_stock_sheet_error(sheet));
    const Fits fit = fits_in(*usable, w, h);
    if (grain_is_locked(sheet)) return fit.upright;
    return fit.upright || fit.turned;
}

EngineResult<bool> piece_fits_sheet_oriented(const StockSheet& sheet, Mm w, Mm h,
                                             std::optional<CutAxis> wanted_axis) {
    if (w == 0 || h == 0) return false;
    const auto usable = usable_rect(sheet);
    if (!usable) return engine_failure(invalid_stock_sheet_error(sheet));
    const Fits fit = fits_in(*usable, w, h);
    const auto grain = grain_axis(sheet);
    if (!grain) return fit.upright || fit.turned;
    // With 2780 x 2050 usable and locked grain, a 2500 x 400 piece fits along the grain, but fails
    // when the other axis is wanted, because its 2500 would have to go into 2050.
    if (!wanted_axis || *wanted_axis == *grain) return fit.upright;
    return fit.turned;
}

bool is_narrow_sheet(const StockSheet& sheet) {
    const auto usable = usable_rect(sheet);
    if (!usable) return false;
    const Mm shorter = std::min(usable->width, usable->height);
    const Mm longer = std::max(usable->width, usable->height);
    // A usable 700 x 2100 is narrow by the ratio, 700 x 2099 is not. The saturating product keeps
    // a large side from wrapping to a small threshold.
    return shorter <= kNarrowSheetSide || longer >= sat_mul(3, shorter);
}

StockSheet effective_stock_sheet(const StockSheet& sheet, bool apply_edge_trim) {
    StockSheet out = sheet;
    const ResolvedGrain grain = resolved_grain(sheet);
    out.grain_direction = direction_of(grain);
    // Taken from the same resolved grain as the direction, so flag and direction cannot disagree
    // afterwards.
    out.has_grain = grain != ResolvedGrain::NONE;
    if (!apply_edge_trim) out.edge_trim = 0;
    return out;
}

namespace {

// The largest usable shorter side of the active valid sheets, else of the offcuts on hand.
std::optional<Mm> largest_usable_shorter_side(std::span<const StockSheet> sheets,
                                              std::span<const OffcutSheet> offcuts) {
    std::optional<Mm> best;
    for (const StockSheet& sheet : sheets) {
        if (!is_active_sheet(sheet)) continue;
        const auto usable = usable_rect(sheet);
        if (!usable) continue;
        const Mm side = std::min(usable->width, usable->height);
        if (!best || side > *best) best = side;
    }
    // One usable active sheet is enough to leave the offcuts out, even if an offcut is larger.
    if (best) return best;
    for (const OffcutSheet& offcut : offcuts) {
        if (offcut.quantity == 0 || offcut.width == 0 || offcut.height == 0) continue;
        const Mm side = std::min(offcut.width, offcut.height);
        if (!best || side > *best) best = side;
    }
    return best;
}

}  // namespace

Mm effective_min_piece_width(const TargetArea& area, std::span<const StockSheet> sheets,
                             std::span<const OffcutSheet> offcuts) {
    const auto side = largest_usable_shorter_side(sheets, offcuts);
    // Without any stock to measure there is nothing to cap by.
    if (!side) return area.min_piece_width;
    const Mm s = *side;
    Mm cap = 0;
    if (s > kWideStockSide) {
        // A side of 2050 caps the width at 1025, whatever the offcut rules say.
        cap = s / 2;
    } else {
        std::optional<Mm> smallest_offcut_rule;
        for (const StockSheet& sheet : sheets) {
            if (!is_active_sheet(sheet)) continue;
            if (!smallest_offcut_rule || sheet.min_usable_offcut < *smallest_offcut_rule) {
                smallest_offcut_rule = sheet.min_usable_offcut;
            }
        }
        const Mm m = smallest_offcut_rule.value_or(kDefaultMinUsableOffcut);
        // At least 1, so a side of 1 does not bring the cap to 0. With side 500 half is 250: a
        // smallest rule of 100 gives cap 100, a rule of 300 gives 250, and a rule of 5 gives 20.
        // With side 30 the cap is 15.
        const Mm half = std::max<Mm>(s / 2, 1);
        // Below a side of 40 the floor of 20 would exceed half the side; half the side holds.
        cap = half < kMinPieceWidthFloor ? half : std::clamp(m, kMinPieceWidthFloor, half);
    }
    return std::min(area.min_piece_width, cap);
}

void tally_tree_cuts(const GuillotineNode& node, Count& cut_count, std::uint64_t& cut_length_mm) {
    // An explicit stack: trees built by the packers can be as deep as they hold pieces.
    std::vector<const GuillotineNode*> pending{&node};
    while (!pending.empty()) {
        const GuillotineNode* current = pending.back();
        pending.pop_back();
        const SplitNode* split = current->as_split();
        if (split == nullptr) continue;
        cut_count = sat_add(cut_count, 1);
        cut_length_mm = sat_add64(cut_length_mm,
                                  split->axis == CutAxis::VERTICAL ? split->height : split->width);
        // Both children of a split must exist, as each popped pointer is dereferenced. Pushing the
        // second first makes the walk visit the first subtree first; the totals do not depend on
        // that order.
        pending.push_back(split->second.get());
        pending.push_back(split->first.get());
    }
}

CutStats tree_cut_stats(const GuillotineNode& tree, Mm edge_trim, Mm sheet_width,
                        Mm sheet_height, bool is_offcut) {
    CutStats stats;
    if (!is_offcut && edge_trim != 0) {
        stats.count = 4;
        // Widened before adding so the sum cannot wrap. Each trim cut counts as a full sheet side:
        // 2800 x 2070 gives 2 * 4870 = 9740 mm.
        stats.length_mm = 2 * (static_cast<std::uint64_t>(sheet_width) + sheet_height);
    }
    tally_tree_cuts(tree, stats.count, stats.length_mm);
    return stats;
}

// The trim comes from the argument, not from the sheet, so a caller can pass 0 to cut the whole
// plate.
SheetFrame stock_frame(const StockSheet& sheet, Mm edge_trim) {
    return {.width = sheet.width,
            .height = sheet.height,
            .edge_trim = edge_trim,
            .kerf = sheet.kerf,
            .min_usable_offcut = sheet.min_usable_offcut,
            .sheet_id = sheet.id,
            .cost = sheet.cost,
            .grained = is_grained(sheet.grain_direction, sheet.has_grain),
            .is_offcut = false};
}

SheetFrame offcut_frame(std::optional<std::string> id, Mm width, Mm height, bool grained,
                        const StockSheet& main) {
    return {.width = width,
            .height = height,
            .edge_trim = 0,
            .kerf = main.kerf,
            .min_usable_offcut = main.min_usable_offcut,
            .sheet_id = std::move(id),
            .cost = 0.0,
            .grained = grained,
            .is_offcut = true};
}

// Direction comes from the caller and has_grain from the frame, so the two have to be passed in
// agreement. is_offcut has no counterpart in StockSheet and is lost here.
StockSheet frame_stock_sheet(const SheetFrame& frame, GrainDirection direction,
                             std::optional<Count> max_quantity) {
    StockSheet s;
    s.id = frame.sheet_id.value_or("");
    s.width = frame.width;
    s.height = frame.height;
    s.kerf = frame.kerf;
    s.edge_trim = frame.edge_trim;
    s.has_grain = frame.grained;
    s.cost = frame.cost;
    s.min_usable_offcut = frame.min_usable_offcut;
    s.max_quantity = max_quantity;
    s.grain_direction = direction;
    return s;
}

}  // namespace korva::model
