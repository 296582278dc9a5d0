/*
 * Divides a rectangular area into trees of pieces cut from one sheet, by one of two paths chosen
 * from the sheet, the lay direction and the joists. The course-grid path takes trees from each
 * allowed orientation in turn; the strip path lines up the whole area, grids, strip covers and
 * courses in order of preference. Both then normalise each tree, test it against the sheet and
 * area, drop duplicates and stop near a cap, so earlier candidates win. Strip covers are built by
 * finding several ways to cut each strip and combining them by position. A path that accepts
 * nothing returns an error, not an empty list.
 */
#include "panelizer/solid_division.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/course_aligned.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/plain_grids.hpp"
#include "panelizer/run_lengths.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;
using Trees = std::vector<SubdivisionNode>;

// Piece counts of the even splits of a side that are always tried.
constexpr std::array<Count, 5> kFixedStripCounts{1, 2, 3, 4, 5};
// The counts from the sheet's shorter side are tried only within this range.
constexpr Count kFirstSheetStripCount = 6;
constexpr Count kLastSheetStripCount = 64;
// Second-piece lengths taken from the offcut beside the first piece are rounded down to these.
constexpr std::array<Mm, 3> kOffcutSteps{25, 50, 100};

// The sheet's usable rectangle. Grain forbids turning a piece by 90 degrees, so on a 1200 x 2500
// rectangle a 2000 x 600 piece fits only when `grained` is false.
struct Usable {
    Mm uw = 0, uh = 0;
    bool grained = false;

    bool fits(Mm w, Mm h) const {
        if (w <= uw && h <= uh) return true;
        return !grained && h <= uw && w <= uh;
    }
};

std::string spacing_text(const std::optional<Mm>& spacing) {
    return spacing ? fmt::format("Some({})", *spacing) : std::string("None");
}

// ---- strip covering -----------------------------------------------------------------------

struct StripShape {
    // Length runs along the strip and thickness across it; `horizontal` decides which of the two
    // becomes a piece's width. The methods below do that swap, so the rest of the strip code can
    // think in lengths along the strip.
    Mm length = 0;
    Mm thickness = 0;
    bool horizontal = true;

    SubdivisionNode piece(Mm along) const {
        return horizontal ? SubdivisionNode::leaf(along, thickness)
                          : SubdivisionNode::leaf(thickness, along);
    }
    bool piece_fits(const Usable& u, Mm along) const {
        return horizontal ? u.fits(along, thickness) : u.fits(thickness, along);
    }
};

// A first piece of sheet length N along the strip, and the a x o the same sheet leaves beside it.
struct FirstPiece {
    // The offcut is held in the sheet's own axes, `a` along the usable width and `o` along the
    // usable height, whichever way the strip lies. Code that places a piece in it must therefore
    // try both ways round.
    Mm length = 0;
    Mm a = 0;
    Mm o = 0;
};

// Lays the sheet unturned and, without grain, turned, keeping each way in which the strip's
// thickness fits. For a horizontal strip 600 thick on a usable 1200 x 2500 with kerf 4, the
// unturned sheet gives a first piece of 1200 and an offcut of 1200 x 1896.
std::vector<FirstPiece> first_pieces(const StripShape& s, const Usable& u, Mm kerf) {
    std::vector<FirstPiece> out;
    const Mm g = s.thickness;
    const auto beside = [&](Mm side) { return sat_sub(sat_sub(side, g), kerf); };
    if (s.horizontal) {
        if (g <= u.uh) out.push_back({u.uw, u.uw, beside(u.uh)});
        if (!u.grained && g <= u.uw) out.push_back({u.uh, beside(u.uw), u.uh});
    } else {
        if (g <= u.uw) out.push_back({u.uh, beside(u.uw), u.uh});
        if (!u.grained && g <= u.uh) out.push_back({u.uw, u.uw, beside(u.uh)});
    }
    return out;
}

// Second-piece lengths t that the offcut beside the first piece may give, ascending, distinct.
std::vector<Mm> offcut_lengths(Mm r, Mm a, Mm o, Mm least) {
    std::vector<Mm> out;
    const Mm shorter = std::min(a, o);
    // This length needs no test against `least`, because strip_candidates asks for offcut pieces
    // only when both `a` and `o` reach it.
    if (shorter < r) out.push_back(shorter);
    // With r = 900, least 300 and a shorter side of 590, the steps give 575, 550 and 500; with 590
    // itself, the half 450 and the two thirds 600, six lengths result.
    for (Mm step : kOffcutSteps) {
        const Mm t = shorter / step * step;
        if (t < r && t >= least) out.push_back(t);
    }
    if (r / 2 >= least) out.push_back(r / 2);
    const Mm two_thirds = static_cast<Mm>(2 * U64{r} / 3);
    if (two_thirds < r && two_thirds >= least) out.push_back(two_thirds);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Builds strips of three parts: the first piece, a second of length t that also fits the offcut,
// and the remaining length divided across the strip into two or three thinner pieces. A strip of
// 3300 x 600 with first piece 1200 and t = 1200 ends in two pieces of 900 x 300. Grain is not
// looked at here, so the caller must rule it out.
void add_offcut_candidates(Trees& out, const StripShape& s, const Usable& u,
                           const FirstPiece& first, Mm r, Mm least) {
    const Mm g = s.thickness;
    for (Mm t : offcut_lengths(r, first.a, first.o, least)) {
        const Mm rest = r - t;
        if (rest < least || !s.piece_fits(u, t)) continue;
        // The second piece is t x thickness, tried both ways round in the offcut.
        const bool in_offcut = (t <= first.a && g <= first.o) || (t <= first.o && g <= first.a);
        if (!in_offcut) continue;
        for (Mm parts : {2u, 3u}) {
            const std::vector<Mm> sizes = split_evenly(g, parts);
            const bool thick_enough =
                std::all_of(sizes.begin(), sizes.end(), [&](Mm v) { return v >= least; });
            // The remaining length must not exceed the offcut's longer side, whatever the full
            // sheet could give.
            if (!thick_enough || rest > std::max(first.a, first.o)) continue;
            std::vector<SubdivisionNode> across;
            for (Mm part : sizes) {
                across.push_back(s.horizontal ? SubdivisionNode::leaf(rest, part)
                                              : SubdivisionNode::leaf(part, rest));
            }
            out.push_back(
                SubdivisionNode::split({s.piece(first.length), s.piece(t),
                                        SubdivisionNode::split(std::move(across), !s.horizontal)},
                                       s.horizontal));
        }
    }
}

// The ways of cutting one strip along its length.
Trees strip_candidates(const StripShape& s, const Usable& u, const StockSheet& sheet, Mm least,
                       Mm longest) {
    // The order of `out` matters: cover_strips pairs strips by position and uses only the first
    // few entries. An empty result means the strip cannot be covered.
    Trees out;
    const Mm f = s.length;
    // A strip that fits in one piece needs no joint, so no other way is offered.
    if (s.piece_fits(u, f) && s.thickness >= least && f >= least) {
        out.push_back(s.piece(f));
        return out;
    }
    const auto along = [&](const LengthList& lengths) {
        std::vector<SubdivisionNode> pieces;
        pieces.reserve(lengths.size());
        for (Mm v : lengths) pieces.push_back(s.piece(v));
        return SubdivisionNode::split(std::move(pieces), s.horizontal);
    };
    for (const FirstPiece& first : first_pieces(s, u, sheet.kerf)) {
        // The first test must come before the subtraction, which would wrap for a first piece
        // longer than the strip.
        if (first.length >= f || f - first.length < least) continue;
        const Mm r = f - first.length;
        if (s.piece_fits(u, r)) out.push_back(along({first.length, r}));
        if (!u.grained && first.a >= least && first.o >= least) {
            add_offcut_candidates(out, s, u, first, r, least);
        }
    }
    // `longest` ignores the strip's thickness, so each list is checked again piece by piece; one
    // piece that does not fit rejects the list.
    for (const LengthList& lengths : run_length_candidates(f, longest, sheet.kerf, least)) {
        const bool usable = std::all_of(lengths.begin(), lengths.end(),
                                        [&](Mm v) { return v >= least && s.piece_fits(u, v); });
        if (usable) out.push_back(along(lengths));
    }
    // Only the smallest count whose parts all fit is kept. Parts shrink as j grows, so the first
    // share below `least` ends the search.
    for (Mm j = 2; j <= 6; ++j) {
        if (f / j < least) break;
        const LengthList parts = split_evenly(f, j);
        if (std::all_of(parts.begin(), parts.end(), [&](Mm v) { return s.piece_fits(u, v); })) {
            out.push_back(along(parts));
            break;
        }
    }
    return out;
}

// ---- dividing a solid area ----------------------------------------------------------------

// Orientation code across the joists: vertical joists are crossed by horizontal courses.
CourseOrientation across_joists(const TargetArea& area) {
    return area.joist_axis == CutAxis::VERTICAL ? 0 : 1;
}

EngineResult<Trees> course_grid_path(const StockSheet& working, const TargetArea& area,
                                     const std::vector<CourseOrientation>& orientations) {
    // An orientation that fails does not end the path: its list stays empty, and the first error
    // is reported only when no orientation yields an accepted tree.
    std::optional<EngineError> first_error;
    std::vector<Trees> lists;
    for (CourseOrientation o : orientations) {
        // Courses that run along the joists are not tied to the spacing. With no spacing set this
        // is false, so the 0 passed in its place is not used as a spacing.
        const bool on_joists = area.joist_spacing && o == across_joists(area);
        auto trees = course_grid_trees(working, {.area_id = area.id,
                                                 .start = 0,
                                                 .width = area.width,
                                                 .height = area.height,
                                                 .min_piece = area.min_piece_width,
                                                 .on_joists = on_joists,
                                                 .joist_spacing = area.joist_spacing.value_or(0),
                                                 .orientation = o});
        if (trees) {
            lists.push_back(std::move(*trees));
        } else {
            if (!first_error) first_error = std::move(trees.error());
            lists.emplace_back();
        }
    }
    std::size_t longest = 0;
    for (const Trees& l : lists) longest = std::max(longest, l.size());
    Trees accepted;
    // Pass k takes every orientation's k-th tree, so that no orientation crowds out the other.
    for (std::size_t k = 0; k < longest; ++k) {
        for (const Trees& l : lists) {
            if (l.size() <= k) continue;
            SubdivisionNode tree = l[k];
            // Normalising comes before the duplicate test so that trees are compared in the same
            // form.
            normalize_subdivision_tree(tree);
            auto fits = check_tree_fits_area_one_sheet(tree, working, area);
            // An error from the check ends the whole path, even with trees already accepted; a
            // plain false only drops this tree.
            if (!fits) return engine_failure(std::move(fits.error()));
            if (*fits && !contains_node(tree, accepted)) accepted.push_back(std::move(tree));
        }
        // The cap is tested between passes, not between trees. With two orientations, 15 accepted
        // trees still allow another pass, so up to 17 can be returned.
        if (accepted.size() > kMaxCourseGridTrees) break;
    }
    if (!accepted.empty()) return accepted;
    if (first_error) return engine_failure(std::move(*first_error));
    return engine_failure(EngineError::no_feasible_packing(
        fmt::format(fmt::runtime(kReasonCourseGridUnsplittable), area.name, area.width, area.height,
                    working.width, working.height, json::enum_text(area.lay_direction),
                    area.min_piece_width, spacing_text(area.joist_spacing))));
}

// Piece counts of the even splits of `side`: 1 to 5, and the counts the sheet's shorter side
// suggests when `by_sheet`.
std::vector<Count> strip_counts(Mm side, const Usable& u, bool by_sheet) {
    std::vector<Count> counts(kFixedStripCounts.begin(), kFixedStripCounts.end());
    if (by_sheet) {
        // The floor of 1 keeps the division below from dividing by zero.
        const Mm shorter = std::max<Mm>(std::min(u.uw, u.uh), 1);
        // Rounded up: a side of 8000 against a shorter side of 1200 gives n = 7, so 7 and 8 are
        // added. A side of 5000 gives 5, which is below the range, and adds nothing.
        const Count n = static_cast<Count>((U64{side} + shorter - 1) / shorter);
        if (n >= kFirstSheetStripCount && n <= kLastSheetStripCount) {
            counts.push_back(n);
            if (n < kLastSheetStripCount) counts.push_back(n + 1);
        }
    }
    return counts;
}

bool contains_list(const std::vector<LengthList>& lists, const LengthList& l) {
    return std::find(lists.begin(), lists.end(), l) != lists.end();
}

// Strips stacked across one side of the area (rows across the height for horizontal strips,
// columns across the width for vertical ones), each covered along the other side.
EngineResult<bool> add_strip_trees(Trees& primary, Trees& secondary, const StockSheet& working,
                                   const TargetArea& area, const Usable& u, StripDirection dir) {
    // `own` is the sheet side lying across the strips when the sheet is not turned, and `other` is
    // the side that lies there when it is.
    const bool rows = dir == StripDirection::HORIZONTAL;
    const Mm side = rows ? area.height : area.width;
    const Mm length = rows ? area.width : area.height;
    const Mm own = rows ? u.uh : u.uw;
    const Mm other = rows ? u.uw : u.uh;
    const Mm m = area.min_piece_width;
    std::vector<LengthList> candidates = run_length_candidates(side, own, working.kerf, m);
    // A square sheet would give the same lists again when turned. Lists repeated between the two
    // sides are not filtered here; strip_path drops the duplicate trees.
    if (!u.grained && working.width != working.height) {
        for (LengthList& l : run_length_candidates(side, other, working.kerf, m)) {
            candidates.push_back(std::move(l));
        }
    }
    std::vector<LengthList> secondary_lists;
    // With grain the sheet cannot turn, so its shorter side suggests counts only when that side
    // lies across the strips.
    for (Count n : strip_counts(side, u, own <= other || !u.grained)) {
        if (side / n < m) continue;
        LengthList l = split_evenly(side, n);
        // An even split in two ranks with the main candidates. Other even splits go to the
        // secondary list, which strip_path tries last, so they are the first to be lost to its
        // cap.
        if (l.size() == 2 && !contains_list(candidates, l)) {
            candidates.push_back(std::move(l));
        } else if (!contains_list(candidates, l) && !contains_list(secondary_lists, l)) {
            secondary_lists.push_back(std::move(l));
        }
    }
    // The thickest strip the sheet could give. The test below saves covering lists that have a
    // strip beyond it or one under the minimum piece.
    const Mm limit = u.grained ? own : std::max(u.uw, u.uh);
    const auto cover = [&](const std::vector<LengthList>& lists, Trees& out) -> EngineResult<bool> {
        for (const LengthList& l : lists) {
            if (!std::all_of(l.begin(), l.end(), [&](Mm v) { return v >= m && v <= limit; }))
                continue;
            // No trees for a list is not an error, it just adds nothing; only a failure inside
            // cover_strips ends the search.
            auto trees = cover_strips(length, l, working, m, dir);
            if (!trees) return engine_failure(std::move(trees.error()));
            for (SubdivisionNode& t : *trees) out.push_back(std::move(t));
        }
        return true;
    };
    if (auto r = cover(candidates, primary); !r) return r;
    return cover(secondary_lists, secondary);
}

EngineResult<Trees> strip_path(const StockSheet& working, const TargetArea& area) {
    const auto usable = model::usable_rect(working);
    if (!usable) return engine_failure(model::invalid_stock_sheet_error(working));
    const Usable u{usable->width, usable->height, working.has_grain};
    const Mm w = area.width;
    const Mm h = area.height;
    const Mm m = area.min_piece_width;
    Trees primary;
    Trees secondary;
    // The undivided area goes in first, so when it passes the checks below it heads the result.
    if (w != 0 && h != 0 && w >= m && h >= m && u.fits(w, h)) {
        primary.push_back(SubdivisionNode::leaf(w, h));
    }
    auto grids = plain_area_grids(working, area);
    // Unlike a failed orientation in course_grid_path, a failure here or in the later steps ends
    // the path at once.
    if (!grids) return engine_failure(std::move(grids.error()));
    for (SubdivisionNode& t : *grids) primary.push_back(std::move(t));
    // Strip covers take no account of joist positions, so an area with a joist spacing relies on
    // the grids and courses alone.
    if (!area.joist_spacing) {
        for (StripDirection dir : {StripDirection::HORIZONTAL, StripDirection::VERTICAL}) {
            auto added = add_strip_trees(primary, secondary, working, area, u, dir);
            if (!added) return engine_failure(std::move(added.error()));
        }
    }
    auto courses = plain_area_courses(working, area);
    if (!courses) return engine_failure(std::move(courses.error()));
    for (SubdivisionNode& t : *courses) primary.push_back(std::move(t));
    // Secondary trees must be appended after everything else, since the loop below accepts in
    // order and stops at the cap.
    for (SubdivisionNode& t : secondary) primary.push_back(std::move(t));

    Trees accepted;
    for (SubdivisionNode& tree : primary) {
        // The tree is changed in place and then moved out, so `primary` must not be read after
        // this loop.
        normalize_subdivision_tree(tree);
        auto fits = check_tree_fits_area_one_sheet(tree, working, area);
        if (!fits) return engine_failure(std::move(fits.error()));
        if (*fits && !contains_node(tree, accepted)) {
            accepted.push_back(std::move(tree));
            if (accepted.size() >= kMaxStripPathTrees) break;
        }
    }
    if (!accepted.empty()) return accepted;
    return engine_failure(EngineError::no_feasible_packing(
        fmt::format(fmt::runtime(kReasonStripPathUnsplittable), area.name, w, h, working.width,
                    working.height, m)));
}

}  // namespace

EngineResult<std::vector<SubdivisionNode>> cover_strips(Mm length,
                                                        const std::vector<Mm>& thicknesses,
                                                        const StockSheet& sheet, Mm min_piece,
                                                        StripDirection direction) {
    // Each strip gets its own list of ways, and cover j takes way j of every strip. The ways are
    // not multiplied out, which keeps the number of covers small however many strips there are.
    const auto usable = model::usable_rect(sheet);
    if (!usable) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const Usable u{usable->width, usable->height, sheet.has_grain};
    const bool horizontal = direction == StripDirection::HORIZONTAL;
    const Mm longest = u.grained ? (horizontal ? u.uw : u.uh) : std::max(u.uw, u.uh);
    std::vector<Trees> per_strip;
    per_strip.reserve(thicknesses.size());
    std::size_t most = 0;
    for (Mm g : thicknesses) {
        Trees c = strip_candidates({length, g, horizontal}, u, sheet, min_piece, longest);
        // One strip without a way makes every cover impossible, so the result is empty but not an
        // error. Returning here also means no list in `per_strip` is empty, which the index
        // `c.size() - 1` below depends on.
        if (c.empty()) return Trees{};
        most = std::max(most, c.size());
        per_strip.push_back(std::move(c));
    }
    Trees out;
    const std::size_t count = std::min(most, kMaxStripCovers);
    for (std::size_t j = 0; j < count; ++j) {
        std::vector<SubdivisionNode> strips;
        strips.reserve(per_strip.size());
        // A strip with fewer ways repeats its last one: strips with 1 and 3 ways give three
        // covers, and the first strip looks the same in all of them.
        for (const Trees& c : per_strip) strips.push_back(c[std::min(j, c.size() - 1)]);
        out.push_back(SubdivisionNode::split(std::move(strips), !horizontal));
    }
    return out;
}

EngineResult<std::vector<SubdivisionNode>> divide_solid_area(const StockSheet& sheet,
                                                             const TargetArea& area) {
    // Both paths work on this sheet, and its sizes, not those of the sheet passed in, appear in
    // their error texts.
    const StockSheet working = model::effective_stock_sheet(sheet, true);
    // Orientations are worked out before the path is chosen, so a failure here is returned even
    // when the strip path, which does not use them, would have run.
    auto orientations = allowed_lay_orientations(area);
    if (!orientations) return engine_failure(std::move(orientations.error()));
    const auto grain = model::grain_axis(working);
    // The joist axis counts only when a spacing is set, and the grain axis is tested for a value
    // before it is read.
    const bool grain_along_joists = area.joist_spacing && grain && *grain == area.joist_axis;
    // The strip path receives neither the orientations nor a lay direction to obey, so any fixed
    // direction has to take the course-grid path.
    if (model::is_narrow_sheet(working) || area.lay_direction != LayDirection::AUTO ||
        grain_along_joists) {
        return course_grid_path(working, area, *orientations);
    }
    return strip_path(working, area);
}

}  // namespace korva::panelizer
