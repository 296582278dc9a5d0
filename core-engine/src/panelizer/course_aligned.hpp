#pragma once

// Cladding laid in courses from one edge of the area ("derz takibi"): full-height courses from
// that edge, the partial ones at the other, every course cut into sheet lengths, pieces that
// straddle a void notched around it. And the rule of which lay orientations an area admits.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"

namespace korva::panelizer {

// Course orientations: 0 horizontal courses (pieces along x), 1 vertical courses.
using CourseOrientation = std::uint8_t;

// Reasons of InvalidJoistSpacing when the lay direction runs along the joists.
inline constexpr std::string_view kReasonLayAlongHorizontalJoists =
    "Yatay kirişleme tanımlıyken 'Yatay' kaplama yönü seçilemez; kirişlere dik basması için "
    "'Dikey' veya 'Otomatik' seçin";
inline constexpr std::string_view kReasonLayAlongVerticalJoists =
    "Dik kirişleme tanımlıyken 'Dikey' kaplama yönü seçilemez; kirişlere dik basması için "
    "'Yatay' veya 'Otomatik' seçin";
// NoFeasiblePacking. {}: area id, area width, height, sheet width, height, alignment mode.
inline constexpr std::string_view kReasonCourseAlignedUnsplittable =
    "'{}' ({}×{} mm) alanı {}×{} mm plaka ve derz takibi ({}) ile bölünemedi";

// At most this many options: joints of alternate courses staggered, then not staggered.
inline constexpr std::size_t kMaxCourseAlignedOptions = 2;

// The orientations the area may be laid in: its lay direction's, or with AUTO both (no joists)
// or the one across the joists. A lay direction along the joists is refused.
EngineResult<std::vector<CourseOrientation>> allowed_lay_orientations(const TargetArea& area);

// The course heights stacked from coordinate 0 across an extent, for the tallest course a sheet
// gives: full courses, and the partial ones first unless `reversed`.
std::vector<Mm> course_heights(Mm extent, Mm tallest, Mm min_piece, bool reversed);

// One or two `Layout` options laying the area in courses from the edge the mode names
// (FROM_BOTTOM or FROM_TOP), with `course_aligned` set.
EngineResult<std::vector<AreaOption>> panelize_course_aligned(const StockSheet& sheet,
                                                              const TargetArea& area,
                                                              CourseAlignmentMode mode);

}  // namespace korva::panelizer
