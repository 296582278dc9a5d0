#pragma once

// Where the butt joints of one course fall: no piece longer than the sheet allows, none shorter
// than the area's minimum, and with joists every joint on a joist line. Joist lines are the
// multiples of the spacing from the area's origin.

#include <optional>
#include <string_view>
#include <vector>

#include "model/engine_error.hpp"
#include "model/units.hpp"
#include "panelizer/list_ops.hpp"
#include "panelizer/run_lengths.hpp"

namespace korva::panelizer {

// Reasons of InvalidJoistSpacing from the joist splitter. {}: spacing, greatest piece.
inline constexpr std::string_view kReasonJoistSpacingZero = "joist spacing must be greater than 0";
inline constexpr std::string_view kReasonJoistSpacingTooWide =
    "kirişleme aralığı ({} mm) izin verilen maksimum plaka genişliğini ({} mm) aşıyor — damar "
    "kilidini (En/Boy) kontrol edin, plakayı döndürün veya damarsız seçin";
// {}: least piece, greatest piece, position where no joint could be placed.
inline constexpr std::string_view kReasonJoistSpanUnsplittable =
    "cannot satisfy min_piece_width={} mm and max_span={} mm at pos={}";

// A part of a course: [start, end) along it, and its extent across it.
struct CourseSegment {
    Mm start = 0;
    Mm end = 0;
    Interval across;

    friend bool operator==(const CourseSegment&, const CourseSegment&) = default;
};

// Pieces (start, end) along a course, in order, covering it without gaps.
using PieceSpans = std::vector<Interval>;

// The span of `length` starting at `start` as piece lengths from the start, the joints on joist
// lines, longest pieces first.
EngineResult<LengthList> split_span_on_joists(Mm start, Mm length, Mm greatest, Mm least,
                                              Mm joist_spacing, std::string_view area_id);

// The course made of `segments` split into pieces of at most `greatest`, joints preferably where
// the course is whole (a segment whose extent across equals `full`). None when no valid split
// exists.
std::optional<PieceSpans> split_span_by_segments(const std::vector<CourseSegment>& segments,
                                                 Interval full, Mm greatest, Mm least,
                                                 bool on_joists, Mm joist_spacing);

// As split_span_by_segments; with `from_end` (and no joists) measured from the course's far end,
// so that the short remainder lands at its start.
std::optional<PieceSpans> split_span_from_end(const std::vector<CourseSegment>& segments,
                                              Interval full, Mm greatest, Mm least, bool on_joists,
                                              Mm joist_spacing, bool from_end);

}  // namespace korva::panelizer
