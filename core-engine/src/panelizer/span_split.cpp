#include "panelizer/span_split.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "panelizer/tree_shape.hpp"

namespace korva::panelizer {

namespace {

using U64 = std::uint64_t;

constexpr U64 sat_sub64(U64 a, U64 b) {
    return a > b ? a - b : 0;
}

EngineError joist_error(std::string_view area_id, Mm spacing, std::string reason) {
    return EngineError::InvalidJoistSpacing{std::string(area_id), spacing, std::move(reason)};
}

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
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const CutPlace p = place_of(*it, segments, full);
        if (!p.inside_partial && (p.inside_full || p.full_meets_full)) return *it;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const CutPlace p = place_of(*it, segments, full);
        if (!p.inside_partial && (p.inside_full || p.on_full_edge)) return *it;
    }
    return kept.back();
}

void add_if_between(std::vector<Mm>& out, U64 b, Mm l, Mm u) {
    if (b > l && b <= u) out.push_back(static_cast<Mm>(b));
}

std::vector<Mm> cut_candidates(const std::vector<CourseSegment>& segments, Interval full, Mm l,
                               Mm u, Mm hi, Mm greatest, Mm least, bool joist_grid,
                               Mm joist_spacing) {
    std::vector<Mm> out;
    if (joist_grid) {
        for (U64 b = U64{joist_spacing} * (l / joist_spacing + 1); b <= u; b += joist_spacing) {
            out.push_back(static_cast<Mm>(b));
        }
        return out;
    }
    out.push_back(u);
    if (hi >= least) add_if_between(out, hi - least, l, u);
    if (U64{hi} - l <= 2 * U64{greatest}) add_if_between(out, l + (hi - l) / 2, l, u);
    for (const CourseSegment& s : segments) {
        if (is_full(s, full) && s.end > s.start && s.end - s.start > 1) {
            add_if_between(out, s.start + (s.end - s.start) / 2, l, u);
        }
    }
    for (const CourseSegment& s : segments) {
        add_if_between(out, s.start, l, u);
        add_if_between(out, s.end, l, u);
        add_if_between(out, std::min(s.end, u), l, u);
    }
    return out;
}

}  // namespace

EngineResult<LengthList> split_span_on_joists(Mm start, Mm length, Mm greatest, Mm least,
                                              Mm joist_spacing, std::string_view area_id) {
    if (joist_spacing == 0) {
        return engine_failure(joist_error(area_id, 0, std::string(kReasonJoistSpacingZero)));
    }
    if (least <= length && length <= greatest) return LengthList{length};
    if (joist_spacing > greatest) {
        return engine_failure(joist_error(
            area_id, joist_spacing,
            fmt::format(fmt::runtime(kReasonJoistSpacingTooWide), joist_spacing, greatest)));
    }
    const U64 s = joist_spacing;
    const U64 end = U64{start} + length;
    U64 f = start;
    LengthList pieces;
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
        if (!placed) {
            return engine_failure(joist_error(
                area_id, joist_spacing,
                fmt::format(fmt::runtime(kReasonJoistSpanUnsplittable), least, greatest, f)));
        }
    }
}

std::optional<PieceSpans> split_span_by_segments(const std::vector<CourseSegment>& segments,
                                                 Interval full, Mm greatest, Mm least,
                                                 bool on_joists, Mm joist_spacing) {
    if (segments.empty()) return std::nullopt;
    const Mm lo = segments.front().start;
    const Mm hi = segments.back().end;
    if (lo >= hi) return PieceSpans{};
    if (hi - lo <= greatest) return PieceSpans{{lo, hi}};
    const Mm least_piece = std::min(std::max<Mm>(least, 1), std::max<Mm>(greatest / 2, 1));
    const bool joist_grid = on_joists && joist_spacing != 0;
    const std::optional<Mm> grid = joist_grid ? std::optional<Mm>(joist_spacing) : std::nullopt;
    PieceSpans pieces;
    Mm l = lo;
    while (hi - l > greatest) {
        if (pieces.size() >= kMaxRunPieces) return std::nullopt;
        const Mm u = static_cast<Mm>(std::min<U64>(U64{l} + greatest, hi));
        std::vector<Mm> positions = cut_candidates(segments, full, l, u, hi, greatest, least_piece,
                                                   joist_grid, joist_spacing);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        const std::vector<Mm> kept =
            collect_valid_cut_positions(positions, l, hi, greatest, least_piece, grid, l, hi);
        Mm cut = 0;
        if (kept.empty()) {
            if (on_joists) return std::nullopt;
            // The middle of the rest, held within l + 1 ..= u; an empty range has no cut.
            if (u <= l) return std::nullopt;
            cut = std::clamp<Mm>(l + (hi - l) / 2, l + 1, u);
            if (cut >= hi) return std::nullopt;
        } else {
            cut = choose_cut(kept, segments, full);
        }
        pieces.emplace_back(l, cut);
        l = cut;
    }
    pieces.emplace_back(l, hi);
    return pieces;
}

std::optional<PieceSpans> split_span_from_end(const std::vector<CourseSegment>& segments,
                                              Interval full, Mm greatest, Mm least, bool on_joists,
                                              Mm joist_spacing, bool from_end) {
    if (!from_end || on_joists || segments.empty()) {
        return split_span_by_segments(segments, full, greatest, least, on_joists, joist_spacing);
    }
    const Mm lo = segments.front().start;
    const Mm hi = segments.back().end;
    if (hi <= lo || hi - lo <= greatest) {
        return split_span_by_segments(segments, full, greatest, least, false, 0);
    }
    // Positions measured from the far end: x becomes lo + hi - x.
    const auto mirror = [&](Mm x) { return sat_mm(sat_sub64(U64{lo} + hi, x)); };
    std::vector<CourseSegment> mirrored;
    mirrored.reserve(segments.size());
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        mirrored.push_back(CourseSegment{mirror(it->end), mirror(it->start), it->across});
    }
    auto pieces = split_span_by_segments(mirrored, full, greatest, least, false, 0);
    if (!pieces) return std::nullopt;
    PieceSpans out;
    out.reserve(pieces->size());
    for (const Interval& p : *pieces) out.emplace_back(mirror(p.second), mirror(p.first));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace korva::panelizer
