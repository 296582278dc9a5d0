#pragma once

// The ways one target area may be cut from one stock sheet type: course-aligned, the
// support-aligned division of an area without voids, and for an area with voids the plain route
// (minimum partitions and greedy rectangles) or the direction route (courses along a lay
// orientation, narrow sheets, joists). Only here may an area with one corner void become a
// single notched piece.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"

namespace korva::panelizer {

// At most this many options per area and sheet type.
inline constexpr std::size_t kMaxAreaOptions = 16;
// At most this many options per layout of the direction route.
inline constexpr std::size_t kMaxCourseGridCombinations = 4;

// NoFeasiblePacking of the plain route. {}: area id, width, height, min_piece_width, sheet width,
// sheet height.
inline constexpr std::string_view kReasonVoidAreaUnsplittable =
    "boşluklu '{}' ({}×{} mm) alanı min_piece_width={} mm ve {}×{} mm plaka kısıtlarıyla "
    "bölünemedi";
// NoFeasiblePacking of the direction route. {}: area id, width, height, sheet width, sheet
// height, lay direction ("Auto", "Horizontal", "Vertical"), min_piece_width.
inline constexpr std::string_view kReasonVoidAreaNoDirection =
    "boşluklu '{}' ({}×{} mm) alanı {}×{} mm plaka, {} yönü ve min_parça={} mm ile tutarlı tek "
    "yönde bölünemedi";

// The area's options on the sheet, best first, at most 16 for an area with voids (the division
// of an area without voids and the course-aligned options are returned as they come).
// `allow_notched_panels` absent follows the area's `allow_l_shapes`; notched pieces need
// FREE_CUT.
EngineResult<std::vector<AreaOption>> panelize_area(const StockSheet& sheet, const TargetArea& area,
                                                    CuttingMode cutting_mode,
                                                    std::optional<bool> allow_notched_panels,
                                                    CourseAlignmentMode course_alignment);

// A lower bound of the pieces of every option panelize_area gives the area on this sheet, found
// without building any (an option of a long area can hold millions of pieces); 0 when it cannot
// tell (areas without voids, the plain route, notched pieces, course alignment, errors).
std::uint64_t fewest_option_pieces(const StockSheet& sheet, const TargetArea& area,
                                   CuttingMode cutting_mode, std::optional<bool> allow_notched_panels,
                                   CourseAlignmentMode course_alignment);

// The layout of an area with voids cut along its joists: the strips between the joist lines
// that no void crosses or crowds, each covered by free-region strips. Empty when no line is used
// or the area has no non-zero spacing.
std::vector<Rect> joist_layout(const TargetArea& area);

}  // namespace korva::panelizer
