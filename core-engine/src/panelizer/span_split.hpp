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

// A span of `length` from `start` to be cut on joist lines `joist_spacing` apart, into pieces of
// `least` ..= `greatest`; `area_id` names the area in the errors.
struct JoistSpan {
    Mm start = 0;
    Mm length = 0;
    Mm greatest = 0;
    Mm least = 0;
    Mm joist_spacing = 0;
    std::string_view area_id{};
};

// The span as piece lengths from the start, the joints on joist lines, longest pieces first.
EngineResult<LengthList> split_span_on_joists(const JoistSpan& span);

// A course to split: its segments in order, the extent across of its whole parts (`full`), the
// piece lengths allowed, whether its joints must fall on joist lines `joist_spacing` apart, and
// (read by split_span_from_end only) whether it is measured from its far end.
struct CourseSplit {
    const std::vector<CourseSegment>& segments;
    Interval full{};
    Mm greatest = 0;
    Mm least = 0;
    bool on_joists = false;
    Mm joist_spacing = 0;
    bool from_end = false;
};

// The course split into pieces of at most `greatest`, joints preferably where the course is
// whole (a segment whose extent across equals `full`). None when no valid split exists.
std::optional<PieceSpans> split_span_by_segments(const CourseSplit& course);

// As split_span_by_segments; with `from_end` (and no joists) measured from the course's far end,
// so that the short remainder lands at its start.
std::optional<PieceSpans> split_span_from_end(const CourseSplit& course);

}  // namespace korva::panelizer
