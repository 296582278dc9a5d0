/*
 * Turns piece lengths found in the leading tree options into rests of the usable sheet sides, and
 * offers those rests as courses to the areas that qualify. The seeds are collected once, before
 * the shortlists grow, so a coupled option never becomes a seed itself. For each sheet, seed and
 * usable side, the trees of an area are built, normalised and then tested for size, fit, room in
 * the shortlist and repeats. The shortlists are changed in place, so the order of sheets and seeds
 * decides which options get the last free places.
 */
#include "panelizer/coupling.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "model/sheet_rules.hpp"
#include "panelizer/run_lengths.hpp"
#include "panelizer/solid_division.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

// Takes the areas in order and stops as soon as the set is full, so earlier areas win when there
// are many lengths. A layout option gives no seed but still uses up one of the inspected places.
std::set<Mm> seed_lengths(const std::vector<std::vector<AreaOption>>& shortlists, Mm largest_side) {
    std::set<Mm> seeds;
    for (const auto& list : shortlists) {
        const std::size_t n = std::min(list.size(), kCouplingOptionsInspected);
        for (std::size_t i = 0; i < n; ++i) {
            const TreeOption* tree = list[i].as_tree();
            if (tree == nullptr) continue;
            std::vector<Rect> leaves;
            collect_subdivision_leaves(tree->root, 0, 0, leaves);
            for (const Rect& leaf : leaves) {
                // A leaf as long as the largest sheet side leaves no rest beside it on any sheet,
                // so it is useless as a seed.
                if (leaf.width < largest_side) seeds.insert(leaf.width);
                if (leaf.height < largest_side) seeds.insert(leaf.height);
                if (seeds.size() >= kCouplingSeedLengths) return seeds;
            }
        }
    }
    return seeds;
}

// Whether a course of height c (across) and the area's minimum piece (along) can be cut from the
// sheet the way its grain allows.
bool course_fits_sheet(const StockSheet& sheet, Mm uw, Mm uh, Mm c, Mm m) {
    switch (model::resolved_grain(sheet)) {
        case model::ResolvedGrain::HORIZONTAL:
            return m <= uw && c <= uh;
        case model::ResolvedGrain::VERTICAL:
            return m <= uh && c <= uw;
        case model::ResolvedGrain::NONE:
            break;
    }
    // Without a grain the course may lie either way round, but both measures must fit in the same
    // turn. On a usable 2000 by 800, a course of 1000 with a minimum piece of 300 fits only when
    // turned.
    return (c <= uh && m <= uw) || (c <= uw && m <= uh);
}

// Two rows of pieces on the joists, the pieces sheet lengths that are whole joist spacings.
std::vector<SubdivisionNode> joist_rows(const TargetArea& area, Mm uw,
                                        const std::array<Mm, 2>& courses) {
    const Mm j = *area.joist_spacing;
    // Guards the division below against a zero spacing, and refuses a sheet shorter than one
    // spacing, whose rounded piece length would be zero.
    if (j == 0 || uw < j) return {};
    // The integer division rounds the usable width down to whole spacings: 2500 with a spacing of
    // 400 gives 2400.
    const auto pieces =
        split_span_into_sheet_lengths(area.width, uw / j * j, area.min_piece_width, true, j);
    if (!pieces) return {};
    LengthList lengths = pieces->full;
    if (pieces->last) lengths.push_back(*pieces->last);
    std::vector<SubdivisionNode> rows;
    // Both rows take the same lengths, so their joints lie in line.
    for (Mm c : courses) {
        std::vector<SubdivisionNode> leaves;
        for (Mm l : lengths) leaves.push_back(SubdivisionNode::leaf(l, c));
        rows.push_back(SubdivisionNode::row(std::move(leaves)));
    }
    return {SubdivisionNode::column(std::move(rows))};
}

// A failed cover only means that this rest gives no tree here, so the error is dropped and the
// coupling goes on.
std::vector<SubdivisionNode> covered_or_none(EngineResult<std::vector<SubdivisionNode>>&& trees) {
    if (!trees) return {};
    return std::move(*trees);
}

bool holds_tree(const std::vector<AreaOption>& list, const SubdivisionNode& node) {
    return std::any_of(list.begin(), list.end(), [&](const AreaOption& o) {
        const TreeOption* t = o.as_tree();
        return t != nullptr && t->root == node;
    });
}

// The two-course trees of one area for one rest, each checked against this sheet alone.
std::size_t couple_area(const StockSheet& sheet, Mm uw, Mm uh, const TargetArea& area, Mm rest,
                        std::vector<AreaOption>& shortlist) {
    const Mm w = area.width;
    const Mm h = area.height;
    const Mm m = area.min_piece_width;
    const bool joists = area.joist_spacing.has_value();
    std::vector<SubdivisionNode> trees;
    // Leaves the first course more than the minimum; the caller has already checked that the rest
    // reaches it. The sum is widened so that it cannot wrap. A height of 2500 with a rest of 1466
    // and a minimum of 100 gives courses of 1034 and 1466.
    if (U64{h} > U64{m} + rest) {
        const std::array<Mm, 2> courses{h - rest, rest};
        if (course_fits_sheet(sheet, uw, uh, courses[0], m) &&
            course_fits_sheet(sheet, uw, uh, courses[1], m)) {
            std::vector<SubdivisionNode> built =
                joists ? joist_rows(area, uw, courses)
                       : covered_or_none(cover_strips(w, {courses[0], courses[1]}, sheet, m,
                                                      StripDirection::HORIZONTAL));
            for (SubdivisionNode& t : built) trees.push_back(std::move(t));
        }
    }
    // The same division across the width, left out on joists because only horizontal courses cross
    // them.
    if (!joists && U64{w} > U64{m} + rest) {
        const std::array<Mm, 2> courses{w - rest, rest};
        const bool grain_clear = !model::grain_is_locked(sheet);
        const auto fits = [&](Mm c) { return c <= uw || (grain_clear && c <= uh); };
        if (fits(courses[0]) && fits(courses[1])) {
            for (SubdivisionNode& t : covered_or_none(cover_strips(
                     h, {courses[0], courses[1]}, sheet, m, StripDirection::VERTICAL))) {
                trees.push_back(std::move(t));
            }
        }
    }
    // Vertical joists are crossed by horizontal courses.
    const model::ResolvedGrain orientation =
        joists ? model::ResolvedGrain::HORIZONTAL : model::ResolvedGrain::NONE;
    const StockSheet one[] = {sheet};
    std::size_t added = 0;
    for (SubdivisionNode& tree : trees) {
        normalize_subdivision_tree(tree);
        if (!tree_has_size(tree, w, h)) continue;
        auto fits = check_subtree_fits(tree, 0, 0,
                                       {.sheets = one, .area = area, .orientation = orientation});
        // An error from the fit check counts as a refusal of this tree, not as a failure of the
        // whole step.
        if (!fits || !*fits) continue;
        // The cap is tested per tree, since the first one may take the last place. A repeat is
        // neither added nor counted.
        if (shortlist.size() >= kShortlistCap || holds_tree(shortlist, tree)) continue;
        shortlist.push_back(AreaOption::tree(std::move(tree)));
        ++added;
    }
    return added;
}

}  // namespace

std::size_t couple_area_options(const std::vector<StockSheet>& sheets,
                                const std::vector<TargetArea>& areas,
                                std::vector<std::vector<AreaOption>>& shortlists) {
    if (areas.size() < 2 || sheets.empty()) return 0;
    Mm largest_side = 0;
    for (const StockSheet& s : sheets) largest_side = std::max({largest_side, s.width, s.height});
    const std::set<Mm> seeds = seed_lengths(shortlists, largest_side);
    // Areas without a shortlist, or shortlists without an area, are left alone.
    const std::size_t n = std::min(areas.size(), shortlists.size());
    std::size_t added = 0;
    for (const StockSheet& sheet : sheets) {
        const auto usable = model::usable_rect(sheet);
        if (!usable) continue;
        const Mm uw = usable->width;
        const Mm uh = usable->height;
        if (model::is_narrow_sheet(sheet)) continue;
        for (Mm length : seeds) {
            // On a square usable area the second side repeats the first, and the repeat test in
            // couple_area drops the same trees.
            for (Mm side : {uw, uh}) {
                const U64 need = U64{length} + sheet.kerf;
                // Keeps the subtraction below from wrapping and the rest at least 1. A side of
                // 2070 with a length of 600 and a kerf of 4 leaves 1466.
                if (need >= side) continue;
                const Mm rest = static_cast<Mm>(side - need);
                for (std::size_t i = 0; i < n; ++i) {
                    const TargetArea& area = areas[i];
                    if (area.lay_direction != LayDirection::AUTO || !area.voids.empty() ||
                        area.min_piece_width > rest) {
                        continue;
                    }
                    if (area.joist_spacing && area.joist_axis == CutAxis::HORIZONTAL) continue;
                    added += couple_area(sheet, uw, uh, area, rest, shortlists[i]);
                }
            }
        }
    }
    return added;
}

}  // namespace korva::panelizer
