/*
 * Turns one area and one stock sheet type into a list of ways to cut the area, and separately
 * gives a cheap lower bound on their piece counts. panelize_area sends course alignment and areas
 * without voids to other modules. For an area with voids, it first builds layouts (rectangles
 * covering the solid part) and then divides their rectangles into trees of pieces. The order of
 * options is their priority, because both routes cut the list from its end. fewest_option_pieces
 * walks the same layouts and tree pairings as the direction route but adds up leaves, so the two
 * must change together.
 */
#include "panelizer/panelize_area.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "model/run_text.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/course_aligned.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/free_regions.hpp"
#include "panelizer/list_ops.hpp"
#include "panelizer/min_partition/partition.hpp"
#include "panelizer/solid_division.hpp"
#include "panelizer/subregions.hpp"
#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

// What every step of one call reads: the sheet with its grain resolved, the area and the
// sheet's usable sides.
struct AreaRun {
    // The references point at the caller's area and at the resolved sheet, a local of the function
    // that builds the run, so a run must not outlive that call.
    const StockSheet& sheet;
    const TargetArea& area;
    // A narrow sheet rules out the plain route, the single notched piece of the whole area and, in
    // direction_layouts, the minimum partitions.
    bool narrow = false;
    // Sheet width and height less the edge trim on both sides: 1200 x 2500 with a trim of 10 gives
    // 1180 x 2480. It feeds the partition search.
    std::array<Mm, 2> usable{};
};

// The cut-out of a two-rectangle L piece.
constexpr std::string_view kLNotchId = "l-notch";

// The cutting mode is tested first, so an explicit true has no effect outside FREE_CUT. Within it,
// an explicit value beats the area's own setting, also when it is false.
bool notched_allowed(CuttingMode mode, std::optional<bool> allow_notched_panels,
                     const TargetArea& area) {
    if (mode != CuttingMode::FREE_CUT) return false;
    return allow_notched_panels.value_or(area.allow_l_shapes);
}

// An equal layout found later is dropped and the first keeps its place, so the order in which
// callers add their sources decides which one is tried first. An empty layout means its source
// found nothing.
void append_layout(std::vector<CandidateLayout>& layouts, CandidateLayout layout) {
    if (layout.empty()) return;
    if (std::find(layouts.begin(), layouts.end(), layout) != layouts.end()) return;
    layouts.push_back(std::move(layout));
}

// Both sides count, not just the width, and a side equal to the minimum passes.
bool pieces_wide_enough(const CandidateLayout& layout, Mm min_piece) {
    return std::all_of(layout.begin(), layout.end(), [&](const Rect& r) {
        return r.width >= min_piece && r.height >= min_piece;
    });
}

// x is a multiple of 0 only when it is 0.
bool on_joist_grid(std::uint64_t position, Mm spacing) {
    // Zero is tested first because a remainder by 0 is undefined. The position has 64 bits so that
    // a right or top edge beyond the range of Mm is still tested exactly.
    return spacing == 0 ? position == 0 : position % spacing == 0;
}

// With joists, every piece side off the joist grid must run along the border or void sides.
bool sides_supported(const CandidateLayout& layout, const TargetArea& area) {
    // The spacing must be present here; passes_screen checks that before it calls.
    const Mm s = *area.joist_spacing;
    const bool vertical = area.joist_axis == CutAxis::VERTICAL;
    // Only the two sides parallel to the joists are tested. With vertical joists every 600, a
    // piece from x = 600 to 1200 passes on the grid alone, while one ending at 900 also needs
    // vertical_edge_supported to accept that edge over the piece's full height.
    return std::all_of(layout.begin(), layout.end(), [&](const Rect& r) {
        if (vertical) {
            const Mm y1 = sat_mm(r.top());
            return (on_joist_grid(r.x, s) || vertical_edge_supported(area, r.x, r.y, y1)) &&
                   (on_joist_grid(r.right(), s) ||
                    vertical_edge_supported(area, sat_mm(r.right()), r.y, y1));
        }
        const Mm x1 = sat_mm(r.right());
        return (on_joist_grid(r.y, s) || horizontal_edge_supported(area, r.y, r.x, x1)) &&
               (on_joist_grid(r.top(), s) ||
                horizontal_edge_supported(area, sat_mm(r.top()), r.x, x1));
    });
}

// The direction route uses this screen both for building options and for counting pieces. A layout
// dropped in one but kept in the other would spoil the lower bound.
bool passes_screen(const CandidateLayout& layout, const TargetArea& area) {
    if (!pieces_wide_enough(layout, area.min_piece_width)) return false;
    return !area.joist_spacing || sides_supported(layout, area);
}

// The single notched piece of an area with one corner void, when the arms are thick enough and
// the whole area fits the sheet.
EngineResult<std::optional<AreaOption>> whole_area_notched(const AreaRun& run) {
    // An empty result means that the piece does not apply and the other ways go on; an error means
    // that the sheet test itself failed and ends the call.
    const TargetArea& area = run.area;
    if (area.voids.size() != 1 || run.narrow || area.lay_direction != LayDirection::AUTO) {
        return std::nullopt;
    }
    const VoidRect& v = area.voids.front();
    if (!is_corner_void(v, area.width, area.height)) return std::nullopt;
    const Mm m = area.min_piece_width;
    // What remains beside the void is the thickness of the two arms. An area of 2000 x 1000 with a
    // corner void of 1800 x 400 leaves 200 and 600, so a minimum of 250 refuses it.
    if (area.width - v.width < m || area.height - v.height < m) return std::nullopt;
    auto fits = model::piece_fits_sheet(run.sheet, area.width, area.height);
    if (!fits) return engine_failure(std::move(fits.error()));
    if (!*fits) return std::nullopt;
    LayoutOption layout;
    // The piece starts at the area's origin, so the void's coordinates hold in the piece's frame
    // unchanged, and the cut-out keeps the void's own id.
    layout.notched_pieces.push_back(NotchedPiece{{v}, 0, 0, area.width, area.height});
    return AreaOption(std::move(layout));
}

// The corner of `box` that neither of two disjoint rectangles inside it covers, when the two and
// that corner tile the box exactly: the notch of the L they make together.
std::optional<Rect> l_notch(const Rect& box, const Rect& a, const Rect& b) {
    // The notch's inner corner must lie where an x edge of one rectangle meets a y edge of one, so
    // those 4 x 4 points are tried against the four corners of the box. For 1000 x 400 at (0, 0)
    // and 600 x 600 at (0, 400), the box is 1000 x 1000 and the rest 240000. The point (600, 400)
    // with the right top corner gives 400 x 600, which matches.
    const std::uint64_t box_area = box.area();
    if (a.area() >= box_area || b.area() >= box_area) return std::nullopt;
    // This difference wraps when the two areas add up to more than the box; the next test throws
    // it away before it is used.
    const std::uint64_t rest = box_area - a.area() - b.area();
    if (a.area() + b.area() > box_area || rest == 0) return std::nullopt;
    const std::array<std::uint64_t, 4> xs{a.x, a.right(), b.x, b.right()};
    const std::array<std::uint64_t, 4> ys{a.y, a.top(), b.y, b.top()};
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    const auto overlaps = [](const Rect& r, const Rect& o) {
        return r.x < o.right() && o.x < r.right() && r.y < o.top() && o.y < r.top();
    };
    for (const std::uint64_t x : xs) {
        for (const std::uint64_t y : ys) {
            for (const bool left : {true, false}) {
                for (const bool bottom : {true, false}) {
                    const std::uint64_t x0 = left ? box.x : x;
                    const std::uint64_t x1 = left ? x : box.right();
                    const std::uint64_t y0 = bottom ? box.y : y;
                    const std::uint64_t y1 = bottom ? y : box.top();
                    // Points on the box's border give empty candidates, which must go before the
                    // unsigned differences below are taken.
                    if (x0 >= x1 || y0 >= y1 || x1 > box.right() || y1 > box.top()) continue;
                    const Rect c{static_cast<Mm>(x0), static_cast<Mm>(y0), static_cast<Mm>(x1 - x0),
                                 static_cast<Mm>(y1 - y0)};
                    // The two rectangles are disjoint, so a third one that overlaps neither and
                    // has exactly the missing area must complete the box.
                    if (c.area() == rest && !overlaps(c, a) && !overlaps(c, b)) return c;
                }
            }
        }
    }
    return std::nullopt;
}

// A layout's two-rectangle L pieces, pair by pair in order: the pair's bounding box as one
// notched piece (cut-out "l-notch") when it fits the sheet and both arms are wide enough, the
// other rectangles as placed trees.
EngineResult<void> append_l_options(const AreaRun& run, const CandidateLayout& layout,
                                    std::vector<AreaOption>& options) {
    // Each pair is replaced on its own: one option holds at most one L piece, and a layout with
    // several possible pairs yields separate options for them.
    const Mm m = run.area.min_piece_width;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.size(); ++j) {
            const Rect& a = layout[i];
            const Rect& b = layout[j];
            const std::uint64_t x0 = std::min(a.x, b.x);
            const std::uint64_t y0 = std::min(a.y, b.y);
            const std::uint64_t x1 = std::max(a.right(), b.right());
            const std::uint64_t y1 = std::max(a.top(), b.top());
            const Rect box{static_cast<Mm>(x0), static_cast<Mm>(y0), sat_mm(x1 - x0), sat_mm(y1 - y0)};
            const std::optional<Rect> notch = l_notch(box, a, b);
            if (!notch) continue;
            // For the stacked rectangles 1000 x 400 and 600 x 600 the arms are 1000 - 400 = 600
            // and 1000 - 600 = 400, so a minimum of 400 still passes.
            if (box.width - notch->width < m || box.height - notch->height < m) continue;
            auto fits = model::piece_fits_sheet(run.sheet, box.width, box.height);
            if (!fits) return engine_failure(std::move(fits.error()));
            if (!*fits) continue;
            // l_notch answers in the area's frame, while a cut-out is stored relative to its
            // piece. With the box at x = 500 and the notch at x = 1100, the cut-out gets x = 600.
            const NotchedPiece piece{{VoidRect{std::string(kLNotchId), notch->x - box.x, notch->y - box.y,
                                               notch->width, notch->height}},
                                     box.x, box.y, box.width, box.height};
            CandidateLayout others;
            for (std::size_t k = 0; k < layout.size(); ++k) {
                if (k != i && k != j) others.push_back(layout[k]);
            }
            // A layout of just these two rectangles leaves nothing to divide, so the L piece is
            // the whole option.
            if (others.empty()) {
                // The last value is 2 for options of the plain route, where the direction route
                // stores its orientation, 0 or 1.
                append_unique_option(options, LayoutOption{{piece}, {}, false, 2});
                continue;
            }
            auto combinations = combine_subregion_trees(run.sheet, run.area, others);
            // When the remaining rectangles cannot be divided, this pair alone is given up and the
            // next one is tried.
            if (!combinations) continue;
            for (auto& trees : *combinations) {
                append_unique_option(options, LayoutOption{{piece}, std::move(trees), false, 2});
            }
        }
    }
    return {};
}

// `options` may arrive with the whole-area notched piece in front. Layouts from the partitions
// come before the greedy ones, and within a layout the L options come before the plain trees; this
// order decides what survives the limit.
EngineResult<std::vector<AreaOption>> plain_route(const AreaRun& run, bool notches,
                                                  std::vector<AreaOption> options) {
    const TargetArea& area = run.area;
    std::vector<CandidateLayout> layouts;
    for (auto& partition : min_partition::partition_rectangles(area, run.usable)) {
        // Partitions with a side under the minimum are dropped before any L pairing or division is
        // tried on them.
        if (pieces_wide_enough(partition, area.min_piece_width)) {
            append_layout(layouts, std::move(partition));
        }
    }
    append_layout(layouts, greedy_solid_rectangles(area, 0));
    append_layout(layouts, greedy_solid_rectangles(area, 1));

    for (const CandidateLayout& layout : layouts) {
        if (notches && layout.size() > 1) {
            if (auto l = append_l_options(run, layout, options); !l) return engine_failure(std::move(l.error()));
        }
        // A layout whose rectangles cannot all be divided is left out.
        auto combinations = combine_subregion_trees(run.sheet, area, layout);
        if (!combinations) continue;
        for (auto& trees : *combinations) {
            append_unique_option(options, LayoutOption{{}, std::move(trees), false, 2});
        }
    }
    // The limit is applied once at the end, so the list may grow past it while layouts are worked
    // through.
    if (options.size() > kMaxAreaOptions) options.resize(kMaxAreaOptions);
    // A whole-area notched piece already in the list makes the route succeed even if no layout can
    // be divided.
    if (options.empty()) {
        // fmt::runtime moves the check of the text to run time, so the arguments must keep the
        // order and number of its placeholders; too few would throw.
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format(fmt::runtime(kReasonVoidAreaUnsplittable), area.id, area.width, area.height,
                        area.min_piece_width, run.sheet.width, run.sheet.height)));
    }
    return options;
}

// Joist-aligned layouts come first when there are any, and the partitions last. Nothing is
// screened for the minimum piece here, so callers must run passes_screen on what they get.
std::vector<CandidateLayout> direction_layouts(const AreaRun& run, std::uint8_t orientation) {
    const TargetArea& area = run.area;
    std::vector<CandidateLayout> layouts;
    if (area.joist_spacing && *area.joist_spacing != 0) append_layout(layouts, joist_layout(area));
    append_layout(layouts, free_region_strips(area, orientation));
    append_layout(layouts, greedy_solid_rectangles(area, orientation));
    if (!run.narrow) {
        for (auto& partition : min_partition::partition_rectangles(area, run.usable)) {
            append_layout(layouts, std::move(partition));
        }
    }
    return layouts;
}

// The course grids asked of one rectangle of a layout: the joists count when they run across the
// orientation's pieces.
CourseGridRequest course_grid_request(const TargetArea& area, const Rect& r,
                                      std::uint8_t orientation) {
    const Mm spacing = area.joist_spacing.value_or(0);
    const CutAxis across = orientation == 0 ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
    // `start` is the rectangle's position in the area, not 0, so that the grid can tell where the
    // joists fall inside it. A zero spacing keeps `on_joists` false, which also keeps the
    // remainder in orientation_fewest_pieces from dividing by zero.
    return {.area_id = area.id,
            .start = orientation == 0 ? r.x : r.y,
            .width = r.width,
            .height = r.height,
            .min_piece = area.min_piece_width,
            .on_joists = area.joist_spacing && spacing != 0 && area.joist_axis == across,
            .joist_spacing = spacing,
            .orientation = orientation};
}

// The course-grid options of one orientation; the first course-grid error of the call is kept
// in `first_error`.
std::vector<AreaOption> orientation_options(const AreaRun& run, std::uint8_t orientation,
                                            std::optional<EngineError>& first_error) {
    const TargetArea& area = run.area;
    std::vector<AreaOption> options;
    for (const CandidateLayout& layout : direction_layouts(run, orientation)) {
        if (!passes_screen(layout, area)) continue;
        std::vector<std::vector<SubdivisionNode>> candidates;
        candidates.reserve(layout.size());
        std::size_t longest = 0;
        // A layout is usable only if each of its rectangles has at least one tree. Clearing the
        // candidates on a failure makes the size comparison after the loop reject it.
        for (const Rect& r : layout) {
            auto trees = course_grid_trees(run.sheet, course_grid_request(area, r, orientation));
            if (!trees) {
                // The error is kept rather than returned, because another layout or the other
                // orientation may still give an option.
                if (!first_error) first_error = std::move(trees.error());
                candidates.clear();
                break;
            }
            if (trees->empty()) {
                candidates.clear();
                break;
            }
            longest = std::max(longest, trees->size());
            candidates.push_back(std::move(*trees));
        }
        if (candidates.size() != layout.size()) continue;
        // Trees are paired by rank instead of combined in full, and a rectangle with fewer trees
        // repeats its last one. Rectangles with 3 trees and 1 tree give the pairs (0, 0), (1, 0)
        // and (2, 0).
        const std::size_t count = std::min(longest, kMaxCourseGridCombinations);
        for (std::size_t t = 0; t < count; ++t) {
            LayoutOption option{{}, {}, false, orientation};
            for (std::size_t i = 0; i < layout.size(); ++i) {
                const auto& own = candidates[i];
                // The tree is copied, since a repeated last tree is needed again by later options.
                option.placed_trees.push_back(
                    PlacedTree{layout[i].x, layout[i].y, own[std::min(t, own.size() - 1)]});
            }
            append_unique_option(options, std::move(option));
        }
    }
    return options;
}

// The fewest pieces of any option orientation_options builds, counted from the course grids'
// leaves without building an option; max when it builds none. The rectangles of a layout that
// differ only by whole joist bays along the pieces have the same grids, so each shape is laid
// out once.
std::uint64_t orientation_fewest_pieces(const AreaRun& run, std::uint8_t orientation) {
    const TargetArea& area = run.area;
    // Per (width, height, start within its joist bay): the leaves of each of its grids, or
    // none when it has no grid.
    std::map<std::tuple<Mm, Mm, Mm>, std::optional<std::vector<std::uint64_t>>> grids;
    std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
    for (const CandidateLayout& layout : direction_layouts(run, orientation)) {
        if (!passes_screen(layout, area)) continue;
        // The pointers lead into the map's values. They stay valid while more shapes are added
        // because std::map does not move its elements; a container that does would break this.
        std::vector<const std::vector<std::uint64_t>*> leaves;
        leaves.reserve(layout.size());
        std::size_t longest = 0;
        for (const Rect& r : layout) {
            const CourseGridRequest request = course_grid_request(area, r, orientation);
            // With a spacing of 600, starts of 300 and 1500 both lie 300 into their bay and share
            // one entry. Off the joists the start does not matter, so 0 is used.
            const auto key =
                std::tuple{r.width, r.height,
                           request.on_joists ? request.start % request.joist_spacing : Mm{0}};
            auto it = grids.find(key);
            if (it == grids.end()) {
                std::optional<std::vector<std::uint64_t>> counts;
                // An error and an empty list are both stored as none, so a shape that cannot be
                // cut is not tried again for later layouts.
                if (auto trees = course_grid_trees(run.sheet, request); trees && !trees->empty()) {
                    counts.emplace();
                    for (const SubdivisionNode& t : *trees) counts->push_back(subdivision_leaf_count(t));
                }
                it = grids.emplace(key, std::move(counts)).first;
            }
            // Leaving early keeps `leaves` shorter than the layout, and the check below then skips
            // it.
            if (!it->second) break;
            longest = std::max(longest, it->second->size());
            leaves.push_back(&*it->second);
        }
        if (leaves.size() != layout.size()) continue;
        // The limit and the pairing by rank must match orientation_options, or the result would no
        // longer bound the options built there.
        const std::size_t count = std::min(longest, kMaxCourseGridCombinations);
        for (std::size_t t = 0; t < count; ++t) {
            std::uint64_t pieces = 0;
            for (const std::vector<std::uint64_t>* own : leaves) {
                // Saturating addition keeps a huge total from wrapping into a small one that would
                // win the minimum. Leaves of {4, 6} and {5} give totals of 9 and 11.
                pieces = sat_add64(pieces, (*own)[std::min(t, own->size() - 1)]);
            }
            fewest = std::min(fewest, pieces);
        }
    }
    return fewest;
}

// Builds the lists of the allowed orientations first and then merges them in turns. Lists of 3
// options and 1 option come out as a0, b0, a1, a2, behind whatever `options` already held.
EngineResult<std::vector<AreaOption>> direction_route(const AreaRun& run,
                                                      const std::vector<std::uint8_t>& orientations,
                                                      std::vector<AreaOption> options) {
    std::optional<EngineError> first_error;
    std::vector<std::vector<AreaOption>> per_orientation;
    std::size_t longest = 0;
    for (std::uint8_t o : orientations) {
        per_orientation.push_back(orientation_options(run, o, first_error));
        longest = std::max(longest, per_orientation.back().size());
    }
    // Round by round, so that neither orientation crowds out the other.
    for (std::size_t rank = 0; rank < longest; ++rank) {
        for (auto& list : per_orientation) {
            if (rank < list.size()) append_unique_option(options, std::move(list[rank]));
        }
    }
    if (options.size() > kMaxAreaOptions) options.resize(kMaxAreaOptions);
    // An error is reported only when nothing was found, and then a course-grid error goes before
    // the general message because it names a more specific cause.
    if (!options.empty()) return options;
    if (first_error) return engine_failure(std::move(*first_error));
    const TargetArea& area = run.area;
    return engine_failure(EngineError::no_feasible_packing(fmt::format(
        fmt::runtime(kReasonVoidAreaNoDirection), area.id, area.width, area.height, run.sheet.width,
        run.sheet.height, model::enum_text(area.lay_direction), area.min_piece_width)));
}

}  // namespace

std::vector<Rect> joist_layout(const TargetArea& area) {
    if (!area.joist_spacing || *area.joist_spacing == 0) return {};
    // The positions are kept in 64 bits so that stepping past the area's end cannot wrap.
    const std::uint64_t s = *area.joist_spacing;
    const bool vertical = area.joist_axis == CutAxis::VERTICAL;
    const std::uint64_t extent = vertical ? area.width : area.height;
    const std::uint64_t m = area.min_piece_width;

    // A line is used when no void crosses it, no void side off it lies closer than the minimum
    // piece, and the pieces on both sides keep the minimum.
    std::vector<Mm> lines{0};
    // The last line kept, not the last one met: after a skipped line the next strip simply grows
    // over several bays.
    std::uint64_t previous = 0;
    for (std::uint64_t line = s; line < extent; line += s) {
        bool usable = extent - line >= m && line - previous >= m;
        for (const VoidRect& v : area.voids) {
            if (!usable) break;
            const std::uint64_t start = vertical ? v.x : v.y;
            const std::uint64_t end = start + (vertical ? v.width : v.height);
            // A void side exactly on the line passes all three tests, since it leaves no sliver
            // between the two.
            if (start < line && line < end) usable = false;
            if (start > line && start - line < m) usable = false;
            if (end < line && line - end < m) usable = false;
        }
        if (!usable) continue;
        lines.push_back(static_cast<Mm>(line));
        previous = line;
    }
    // With no line used, the sole strip would be the whole area, which direction_layouts already
    // covers with free_region_strips.
    if (lines.size() == 1) return {};
    lines.push_back(static_cast<Mm>(extent));

    std::vector<Rect> out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const Mm lo = lines[i];
        const Mm hi = lines[i + 1];
        // A strip is handed on as an area of its own, starting at 0 on the cut axis, with just the
        // voids of its span and no joist spacing.
        TargetArea strip = area;
        strip.joist_spacing.reset();
        if (vertical) {
            strip.width = hi - lo;
            strip.voids = collect_voids_in_span_x(area.voids, lo, hi, lo);
        } else {
            strip.height = hi - lo;
            strip.voids = collect_voids_in_span_y(area.voids, lo, hi, lo);
        }
        // The rectangles come back in the strip's frame, so `lo` is added on the cut axis: x = 100
        // in a strip from 1200 becomes 1300 in the area.
        for (Rect r : free_region_strips(strip, vertical ? 0 : 1)) {
            (vertical ? r.x : r.y) += lo;
            out.push_back(r);
        }
    }
    return out;
}

EngineResult<std::vector<AreaOption>> panelize_area(const StockSheet& sheet, const TargetArea& area,
                                                    CuttingMode cutting_mode,
                                                    std::optional<bool> allow_notched_panels,
                                                    CourseAlignmentMode course_alignment) {
    // From here on the resolved sheet is used, not the one passed in. Course alignment is decided
    // before the voids are looked at, so the cutting mode and the notch setting play no part in
    // it.
    const StockSheet working = model::effective_stock_sheet(sheet, true);
    if (course_alignment != CourseAlignmentMode::NONE) {
        return panelize_course_aligned(working, area, course_alignment);
    }
    if (area.voids.empty()) {
        auto trees = divide_solid_area(working, area);
        if (!trees) return engine_failure(std::move(trees.error()));
        return trees_to_options(std::move(*trees));
    }
    auto orientations = allowed_lay_orientations(area);
    if (!orientations) return engine_failure(std::move(orientations.error()));
    // The sheet is checked before the trim is taken off its sides, because those differences are
    // unsigned.
    if (!model::sheet_is_valid(working))
        return engine_failure(model::invalid_stock_sheet_error(working));

    const Mm trim2 = 2 * working.edge_trim;
    const AreaRun run{working,
                      area,
                      model::is_narrow_sheet(working),
                      {working.width - trim2, working.height - trim2}};
    std::vector<AreaOption> options;
    const bool notches = notched_allowed(cutting_mode, allow_notched_panels, area);
    // The single notched piece goes in first, so it keeps the top place on either route and is not
    // lost to the limit.
    if (notches) {
        auto whole = whole_area_notched(run);
        if (!whole) return engine_failure(std::move(whole.error()));
        if (*whole) options.push_back(std::move(**whole));
    }
    // The presence of a spacing counts, not its value: a spacing of 0 also leads to the direction
    // route.
    const bool plain =
        !run.narrow && area.lay_direction == LayDirection::AUTO && !area.joist_spacing;
    if (plain) return plain_route(run, notches, std::move(options));
    return direction_route(run, *orientations, std::move(options));
}

std::uint64_t fewest_option_pieces(const StockSheet& sheet, const TargetArea& area,
                                   CuttingMode cutting_mode, std::optional<bool> allow_notched_panels,
                                   CourseAlignmentMode course_alignment) {
    // Only the direction route is counted; a notched whole-area piece may be a single one.
    if (course_alignment != CourseAlignmentMode::NONE || area.voids.empty() ||
        notched_allowed(cutting_mode, allow_notched_panels, area)) {
        // Zero is a true lower bound for whatever panelize_area returns, so it serves as the
        // answer when nothing was counted.
        return 0;
    }
    const StockSheet working = model::effective_stock_sheet(sheet, true);
    auto orientations = allowed_lay_orientations(area);
    // Errors are not reported here; panelize_area returns them for the same input.
    if (!orientations || !model::sheet_is_valid(working)) return 0;
    const Mm trim2 = 2 * working.edge_trim;
    const AreaRun run{working,
                      area,
                      model::is_narrow_sheet(working),
                      {working.width - trim2, working.height - trim2}};
    // This is the same test that picks the plain route in panelize_area and must stay in step with
    // it.
    if (!run.narrow && area.lay_direction == LayDirection::AUTO && !area.joist_spacing) return 0;
    std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
    // The route mixes options of both orientations, so the bound is the smaller of their counts.
    for (const std::uint8_t o : *orientations) fewest = std::min(fewest, orientation_fewest_pieces(run, o));
    // The maximum means that no option was found; passed on as it is, it would read as an enormous
    // bound.
    return fewest == std::numeric_limits<std::uint64_t>::max() ? 0 : fewest;
}

}  // namespace korva::panelizer
