#pragma once

// Regular grids of one solid rectangle laid in courses, the ways to cut one strip, and the piece
// lengths one stock sheet suggests for a run.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/area.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// The longest piece along a course and the tallest course a sheet gives, from its usable size:
// a free grain lays the sheet long side along, a locked grain along its own axis.
struct CoursePieceSize {
    Mm longest = 0;
    Mm tallest = 0;

    friend bool operator==(const CoursePieceSize&, const CoursePieceSize&) = default;
};
// The sheet's trim must be valid.
CoursePieceSize course_piece_size(const StockSheet& sheet);

// Inputs of course_grid_trees: one solid rectangle of an area and how its courses run.
struct CourseGridRequest {
    std::string_view area_id;
    // The rectangle's position along the pieces (its x for orientation 0, its y for 1), from
    // which the joist lines are counted.
    Mm start = 0;
    Mm width = 0;
    Mm height = 0;
    Mm min_piece = 0;
    bool on_joists = false;
    Mm joist_spacing = 0;
    // 0 horizontal courses (pieces along x), 1 vertical courses (pieces along y).
    std::uint8_t orientation = 0;
};

// The grids of the rectangle: courses across, pieces along, every piece at least the minimum and
// fitting the sheet in that orientation; distinct and in normal form. With joists and no grid, the
// joist splitter's error.
EngineResult<std::vector<SubdivisionNode>> course_grid_trees(const StockSheet& sheet,
                                                             const CourseGridRequest& request);

// At most this many ways to cut one strip.
inline constexpr std::size_t kMaxStripDivisions = 10;

// The ways to cut a strip of `length` and `thickness` lying along x (orientation 0) or along y
// (1) into pieces of at least `min_piece` that fit the sheet: the whole strip first when it fits.
// Empty for a sheet whose trim is not valid.
std::vector<SubdivisionNode> strip_division_trees(Mm length, Mm thickness, std::uint8_t orientation,
                                                  const StockSheet& sheet, Mm min_piece);

// Piece lengths worth trying for one sheet and all areas of a run, ascending and distinct.
EngineResult<std::vector<Mm>> sheet_candidate_lengths(const StockSheet& sheet,
                                                      const std::vector<TargetArea>& areas);

// The run's candidate lengths: the union over the sheets, in order; the first sheet that fails
// ends the call with its error.
EngineResult<std::vector<Mm>> run_candidate_lengths(const std::vector<StockSheet>& sheets,
                                                    const std::vector<TargetArea>& areas);

}  // namespace korva::panelizer
