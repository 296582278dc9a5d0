/*
 * Builds the regular cuts of a plain rectangle and of a single strip, and collects the piece
 * lengths worth trying over a run. For a rectangle, one set of length lists along the courses and
 * one set of height lists across them are made first; each pair that fits the sheet then becomes a
 * tree. Strips follow the same pattern of listing candidates, filtering them, then building trees.
 * List order matters throughout: duplicates are dropped in favour of the earlier entry, and strips
 * stop at a fixed number of trees. Candidate lengths are gathered in ordered sets, so they come
 * out ascending.
 */
#include "panelizer/course_grids.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "model/sheet_rules.hpp"
#include "panelizer/run_lengths.hpp"
#include "panelizer/span_split.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

// Keeps the first occurrence, so the order in which callers add lists is the order of preference.
void add_distinct(std::vector<LengthList>& lists, LengthList list) {
    if (std::find(lists.begin(), lists.end(), list) == lists.end())
        lists.push_back(std::move(list));
}

void add_distinct_tree(std::vector<SubdivisionNode>& trees, SubdivisionNode tree) {
    if (std::find(trees.begin(), trees.end(), tree) == trees.end())
        trees.push_back(std::move(tree));
}

// The plain split of a run, then the split whose last two pieces share out the rest evenly.
std::vector<LengthList> course_run_lists(Mm run, Mm greatest, Mm least) {
    // The whole-run list is returned without a test against `least`; course_grid_trees filters it
    // with all_at_least.
    std::vector<LengthList> out;
    if (greatest >= run) return {{run}};
    if (greatest == 0) return out;
    if (auto split = split_run_lengths(run, greatest, least)) out.push_back(std::move(*split));
    // Here greatest < run, so k is at least 1 and the k - 1 below cannot wrap.
    const U64 k = run / greatest;
    const U64 r = run % greatest;
    if (r > 0 && k <= kMaxRunPieces) {
        // The last full piece and the remainder are pooled and halved, the odd millimetre going to
        // the first. For run 2501 and greatest 1000, k is 2 and r is 501, so b is 750, a is 751
        // and the list is 1000, 751, 750 instead of ending in a 501 piece.
        const U64 b = (r + greatest) / 2;
        const U64 a = r + greatest - b;
        if (least <= a && a <= greatest && least <= b && b <= greatest) {
            LengthList balanced(static_cast<std::size_t>(k - 1), greatest);
            balanced.push_back(static_cast<Mm>(a));
            balanced.push_back(static_cast<Mm>(b));
            add_distinct(out, std::move(balanced));
        }
    }
    return out;
}

// The zero test matters when the minimum itself is 0, since a zero length would otherwise pass.
bool all_at_least(const LengthList& list, Mm least) {
    return std::all_of(list.begin(), list.end(), [&](Mm v) { return v != 0 && v >= least; });
}

// One course per height, one piece per length, in normal form.
SubdivisionNode course_grid(const LengthList& lengths, const LengthList& heights, bool along_x) {
    std::vector<SubdivisionNode> courses;
    courses.reserve(heights.size());
    for (Mm c : heights) courses.push_back(build_strip_row(c, lengths, along_x));
    // The courses are stacked across the direction in which their pieces run, hence the negated
    // axis.
    SubdivisionNode grid = SubdivisionNode::split(std::move(courses), !along_x);
    // Normal form has to come before add_distinct_tree compares grids, so that the comparison
    // works on the same form for each of them.
    normalize_subdivision_tree(grid);
    return grid;
}

EngineResult<bool> grid_fits(const StockSheet& sheet, const LengthList& lengths,
                             const LengthList& heights, std::uint8_t orientation) {
    // Fit depends only on the piece size, so each distinct length and height pair is tested once
    // however often it repeats in the grid.
    const std::set<Mm> distinct_lengths(lengths.begin(), lengths.end());
    const std::set<Mm> distinct_heights(heights.begin(), heights.end());
    const auto axis = model::wanted_axis_from_code(orientation);
    for (Mm a : distinct_lengths) {
        for (Mm c : distinct_heights) {
            const Mm w = orientation == 0 ? a : c;
            const Mm h = orientation == 0 ? c : a;
            auto fits = model::piece_fits_sheet_oriented(sheet, w, h, axis);
            // Passes on either an error or a plain false; the caller treats the first as a failure
            // and the second as a grid to skip.
            if (!fits || !*fits) return fits;
        }
    }
    return true;
}

// Fit of a strip piece: upright, or turned when the grain is free.
bool strip_piece_fits(const Rect& usable, bool grain_fixed, Mm w, Mm h) {
    // The turned test swaps the sides: a 2000 by 600 piece misses a usable 1250 by 2500 upright
    // but fits it turned, if the grain is free.
    if (w <= usable.width && h <= usable.height) return true;
    return !grain_fixed && h <= usable.width && w <= usable.height;
}

}  // namespace

CoursePieceSize course_piece_size(const StockSheet& sheet) {
    const Rect u = model::usable_rect(sheet).value_or(Rect{});
    // A locked grain can make the course taller than its pieces are long. A usable 1250 by 2500
    // gives longest 1250 and tallest 2500 with horizontal grain, but longest 2500 and tallest 1250
    // with vertical grain or none.
    switch (model::resolved_grain(sheet)) {
        case model::ResolvedGrain::HORIZONTAL:
            return {u.width, u.height};
        case model::ResolvedGrain::VERTICAL:
            return {u.height, u.width};
        case model::ResolvedGrain::NONE:
            break;
    }
    return {std::max(u.width, u.height), std::min(u.width, u.height)};
}

EngineResult<std::vector<SubdivisionNode>> course_grid_trees(const StockSheet& sheet,
                                                             const CourseGridRequest& r) {
    std::vector<SubdivisionNode> trees;
    const Mm m = r.min_piece;
    // A rectangle too small for one piece yields an empty list, not an error; an invalid sheet
    // trim is an error.
    if (r.width < m || r.height < m) return trees;
    if (!model::usable_rect(sheet)) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const bool horizontal = r.orientation == 0;
    const Mm along = horizontal ? r.width : r.height;
    const Mm across = horizontal ? r.height : r.width;
    const CoursePieceSize size = course_piece_size(sheet);
    if (size.longest < m || size.tallest < m) return trees;

    // Held back until the end, because it is reported only if no grid comes out.
    std::optional<EngineError> joist_error;
    std::vector<LengthList> lengths;
    // A piece that spans the whole run has no joint along it, so the joist splitter is not
    // consulted.
    if (size.longest >= along) {
        lengths.push_back({along});
    } else if (r.on_joists) {
        auto split = split_span_on_joists({.start = r.start,
                                           .length = along,
                                           .greatest = size.longest,
                                           .least = m,
                                           .joist_spacing = r.joist_spacing,
                                           .area_id = r.area_id});
        if (split) {
            lengths.push_back(std::move(*split));
        } else {
            joist_error = std::move(split.error());
        }
    } else {
        lengths = course_run_lists(along, size.longest, m);
    }
    // Joists constrain only the joints along the pieces; course heights use the plain and balanced
    // splits in either case.
    const std::vector<LengthList> heights = course_run_lists(across, size.tallest, m);

    for (const LengthList& a : lengths) {
        if (!all_at_least(a, m)) continue;
        for (const LengthList& b : heights) {
            if (!all_at_least(b, m)) continue;
            auto fits = grid_fits(sheet, a, b, r.orientation);
            if (!fits) return engine_failure(std::move(fits.error()));
            // Without joists there are up to two length lists and two height lists, so at most
            // four grids, with the plain splits tried first.
            if (*fits) add_distinct_tree(trees, course_grid(a, b, horizontal));
        }
    }
    // An empty list without an error therefore means that no grid was possible for a reason other
    // than the joists.
    if (trees.empty() && joist_error) return engine_failure(std::move(*joist_error));
    return trees;
}

std::vector<SubdivisionNode> strip_division_trees(Mm length, Mm thickness, std::uint8_t orientation,
                                                  const StockSheet& sheet, Mm min_piece) {
    std::vector<SubdivisionNode> trees;
    const auto usable = model::usable_rect(sheet);
    if (!usable) return trees;
    const bool grain_fixed = model::grain_is_locked(sheet);
    const bool along_x = orientation == 0;
    const Mm q = length;
    const Mm m = min_piece;
    // `piece` is the size along the strip, so it is the width for a strip along x and the height
    // for one along y.
    const auto fits = [&](Mm piece) {
        return along_x ? strip_piece_fits(*usable, grain_fixed, piece, thickness)
                       : strip_piece_fits(*usable, grain_fixed, thickness, piece);
    };
    const auto piece_leaf = [&](Mm piece) {
        return along_x ? SubdivisionNode::leaf(piece, thickness)
                       : SubdivisionNode::leaf(thickness, piece);
    };
    // The uncut strip is still wrapped in a split with one child, so every tree returned here has
    // a split along the strip as its root.
    if (q != 0 && thickness != 0 && q >= m && thickness >= m && fits(q)) {
        trees.push_back(SubdivisionNode::split({piece_leaf(q)}, along_x));
    }

    const Mm uw = usable->width;
    const Mm uh = usable->height;
    std::vector<LengthList> lists;
    // Candidates are collected without regard to fit; the loop over `lists` below drops those with
    // a piece that is zero, too small or too big for the sheet.
    for (LengthList& l : run_length_candidates(q, uh, sheet.kerf, m)) add_distinct(lists, l);
    LengthList sheet_lengths;
    // On a sheet without grain and with unequal sides, either usable side may lie along the strip,
    // so both serve as a full piece length.
    if (sheet.width != sheet.height && !sheet.has_grain) {
        for (LengthList& l : run_length_candidates(q, uw, sheet.kerf, m)) add_distinct(lists, l);
        sheet_lengths = {uw, uh};
    } else {
        sheet_lengths = {along_x ? uw : uh};
    }
    for (Mm u : sheet_lengths) {
        // Leaves room for one full sheet length and two pieces above the minimum, and also ensures
        // u < q so the subtraction cannot wrap. With q 3000, u 2400 and m 200, 2800 < 3000 holds
        // and the list is 2400, 300, 300.
        if (2 * U64{m} + u < q) {
            const Mm rest = q - u;
            if (rest / 2 >= m && rest - rest / 2 >= m)
                add_distinct(lists, {u, rest - rest / 2, rest / 2});
        }
    }
    // The equal cuts come last, so they are the first to be lost when the limit on divisions is
    // reached. An odd length puts the larger part first: 2501 gives 1251 and 1250.
    if (q / 2 >= m) add_distinct(lists, {q - q / 2, q / 2});
    if (q / 3 >= m) add_distinct(lists, split_evenly(q, 3));
    if (q / 4 >= m) add_distinct(lists, split_evenly(q, 4));

    for (const LengthList& list : lists) {
        const bool valid = std::all_of(list.begin(), list.end(),
                                       [&](Mm v) { return v != 0 && v >= m && fits(v); });
        if (valid) {
            std::vector<SubdivisionNode> leaves;
            leaves.reserve(list.size());
            for (Mm v : list) leaves.push_back(piece_leaf(v));
            add_distinct_tree(trees, SubdivisionNode::split(std::move(leaves), along_x));
        }
        // Checked after each list, and at most one tree is added per list, so the result never
        // exceeds the limit, the uncut strip included.
        if (trees.size() >= kMaxStripDivisions) break;
    }
    return trees;
}

// Only the lengths derived by dividing or subtracting area sides are held to that area's minimum
// piece. The sheet cuts, the full area sides and the joist lines go in untested, so a caller
// cannot assume that every length meets a minimum.
EngineResult<std::vector<Mm>> sheet_candidate_lengths(const StockSheet& sheet,
                                                      const std::vector<TargetArea>& areas) {
    const auto usable = model::usable_rect(sheet);
    if (!usable) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const Mm uw = usable->width;
    const Mm uh = usable->height;
    const U64 kerf = sheet.kerf;
    std::set<Mm> lengths;
    // Equal K-way cuts of a sheet side with K - 1 kerfs between them.
    for (U64 k = 2; k <= 6; ++k) {
        for (Mm side : {uw, uh}) {
            const U64 kerfs = kerf * (k - 1);
            // The kerfs must be less than the side before they are subtracted, and the rest must
            // give each part at least 1 mm. A side of 2500 with kerf 4 and k 3 gives (2500 - 8) /
            // 3 = 830.
            if (kerfs <= kMaxMm && kerfs < side && side - kerfs >= k) {
                lengths.insert(static_cast<Mm>((side - kerfs) / k));
            }
        }
    }
    for (const TargetArea& area : areas) {
        const Mm w = area.width;
        const Mm h = area.height;
        const Mm p = area.min_piece_width;
        lengths.insert(w);
        lengths.insert(h);
        for (Mm q = 2; q <= 8; ++q) {
            if (w / q >= p) lengths.insert(w / q);
            if (h / q >= p) lengths.insert(h / q);
        }
        // The remainder after one full sheet side, taken for both sheet sides because a piece may
        // lie either way: an area side of 3000 and a sheet side of 2440 give 560.
        for (auto [side, sheet_side] : {std::pair{w, uw}, {w, uh}, {h, uw}, {h, uh}}) {
            if (side > sheet_side && side - sheet_side >= p) lengths.insert(side - sheet_side);
        }
        // What a sheet side leaves after one U-th of the area's side and a kerf.
        for (Mm u = 1; u <= 4; ++u) {
            // With a usable height of 2440, kerf 4, an area height of 2700 and u 2, 1354 is used
            // and 1086 is left.
            const U64 used_h = kerf + h / u;
            if (used_h < uh && uh - used_h >= p) lengths.insert(static_cast<Mm>(uh - used_h));
            const U64 used_w = kerf + w / u;
            if (used_w < uw && uw - used_w >= p) lengths.insert(static_cast<Mm>(uw - used_w));
        }
        // A zero spacing must not reach the loop below, whose line would then never advance.
        if (area.joist_spacing && *area.joist_spacing > 0) {
            // A joint moves between two neighbouring pieces, each cut from a sheet, so a joist
            // line at twice the longest sheet side or beyond is never a length the search can
            // pick; a long run with close joists keeps only the lines it can use.
            const Mm s = *area.joist_spacing;
            // Vertical joists stand at positions along x, so their lines are counted across the
            // width, otherwise across the height.
            const Mm across = area.joist_axis == CutAxis::VERTICAL ? w : h;
            const Mm reach = sat_mm(2 * U64{std::max(uw, uh)});
            const Mm last = std::min(across, reach);
            // The end is excluded: a line on the area's far edge equals the full side, already
            // inserted. Spacing 400 across 2700, with a longest sheet side of 2440, gives 400 to
            // 2400.
            for (Mm line = s; line < last; line = sat_add(line, s)) lengths.insert(line);
        }
    }
    return std::vector<Mm>(lengths.begin(), lengths.end());
}

EngineResult<std::vector<Mm>> run_candidate_lengths(const std::vector<StockSheet>& sheets,
                                                    const std::vector<TargetArea>& areas) {
    // Lengths suggested by several sheets merge in the set; with no sheets the result is an empty
    // list, not an error.
    std::set<Mm> lengths;
    for (const StockSheet& sheet : sheets) {
        auto one = sheet_candidate_lengths(sheet, areas);
        if (!one) return engine_failure(std::move(one.error()));
        lengths.insert(one->begin(), one->end());
    }
    return std::vector<Mm>(lengths.begin(), lengths.end());
}

}  // namespace korva::panelizer
