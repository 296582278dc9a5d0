/*
 * Covers an area with parallel courses of whole sheet pieces, cutting pieces around the voids. The
 * stack of course heights is fixed first; then two passes lay it, one with every second course
 * split from its far end and one with all courses split from the start. Within a course the voids
 * divide the length into segments, which are laid either as a chain of notched or plain pieces or
 * as separate bands. A course that cannot be split or fitted abandons its whole pass, so an option
 * is offered only when all its courses were laid. When neither pass gives an option, the call
 * fails with the area and sheet sizes.
 */
#include "panelizer/course_aligned.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.hpp"
#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/span_split.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

// A void as seen from one course: its extent along the course (clipped to the course length)
// and across it (clamped into the course).
struct VoidInCourse {
    // Held in 64 bits so that start plus length cannot wrap before it is clipped. Both ranges are
    // half-open.
    U64 along_lo = 0, along_hi = 0;
    U64 across_lo = 0, across_hi = 0;
};

// [a, b) along the course with its solid runs across it.
struct Segment {
    // No runs at all means that voids cover the course's full height here.
    Mm a = 0, b = 0;
    std::vector<Interval> runs;
};

struct CourseFrame {
    // With 0, along is x and across is y; with 1 the two are swapped. Code below works in along
    // and across, and piece_rect turns the result back into area coordinates.
    CourseOrientation o = 0;
    Mm length = 0;      // R: the course's length along
    Mm lo = 0, hi = 0;  // the course's extent across
};

// Clamping makes a void beside the course collapse to an empty range, which the last test drops.
// For a course from 1200 to 2400, a void from 1000 to 1500 across becomes 1200 to 1500, and one
// from 0 to 900 becomes 1200 to 1200 and goes.
std::vector<VoidInCourse> voids_meeting(const TargetArea& area, const CourseFrame& f) {
    std::vector<VoidInCourse> out;
    for (const VoidRect& v : area.voids) {
        const U64 along_start = f.o == 0 ? v.x : v.y;
        const U64 along_len = f.o == 0 ? v.width : v.height;
        const U64 across_start = f.o == 0 ? v.y : v.x;
        const U64 across_len = f.o == 0 ? v.height : v.width;
        VoidInCourse c;
        c.along_lo = std::min<U64>(along_start, f.length);
        c.along_hi = std::min<U64>(along_start + along_len, f.length);
        c.across_lo = std::clamp<U64>(across_start, f.lo, f.hi);
        c.across_hi = std::clamp<U64>(across_start + across_len, f.lo, f.hi);
        if (c.along_lo < c.along_hi && c.across_lo < c.across_hi) out.push_back(c);
    }
    return out;
}

// Cuts the course at the ends of all its voids, so that between two neighbouring cuts a void
// either spans the whole segment or misses it. A void from 1000 to 2000 along a course of 5000
// gives segments 0 to 1000, 1000 to 2000 and 2000 to 5000. If it covers 0 to 500 of a height of
// 1200, the middle segment has the single run 500 to 1200.
std::vector<Segment> course_segments(const std::vector<VoidInCourse>& voids, const CourseFrame& f) {
    std::vector<U64> along{0, f.length};
    for (const VoidInCourse& v : voids) {
        along.push_back(v.along_lo);
        along.push_back(v.along_hi);
    }
    std::sort(along.begin(), along.end());
    along.erase(std::unique(along.begin(), along.end()), along.end());

    std::vector<Segment> segments;
    for (std::size_t i = 0; i + 1 < along.size(); ++i) {
        const U64 a = along[i];
        const U64 b = along[i + 1];
        std::vector<const VoidInCourse*> covering;
        std::vector<U64> across{f.lo, f.hi};
        for (const VoidInCourse& v : voids) {
            if (v.along_lo <= a && v.along_hi >= b) {
                covering.push_back(&v);
                across.push_back(v.across_lo);
                across.push_back(v.across_hi);
            }
        }
        std::sort(across.begin(), across.end());
        across.erase(std::unique(across.begin(), across.end()), across.end());
        Segment seg{static_cast<Mm>(a), static_cast<Mm>(b), {}};
        for (std::size_t j = 0; j + 1 < across.size(); ++j) {
            const U64 c = across[j];
            const U64 d = across[j + 1];
            const bool is_void = std::any_of(covering.begin(), covering.end(), [&](auto* v) {
                return v->across_lo <= c && v->across_hi >= d;
            });
            if (is_void) continue;
            // Joins neighbouring solid cells, which an edge of one void can part although nothing
            // lies between them. Without this a segment could seem to have several runs and be
            // laid as bands.
            if (!seg.runs.empty() && seg.runs.back().second == c) {
                seg.runs.back().second = static_cast<Mm>(d);
            } else {
                seg.runs.emplace_back(static_cast<Mm>(c), static_cast<Mm>(d));
            }
        }
        // Kept even without runs, so that lay_course sees the gap and does not chain across it.
        segments.push_back(std::move(seg));
    }
    return segments;
}

// Ranges that only touch do not overlap, as both are half-open.
bool overlaps(Interval a, Interval b) {
    return std::max(a.first, b.first) < std::min(a.second, b.second);
}

// Overlapping cut-outs rebuilt as disjoint rectangles over the grid of their edges, numbered in
// order of discovery and sorted by position and size.
std::vector<VoidRect> merge_cutouts(const std::vector<VoidRect>& cutouts, Mm width, Mm height) {
    std::vector<VoidRect> out;
    for (const Rect& r : model::cutout_union(width, height, cutouts)) {
        // The number is given before the sort below, so the ids need not rise in the returned
        // order.
        out.push_back(VoidRect{fmt::format("cut-{}", out.size() + 1), r.x, r.y, r.width, r.height});
    }
    std::sort(out.begin(), out.end(), [](const VoidRect& a, const VoidRect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return out;
}

// The parts of the area's voids inside the piece, relative to it, named by the void's index.
std::vector<VoidRect> piece_cutouts(const TargetArea& area, const Rect& piece) {
    std::vector<VoidRect> out;
    for (std::size_t i = 0; i < area.voids.size(); ++i) {
        const VoidRect& v = area.voids[i];
        const Mm x0 = std::max(v.x, piece.x);
        const Mm y0 = std::max(v.y, piece.y);
        // Saturating sums keep a far edge beyond the range of Mm from wrapping round to a small
        // value. A void from 2500 to 3500 in a piece from 1000 to 3000 becomes a cut-out at 1500
        // with a width of 500.
        const Mm x1 = std::min(sat_add(v.x, v.width), sat_add(piece.x, piece.width));
        const Mm y1 = std::min(sat_add(v.y, v.height), sat_add(piece.y, piece.height));
        if (x0 < x1 && y0 < y1) {
            out.push_back(
                VoidRect{fmt::format("cut-{}", i), x0 - piece.x, y0 - piece.y, x1 - x0, y1 - y0});
        }
    }
    // A single cut-out keeps the name made from its void's index; two or more are renumbered by
    // the merge.
    if (out.size() >= 2) out = merge_cutouts(out, piece.width, piece.height);
    return out;
}

// What stays the same for all courses of both passes; only the frame, its segments and the end to
// split from change. The joist spacing is nonzero only when `on_joists` is set.
struct PassSettings {
    CourseOrientation o = 0;
    Mm longest = 0;
    Mm min_piece = 0;
    bool on_joists = false;
    Mm joist_spacing = 0;

    // The split of a course of the frame made of `parts`.
    CourseSplit course(const std::vector<CourseSegment>& parts, const CourseFrame& f,
                       bool from_end) const {
        return {.segments = parts,
                .full = {f.lo, f.hi},
                .greatest = longest,
                .least = min_piece,
                .on_joists = on_joists,
                .joist_spacing = joist_spacing,
                .from_end = from_end};
    }
};

// Expects ranges with their ends in order, since the lengths are plain differences. In orientation
// 1, 0 to 2400 along and 600 to 1200 across give x 600, y 0, width 600 and height 2400.
Rect piece_rect(CourseOrientation o, Interval along, Interval across) {
    const Mm len = along.second - along.first;
    const Mm thick = across.second - across.first;
    return o == 0 ? Rect{along.first, across.first, len, thick}
                  : Rect{across.first, along.first, thick, len};
}

// A chain of simple segments split along the course; its pieces take the across extent of the
// segments they overlap; a piece that does not fit the sheet (or a sheet the fit test refuses)
// abandons the pass.
bool lay_chain(const std::vector<Segment>& chain, const CourseFrame& f, const PassSettings& p,
               bool from_end, const StockSheet& sheet, const TargetArea& area, LayoutOption& out) {
    // Relies on each segment of the chain having exactly one run, which lay_course ensures. On
    // failure `out` may already hold some pieces, so the caller must discard it.
    std::vector<CourseSegment> parts;
    parts.reserve(chain.size());
    for (const Segment& s : chain) parts.push_back({s.a, s.b, s.runs.front()});
    const auto pieces = split_span_from_end(p.course(parts, f, from_end));
    if (!pieces) return false;
    for (const Interval& span : *pieces) {
        // Starts as an inverted range that the overlapped segments widen. A piece over the runs 0
        // to 1200 and 500 to 1200 takes 0 to 1200, and the void beneath the shorter run becomes
        // its cut-out.
        Mm lo = f.hi;
        Mm hi = f.lo;
        for (const Segment& s : chain) {
            if (!overlaps({s.a, s.b}, span)) continue;
            lo = std::min(lo, s.runs.front().first);
            hi = std::max(hi, s.runs.front().second);
        }
        if (span.second <= span.first || hi <= lo) continue;
        const Rect r = piece_rect(p.o, span, {lo, hi});
        auto fits = model::piece_fits_sheet_oriented(sheet, r.width, r.height,
                                                     model::wanted_axis_from_code(p.o));
        if (!fits || !*fits) return false;
        std::vector<VoidRect> cutouts = piece_cutouts(area, r);
        if (cutouts.empty()) {
            out.placed_trees.push_back(
                PlacedTree{r.x, r.y, SubdivisionNode::leaf(r.width, r.height)});
        } else {
            out.notched_pieces.push_back(
                NotchedPiece{std::move(cutouts), r.x, r.y, r.width, r.height});
        }
    }
    return true;
}

// A segment crossed by voids: every solid run gets the pieces of the segment's split.
bool lay_banded(const Segment& seg, const CourseFrame& f, const PassSettings& p, bool from_end,
                LayoutOption& out) {
    // The segment is split once over the full course height, so the joints of all its bands lie in
    // line.
    const std::vector<CourseSegment> parts{CourseSegment{seg.a, seg.b, {f.lo, f.hi}}};
    const auto pieces = split_span_from_end(p.course(parts, f, from_end));
    if (!pieces) return false;
    // A run is solid over the whole segment, so its pieces are plain leaves and need no cut-outs.
    for (const Interval& run : seg.runs) {
        for (const Interval& span : *pieces) {
            const Rect r = piece_rect(p.o, span, run);
            out.placed_trees.push_back(
                PlacedTree{r.x, r.y, SubdivisionNode::leaf(r.width, r.height)});
        }
    }
    return true;
}

// One course's pieces appended to `out`; false abandons the pass.
bool lay_course(const CourseFrame& f, const PassSettings& p, bool from_end, const StockSheet& sheet,
                const TargetArea& area, LayoutOption& out) {
    // Always gives segments in order along the course, and each is laid once: skipped if wholly
    // void, banded if it has several runs, otherwise the start of a chain.
    const std::vector<Segment> segments = course_segments(voids_meeting(area, f), f);
    for (std::size_t i = 0; i < segments.size();) {
        const Segment& seg = segments[i];
        if (seg.runs.empty()) {
            ++i;
            continue;
        }
        if (seg.runs.size() > 1) {
            if (!lay_banded(seg, f, p, from_end, out)) return false;
            ++i;
            continue;
        }
        // The chain grows while the next segment has one run that shares some height with the last
        // one, so a piece may reach past a void's edge and be notched. Runs of 0 to 500 and 700 to
        // 1200 share none and end the chain, as one piece cannot join them.
        std::vector<Segment> chain{seg};
        std::size_t j = i + 1;
        while (j < segments.size() && segments[j].runs.size() == 1 &&
               segments[j].a == chain.back().b &&
               overlaps(segments[j].runs.front(), chain.back().runs.front())) {
            chain.push_back(segments[j]);
            ++j;
        }
        if (!lay_chain(chain, f, p, from_end, sheet, area, out)) return false;
        i = j;
    }
    return true;
}

std::size_t piece_count(const LayoutOption& o) {
    return o.notched_pieces.size() + o.placed_trees.size();
}

}  // namespace

// Courses must cross the joists, so a fixed direction along them is an error that names the area.
// The automatic direction gives both orientations without joists and only the crossing one with
// them.
EngineResult<std::vector<CourseOrientation>> allowed_lay_orientations(const TargetArea& area) {
    const bool joists = area.joist_spacing.has_value();
    const Mm spacing = area.joist_spacing.value_or(0);
    switch (area.lay_direction) {
        case LayDirection::HORIZONTAL:
            if (joists && area.joist_axis == CutAxis::HORIZONTAL) {
                return engine_failure(EngineError::InvalidJoistSpacing{
                    area.id, spacing, std::string(kReasonLayAlongHorizontalJoists)});
            }
            return std::vector<CourseOrientation>{0};
        case LayDirection::VERTICAL:
            if (joists && area.joist_axis == CutAxis::VERTICAL) {
                return engine_failure(EngineError::InvalidJoistSpacing{
                    area.id, spacing, std::string(kReasonLayAlongVerticalJoists)});
            }
            return std::vector<CourseOrientation>{1};
        case LayDirection::AUTO:
            break;
    }
    if (!joists) return std::vector<CourseOrientation>{0, 1};
    return std::vector<CourseOrientation>{
        static_cast<CourseOrientation>(area.joist_axis == CutAxis::HORIZONTAL ? 1 : 0)};
}

std::vector<Mm> course_heights(Mm extent, Mm tallest, Mm min_piece, bool reversed) {
    // One course takes the whole extent, even if that is below the minimum. This also answers an
    // extent of zero with a single zero height, which the caller skips.
    if (tallest >= extent) return {extent};
    if (tallest == 0) return {};
    const U64 k = extent / tallest;
    const Mm r = extent % tallest;
    // An empty list makes the caller's pass lay nothing and so offer no option.
    if (k > kMaxRunPieces) return {};
    std::vector<Mm> full(static_cast<std::size_t>(k), tallest);
    std::vector<Mm> partial;
    // The last condition ensures that the shortened course still reaches the minimum. An extent of
    // 2600 with a tallest course of 1200 and a minimum of 300 leaves 200, so one full course is
    // given up and shared out as 300 and 1100, beside the other 1200.
    if (r != 0 && r < min_piece && U64{r} + tallest >= 2 * U64{min_piece}) {
        // The short rest borrows from one full course so that both reach the minimum.
        full.pop_back();
        const Mm x = r + tallest - min_piece;
        partial = reversed ? std::vector<Mm>{x, min_piece} : std::vector<Mm>{min_piece, x};
    } else if (r != 0) {
        // Kept even below the minimum: course alignment does not enforce it on plain pieces.
        partial = {r};
    }
    std::vector<Mm> out;
    // Full courses come first when reversed, otherwise last; the smallest course ends up at the
    // outer edge either way. The example gives 1200, 1100, 300 reversed and 300, 1100, 1200
    // otherwise.
    if (reversed) {
        out = std::move(full);
        out.insert(out.end(), partial.begin(), partial.end());
    } else {
        out = std::move(partial);
        out.insert(out.end(), full.begin(), full.end());
    }
    return out;
}

EngineResult<std::vector<AreaOption>> panelize_course_aligned(const StockSheet& sheet,
                                                              const TargetArea& area,
                                                              CourseAlignmentMode mode) {
    // Only the error is used here; the orientation is chosen below. An area free to lie either way
    // gets horizontal courses alone, although the gate allows both.
    if (auto gate = allowed_lay_orientations(area); !gate) {
        return engine_failure(std::move(gate.error()));
    }
    const bool joists = area.joist_spacing.has_value();
    CourseOrientation o = 0;
    if (area.lay_direction == LayDirection::VERTICAL) {
        o = 1;
    } else if (area.lay_direction == LayDirection::AUTO && joists) {
        o = area.joist_axis == CutAxis::HORIZONTAL ? 1 : 0;
    }
    if (!model::usable_rect(sheet)) return engine_failure(model::invalid_stock_sheet_error(sheet));
    const CoursePieceSize size = course_piece_size(sheet);

    std::vector<AreaOption> options;
    // A sheet with no course piece size skips both passes and ends in the failure below.
    if (size.longest != 0 && size.tallest != 0) {
        const CutAxis across_axis = o == 0 ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
        PassSettings p;
        p.o = o;
        p.longest = size.longest;
        p.min_piece = area.min_piece_width;
        // A spacing of zero turns joist alignment off instead of passing a zero step to the split.
        p.on_joists = joists && area.joist_axis == across_axis && *area.joist_spacing != 0;
        p.joist_spacing = p.on_joists ? *area.joist_spacing : 0;
        // The mode's sense flips with the orientation: FROM_TOP puts the full courses at the low
        // coordinate for horizontal courses, but at the high one for vertical courses.
        const bool reversed = (mode == CourseAlignmentMode::FROM_TOP) != (o == 1);
        const Mm stack = o == 0 ? area.height : area.width;
        const Mm length = o == 0 ? area.width : area.height;
        const std::vector<Mm> heights = course_heights(stack, size.tallest, p.min_piece, reversed);

        // The staggered pass goes first, so it leads the options when both succeed.
        for (bool stagger : {true, false}) {
            LayoutOption layout{{}, {}, true, o};
            bool parity = false;
            bool complete = true;
            Mm y0 = 0;
            for (Mm h : heights) {
                if (h == 0) continue;
                const CourseFrame frame{o, length, y0, sat_add(y0, h)};
                // Splitting every second course from the far end shifts its joints against the
                // course before. A failure ends only this pass; the other still runs with a fresh
                // layout.
                if (!lay_course(frame, p, stagger && parity, sheet, area, layout)) {
                    complete = false;
                    break;
                }
                y0 = frame.hi;
                // Changes only after a course was laid, so zero heights do not disturb the
                // alternation.
                parity = !parity;
            }
            if (!complete || piece_count(layout) == 0) continue;
            AreaOption option(std::move(layout));
            // With a single course nothing is staggered, so both passes give the same layout and
            // the second is dropped.
            if (options.empty() || !(options.front() == option))
                options.push_back(std::move(option));
        }
    }
    if (!options.empty()) return options;
    return engine_failure(EngineError::no_feasible_packing(
        fmt::format(fmt::runtime(kReasonCourseAlignedUnsplittable), area.id, area.width,
                    area.height, sheet.width, sheet.height, json::enum_text(mode))));
}

}  // namespace korva::panelizer
