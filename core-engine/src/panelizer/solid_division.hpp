#pragma once

// The support-aligned division of a void-free rectangular area for one stock sheet: the distinct
// subdivision trees whose pieces can each be cut from the sheet and whose joints lie on the
// supports. And the covering of parallel strips, which the coupling step shares.

#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// The course-grid path stops after the pass that takes it above this many trees.
inline constexpr std::size_t kMaxCourseGridTrees = 15;
// The strip path accepts at most this many trees.
inline constexpr std::size_t kMaxStripPathTrees = 64;
// Alternatives of a strip cover.
inline constexpr std::size_t kMaxStripCovers = 4;

// NoFeasiblePacking of the course-grid path. {}: area name, width, height, sheet width, height,
// lay direction, minimum piece, joist spacing (None or Some(n)).
inline constexpr std::string_view kReasonCourseGridUnsplittable =
    "'{}' ({}×{} mm) alanı {}×{} mm plaka ve {} yönüyle (min_parça={} mm, kiriş={}) bölünemedi";
// NoFeasiblePacking of the strip path. {}: area name, width, height, sheet width, height,
// minimum piece.
inline constexpr std::string_view kReasonStripPathUnsplittable =
    "'{}' ({}×{} mm) alanı {}×{} mm plaka ölçüsü veya kiriş/kenar kısıtlarıyla ({} mm min parça) "
    "bölünemedi";

// How parallel strips lie: along x (horizontal, stacked down the area) or along y.
enum class StripDirection : std::uint8_t { HORIZONTAL, VERTICAL };

// Trees of the area (voids are not looked at): never empty, an error instead.
EngineResult<std::vector<SubdivisionNode>> divide_solid_area(const StockSheet& sheet,
                                                             const TargetArea& area);

// Up to four ways of covering strips of the given thicknesses, each `length` long, as a split
// across the strips; empty when one strip cannot be covered. The sheet counts as grained when
// its `has_grain` is set.
EngineResult<std::vector<SubdivisionNode>> cover_strips(Mm length,
                                                        const std::vector<Mm>& thicknesses,
                                                        const StockSheet& sheet, Mm min_piece,
                                                        StripDirection direction);

}  // namespace korva::panelizer
