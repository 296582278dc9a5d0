/*
 * Cuts an area, taken as a full rectangle, into trees of pieces that suit one sheet; the area's
 * voids are not read. plain_area_courses pairs candidate lists of widths and heights into regular
 * grids, while plain_area_grids lays strips of whole sheet lengths and lets the remainder strip be
 * divided its own way. Both derive their bounds from the sheet's usable rectangle first. An
 * unusable sheet is an error, but an empty result just means that no grid was found.
 */
#include "panelizer/plain_grids.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "model/sheet_rules.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/list_ops.hpp"
#include "panelizer/run_lengths.hpp"
#include "panelizer/span_split.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

// The greatest width and height bound one axis at a time. Two lengths that each pass can still
// make a piece too large for the sheet, which is why piece_fits has the final say.
struct SheetLimits {
    Mm uw = 0, uh = 0;
    Mm max_width = 0, max_height = 0;
    // The sheet may also lie turned: not square and without grain.
    bool turnable = false;
    bool grain_locked = false;
};

// A usable 1180 x 2480 without grain gives 2480 as the greatest length on both axes; with grain
// the limits stay 1180 and 2480.
SheetLimits limits_of(const StockSheet& sheet, const Rect& usable) {
    SheetLimits l;
    l.uw = usable.width;
    l.uh = usable.height;
    const Mm longer = std::max(l.uw, l.uh);
    l.max_width = sheet.has_grain ? l.uw : longer;
    l.max_height = sheet.has_grain ? l.uh : longer;
    l.turnable = sheet.width != sheet.height && !sheet.has_grain;
    l.grain_locked = model::grain_is_locked(sheet);
    return l;
}

// The first of two equal lists keeps its place, which matters because side_lists cuts its result
// from the end.
void add_distinct(std::vector<LengthList>& lists, LengthList list) {
    if (std::find(lists.begin(), lists.end(), list) == lists.end())
        lists.push_back(std::move(list));
}

bool all_within(const LengthList& list, Mm least, Mm greatest) {
    return std::all_of(list.begin(), list.end(), [&](Mm v) { return v >= least && v <= greatest; });
}

// The sum is taken in 64 bits so that it cannot wrap. `b` must not be 0, and callers raise it to
// at least 1. For 5000 and 2480 the result is 3.
Mm ceil_div(Mm a, Mm b) {
    return static_cast<Mm>((U64{a} + b - 1) / b);
}

// Even splits of `side` into the counts given, kept when every piece lies within bounds.
void add_even_splits(std::vector<LengthList>& lists, Mm side, Count first_count, Count last_count,
                     Mm least, Mm greatest) {
    for (U64 n = first_count; n <= last_count; ++n) {
        // Splits into more pieces than this are not tried, which also bounds the loop when the
        // counts were saturated.
        if (n > kMaxRunPieces) break;
        LengthList parts = split_evenly(side, static_cast<Count>(n));
        if (all_within(parts, least, greatest)) add_distinct(lists, std::move(parts));
    }
}

// The candidate piece lengths of one side of the area: joist splits when the joists run across
// that side, otherwise run-length candidates and even splits.
EngineResult<std::vector<LengthList>> side_lists(const StockSheet& sheet, const TargetArea& area,
                                                 const SheetLimits& l, bool along_width) {
    const Mm side = along_width ? area.width : area.height;
    const Mm greatest = along_width ? l.max_width : l.max_height;
    const Mm least = area.min_piece_width;
    const CutAxis joists_across = along_width ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
    std::vector<LengthList> lists;
    if (area.joist_spacing && area.joist_axis == joists_across) {
        const Mm s = *area.joist_spacing;
        auto split = split_span_on_joists({.length = side,
                                           .greatest = greatest,
                                           .least = least,
                                           .joist_spacing = s,
                                           .area_id = area.id});
        if (!split) return engine_failure(std::move(split.error()));
        add_distinct(lists, std::move(*split));
        // Two bays are tried before one. A side of 2000 with a spacing of 600 gives 1200 + 800 and
        // then 600 + 1400, if both parts keep the minimum and the greatest length.
        for (U64 step : {2 * U64{s}, U64{s}}) {
            if (step < side && step >= least && side - step >= least && step <= greatest &&
                side - step <= greatest) {
                add_distinct(lists, {static_cast<Mm>(step), static_cast<Mm>(side - step)});
            }
        }
        // When the side fits one piece, it is also split at the last joist at or before its
        // middle: 3000 with a spacing of 600 gives 1200 + 1800. The second part needs no upper
        // test, being shorter than the side.
        if (greatest >= side && U64{side} >= 2 * U64{s}) {
            const U64 k = side / 2 / s;
            const U64 first = k * s;
            if (first >= least && side - first >= least && first <= greatest) {
                add_distinct(lists, {static_cast<Mm>(first), static_cast<Mm>(side - first)});
            }
        }
    } else {
        const Mm own = along_width ? l.uw : l.uh;
        const Mm other = along_width ? l.uh : l.uw;
        for (LengthList& list : run_length_candidates(side, own, sheet.kerf, least)) {
            add_distinct(lists, std::move(list));
        }
        if (l.turnable) {
            for (LengthList& list : run_length_candidates(side, other, sheet.kerf, least)) {
                add_distinct(lists, std::move(list));
            }
        }
        // The fewest pieces that can cover the side, then up to two more. For 5000 and a greatest
        // length of 2480 these are 3, 4 and 5 pieces. Raising to 1 avoids a zero divisor and a
        // zero count.
        const Mm u = std::max<Mm>(ceil_div(side, std::max<Mm>(greatest, 1)), 1);
        add_even_splits(lists, side, u, sat_add(u, 2), least, greatest);
        // A sheet that may lie turned can also give pieces bounded by its shorter side: 5000 over
        // 1180 tries 5 and 6 pieces. If the piece limit is below the first count, nothing is
        // added.
        const Mm t = std::max<Mm>(std::min(l.uw, l.uh), 1);
        if (l.turnable && t < greatest) {
            const Mm n = std::max<Mm>(ceil_div(side, t), 1);
            add_even_splits(lists, side, n, std::min<Mm>(sat_add(n, 1), kMaxEvenSplitPieces), least,
                            t);
        }
    }
    // plain_area_courses tries each width list with each height list, so this limit keeps the
    // number of pairs in check.
    if (lists.size() > kMaxGridLengthLists) lists.resize(kMaxGridLengthLists);
    return lists;
}

// The piece fits as it lies or, unless the grain is locked, after a quarter turn.
bool piece_fits(const SheetLimits& l, Mm w, Mm h) {
    if (w <= l.uw && h <= l.uh) return true;
    return !l.grain_locked && h <= l.uw && w <= l.uh;
}

bool grid_fits(const SheetLimits& l, const LengthList& widths, const LengthList& heights) {
    // Length lists repeat the same values many times, so distinct sizes are enough to check. A
    // zero length refuses the grid.
    const std::set<Mm> ws(widths.begin(), widths.end());
    const std::set<Mm> hs(heights.begin(), heights.end());
    for (Mm w : ws) {
        for (Mm h : hs) {
            if (w == 0 || h == 0 || !piece_fits(l, w, h)) return false;
        }
    }
    return true;
}

LengthList with_last(const SheetLengths& s) {
    LengthList out = s.full;
    if (s.last) out.push_back(*s.last);
    return out;
}

// The longest usable piece along an axis with joists across it: a whole number of spacings.
std::optional<Mm> joist_multiple(Mm longest, bool joists, Mm spacing) {
    // With joists the length is rounded down to whole bays: 2480 with a spacing of 600 gives 2400.
    // There is no result when not even one bay fits, and the zero test must come before the
    // division.
    if (!joists) return longest;
    if (spacing == 0 || spacing > longest) return std::nullopt;
    return longest / spacing * spacing;
}

// Strips of whole sheet lengths across the area, each cut by the lengths along it, then the
// alternatives of the remainder strip, joined along `along_x`.
void add_strip_grids(std::vector<SubdivisionNode>& out, const SheetLengths& across,
                     const LengthList& along, Mm along_side, bool along_x, const StockSheet& sheet,
                     Mm least) {
    std::vector<SubdivisionNode> strips;
    for (Mm thickness : across.full) strips.push_back(build_strip_row(thickness, along, !along_x));
    std::vector<SubdivisionNode> tails;
    if (across.last) {
        tails = strip_division_trees(along_side, *across.last, along_x ? 1 : 0, sheet, least);
        // Without a way to divide the remainder, the strips would leave part of the area
        // uncovered, so no tree is built.
        if (tails.empty()) return;
    }
    const auto add = [&](std::vector<SubdivisionNode> children) {
        SubdivisionNode tree = SubdivisionNode::split(std::move(children), along_x);
        normalize_subdivision_tree(tree);
        out.push_back(std::move(tree));
    };
    // This point is reached without tails only when the strips cover the side exactly.
    if (tails.empty()) {
        add(strips);
        return;
    }
    for (SubdivisionNode& tail : tails) {
        // The strips are copied for each alternative of the remainder, so every tree covers the
        // whole area by itself.
        std::vector<SubdivisionNode> children = strips;
        children.push_back(std::move(tail));
        add(std::move(children));
    }
}

}  // namespace

EngineResult<std::vector<SubdivisionNode>> plain_area_courses(const StockSheet& sheet,
                                                              const TargetArea& area) {
    const auto usable = model::usable_rect(sheet);
    if (!usable) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const SheetLimits l = limits_of(sheet, *usable);
    auto widths = side_lists(sheet, area, l, true);
    if (!widths) return engine_failure(std::move(widths.error()));
    auto heights = side_lists(sheet, area, l, false);
    if (!heights) return engine_failure(std::move(heights.error()));

    const bool one_piece_fits = area.width <= l.max_width && area.height <= l.max_height;
    std::vector<SubdivisionNode> grids;
    for (const LengthList& w : *widths) {
        for (const LengthList& h : *heights) {
            // Fine grids are pointless when the whole area fits one piece.
            if (w.size() >= 5 && h.size() > 4 && one_piece_fits) continue;
            // The lists were bounded per axis, so the pairs of width and height still have to be
            // tested against the sheet.
            if (!grid_fits(l, w, h)) continue;
            grids.push_back(SubdivisionNode::column(collect_grid_rows(h, w)));
        }
    }
    return grids;
}

EngineResult<std::vector<SubdivisionNode>> plain_area_grids(const StockSheet& sheet,
                                                            const TargetArea& area) {
    const auto usable = model::usable_rect(sheet);
    if (!usable) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const SheetLimits l = limits_of(sheet, *usable);
    const Mm m = area.min_piece_width;
    const Mm s = area.joist_spacing.value_or(0);
    const bool vertical_joists = area.joist_spacing && area.joist_axis == CutAxis::VERTICAL;
    const bool horizontal_joists = area.joist_spacing && area.joist_axis == CutAxis::HORIZONTAL;

    // The sheet as it lies and, where allowed, turned with its sides exchanged; trees of both ways
    // are collected in one list.
    std::vector<std::pair<Mm, Mm>> ways{{l.uw, l.uh}};
    if (l.turnable) ways.emplace_back(l.uh, l.uw);
    std::vector<SubdivisionNode> trees;
    for (const auto& [across_max, along_max] : ways) {
        const auto f = joist_multiple(across_max, vertical_joists, s);
        const auto e = joist_multiple(along_max, horizontal_joists, s);
        // Rounding to whole bays can bring a length below the minimum piece; that way of laying
        // the sheet is then skipped.
        if (!f || !e || *f < m || *e < m) continue;
        const auto x = split_span_into_sheet_lengths(area.width, *f, m, vertical_joists, s);
        const auto y = split_span_into_sheet_lengths(area.height, *e, m, horizontal_joists, s);
        if (!x || !y) continue;
        // Strips are laid across the joists, so vertical joists leave those side by side along x
        // and horizontal ones those stacked along y. Without joists both kinds are built.
        if (!x->full.empty() && !horizontal_joists) {
            add_strip_grids(trees, *x, with_last(*y), area.height, true, sheet, m);
        }
        if (!y->full.empty() && !vertical_joists) {
            add_strip_grids(trees, *y, with_last(*x), area.width, false, sheet, m);
        }
    }
    return trees;
}

}  // namespace korva::panelizer
