/*
 * Cuts a course into pieces by walking a start position forward and settling one joint at a time,
 * without going back on an earlier choice. The joist splitter finds each joint by arithmetic
 * alone, as the highest joist line that leaves both the piece and the rest usable. The segment
 * splitter gathers candidate positions, passes them through collect_valid_cut_positions and ranks
 * what is left by how each cut falls against whole and partial segments. Splitting from the far
 * end is the same walk on mirrored segments, with the pieces mirrored back afterwards.
 */
#include "panelizer/span_split.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

// Unsigned subtraction would wrap to a huge value when b is larger; stopping at 0 keeps a mirrored
// position in range.
constexpr U64 sat_sub64(U64 a, U64 b) {
    return a > b ? a - b : 0;
}

EngineError joist_error(std::string_view area_id, Mm spacing, std::string reason) {
    return EngineError::InvalidJoistSpacing{std::string(area_id), spacing, std::move(reason)};
}

// Both ends across must match, so a segment as wide as the whole course but shifted sideways does
// not count.
bool is_full(const CourseSegment& s, Interval full) {
    return s.across == full;
}

// Where a cut at b falls against the course's segments.
struct CutPlace {
    bool inside_full = false;      // strictly inside a whole segment
    bool inside_partial = false;   // strictly inside a segment beside a void
    bool full_meets_full = false;  // a whole segment ends and a whole segment begins
    bool on_full_edge = false;     // on a boundary of some whole segment
};

// The flags are gathered over all segments, because the one ending at b and the one beginning
// there are different entries. With a whole segment 0..600 and a partial one 600..900, a cut at
// 600 sets only on_full_edge, and a cut at 700 sets only inside_partial.
CutPlace place_of(Mm b, const std::vector<CourseSegment>& segments, Interval full) {
    CutPlace p;
    bool full_ends = false;
    bool full_begins = false;
    for (const CourseSegment& s : segments) {
        const bool whole = is_full(s, full);
        if (s.start < b && b < s.end) (whole ? p.inside_full : p.inside_partial) = true;
        if (whole && s.end == b) full_ends = true;
        if (whole && s.start == b) full_begins = true;
    }
    p.full_meets_full = full_ends && full_begins;
    p.on_full_edge = full_ends || full_begins;
    return p;
}

// The joint among the kept positions (ascending): the largest inside a whole part of the course
// or between two whole parts, then the largest touching a whole part, then simply the largest.
Mm choose_cut(const std::vector<Mm>& kept, const std::vector<CourseSegment>& segments,
              Interval full) {
    // The positions ascend, so walking backwards makes the first match the largest one, which
    // gives the longest piece.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const CutPlace p = place_of(*it, segments, full);
        if (!p.inside_partial && (p.inside_full || p.full_meets_full)) return *it;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const CutPlace p = place_of(*it, segments, full);
        if (!p.inside_partial && (p.inside_full || p.on_full_edge)) return *it;
    }
    // Needs at least one kept position; split_span_by_segments handles the empty case before
    // calling.
    return kept.back();
}

// Takes b in 64 bits so that the range test comes before the narrowing. A cut at l itself is
// refused because it would make an empty piece.
void add_if_between(std::vector<Mm>& out, U64 b, Mm l, Mm u) {
    if (b > l && b <= u) out.push_back(static_cast<Mm>(b));
}

// The positions worth trying for the next joint of the course, past the window's `lo` and up to
// `u`; on the joist grid when the window has one.
std::vector<Mm> cut_candidates(const CourseSplit& course, const CutWindow& window, Mm u) {
    const Mm l = window.lo;
    const Mm hi = window.hi;
    const Mm least = window.least;
    std::vector<Mm> out;
    if (window.joist_spacing) {
        const Mm spacing = *window.joist_spacing;
        // Starts at the first multiple strictly above l: with spacing 400, l = 500 gives 800 and l
        // = 800 gives 1200. Counting in 64 bits lets the last step go past u without wrapping.
        for (U64 b = U64{spacing} * (l / spacing + 1); b <= u; b += spacing) {
            out.push_back(static_cast<Mm>(b));
        }
        return out;
    }
    out.push_back(u);
    // The last joint that still leaves a remainder of `least`. For a rest of 1200..2500 with
    // pieces of 300 to 1200, u = 2400 would leave 100 and is filtered out later, while 2200 gives
    // pieces of 1000 and 300.
    if (hi >= least) add_if_between(out, hi - least, l, u);
    // Halving the rest helps only when two pieces can cover it.
    if (U64{hi} - l <= 2 * U64{window.greatest_first}) add_if_between(out, l + (hi - l) / 2, l, u);
    const std::vector<CourseSegment>& segments = course.segments;
    for (const CourseSegment& s : segments) {
        // A segment of length 1 has no middle apart from its own start.
        if (is_full(s, course.full) && s.end > s.start && s.end - s.start > 1) {
            add_if_between(out, s.start + (s.end - s.start) / 2, l, u);
        }
    }
    // Partial segments offer their boundaries too. Repeated positions do no harm, since the caller
    // sorts them and drops duplicates.
    for (const CourseSegment& s : segments) {
        add_if_between(out, s.start, l, u);
        add_if_between(out, s.end, l, u);
        add_if_between(out, std::min(s.end, u), l, u);
    }
    return out;
}

}  // namespace

EngineResult<LengthList> split_span_on_joists(const JoistSpan& span) {
    // Bound by position, so the names must stay in the order of JoistSpan's fields.
    const auto& [start, length, greatest, least, joist_spacing, area_id] = span;
    if (joist_spacing == 0) {
        return engine_failure(joist_error(area_id, 0, std::string(kReasonJoistSpacingZero)));
    }
    // A span that is already a valid piece needs no joint, so a spacing wider than `greatest` is
    // no error here.
    if (least <= length && length <= greatest) return LengthList{length};
    if (joist_spacing > greatest) {
        return engine_failure(joist_error(
            area_id, joist_spacing,
            fmt::format(fmt::runtime(kReasonJoistSpacingTooWide), joist_spacing, greatest)));
    }
    const U64 s = joist_spacing;
    // The sum is taken in 64 bits because start plus length may exceed what Mm holds.
    const U64 end = U64{start} + length;
    U64 f = start;
    LengthList pieces;
    // With length 2600, pieces of 300 to 1250 and joists every 400, the first joint is 1200. From
    // there 2400 would leave only 200, so the search steps down to 2000, and the result is 1200,
    // 800, 600.
    for (;;) {
        const U64 rest = end - f;
        if (least <= rest && rest <= greatest) {
            pieces.push_back(static_cast<Mm>(rest));
            return pieces;
        }
        bool placed = false;
        if (pieces.size() < kMaxRunPieces) {
            // The highest joist line that still leaves a valid piece and remainder.
            for (U64 j = std::min(f + greatest, end) / s; j > f / s; --j) {
                const U64 joint = j * s;
                const U64 piece = joint - f;
                const U64 remainder = end - joint;
                if (piece < least || piece > greatest) continue;
                if (remainder != 0 && remainder < least) continue;
                pieces.push_back(static_cast<Mm>(piece));
                f = joint;
                placed = true;
                break;
            }
        }
        // Also reached when the piece limit is used up, because then no joint is tried.
        if (!placed) {
            return engine_failure(joist_error(
                area_id, joist_spacing,
                fmt::format(fmt::runtime(kReasonJoistSpanUnsplittable), least, greatest, f)));
        }
    }
}

std::optional<PieceSpans> split_span_by_segments(const CourseSplit& course) {
    const std::vector<CourseSegment>& segments = course.segments;
    const Mm greatest = course.greatest;
    if (segments.empty()) return std::nullopt;
    const Mm lo = segments.front().start;
    const Mm hi = segments.back().end;
    // A course without length succeeds with no pieces, which differs from nullopt, the answer for
    // no valid split.
    if (lo >= hi) return PieceSpans{};
    if (hi - lo <= greatest) return PieceSpans{{lo, hi}};
    // The minimum is capped at half of `greatest`, or some lengths could not be split: 1300 with
    // pieces of 800 to 1200 has no solution, but the capped minimum of 600 allows 700 and 600. It
    // is at least 1, so no piece is empty.
    const Mm least_piece = std::min(std::max<Mm>(course.least, 1), std::max<Mm>(greatest / 2, 1));
    // cut_candidates divides by the grid spacing, so a zero spacing must not become a grid.
    const bool joist_grid = course.on_joists && course.joist_spacing != 0;
    const std::optional<Mm> grid =
        joist_grid ? std::optional<Mm>(course.joist_spacing) : std::nullopt;
    PieceSpans pieces;
    Mm l = lo;
    while (hi - l > greatest) {
        if (pieces.size() >= kMaxRunPieces) return std::nullopt;
        const Mm u = static_cast<Mm>(std::min<U64>(U64{l} + greatest, hi));
        const CutWindow window{.lo = l,
                               .hi = hi,
                               .greatest_first = greatest,
                               .least = least_piece,
                               .joist_spacing = grid,
                               .exempt_a = l,
                               .exempt_b = hi};
        std::vector<Mm> positions = cut_candidates(course, window, u);
        // choose_cut relies on ascending order, and std::unique removes only neighbouring
        // duplicates.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        const std::vector<Mm> kept = collect_valid_cut_positions(positions, window);
        Mm cut = 0;
        if (kept.empty()) {
            // With joists there is no fallback, since the middle of the rest need not lie on a
            // joist line.
            if (course.on_joists) return std::nullopt;
            // The middle of the rest, held within l + 1 ..= u; an empty range has no cut.
            if (u <= l) return std::nullopt;
            // The lower bound l + 1 guarantees progress and the upper bound u keeps the piece
            // within `greatest`. The check above ensures the bounds are in order, as std::clamp
            // requires.
            cut = std::clamp<Mm>(l + (hi - l) / 2, l + 1, u);
            if (cut >= hi) return std::nullopt;
        } else {
            cut = choose_cut(kept, segments, course.full);
        }
        pieces.emplace_back(l, cut);
        l = cut;
    }
    // The loop ends once the rest fits in one piece, so the last piece closes the course without a
    // gap.
    pieces.emplace_back(l, hi);
    return pieces;
}

std::optional<PieceSpans> split_span_from_end(const CourseSplit& course) {
    const std::vector<CourseSegment>& segments = course.segments;
    // Mirroring would shift the joist lines, which are counted from the area's origin, so a course
    // on joists is split from its start.
    if (!course.from_end || course.on_joists || segments.empty()) {
        return split_span_by_segments(course);
    }
    // Without joists: the spacing is not read.
    const auto without_joists = [&](const std::vector<CourseSegment>& parts) {
        return split_span_by_segments(CourseSplit{.segments = parts,
                                                  .full = course.full,
                                                  .greatest = course.greatest,
                                                  .least = course.least});
    };
    const Mm lo = segments.front().start;
    const Mm hi = segments.back().end;
    if (hi <= lo || hi - lo <= course.greatest) return without_joists(segments);
    // Positions measured from the far end: x becomes lo + hi - x.
    const auto mirror = [&](Mm x) { return sat_mm(sat_sub64(U64{lo} + hi, x)); };
    std::vector<CourseSegment> mirrored;
    mirrored.reserve(segments.size());
    // Reversing the order and swapping each segment's ends keeps the mirrored list ascending, with
    // start before end.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        mirrored.push_back(CourseSegment{mirror(it->end), mirror(it->start), it->across});
    }
    auto pieces = without_joists(mirrored);
    if (!pieces) return std::nullopt;
    PieceSpans out;
    out.reserve(pieces->size());
    // On a course 0..2500, mirrored pieces of 1200, 1000 and 300 come back as 1300..2500,
    // 300..1300 and 0..300; sorting then puts the short one first.
    for (const Interval& p : *pieces) out.emplace_back(mirror(p.second), mirror(p.first));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace korva::panelizer
