#pragma once

// The fewest rectangles the chords of an area less its voids allow, with short cuts: up to four
// partitions, one per way of choosing the cuts at the region's reflex corners.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/area.hpp"
#include "model/units.hpp"
#include "panelizer/min_partition/chord_lists.hpp"

namespace korva::min_partition {

// Rectangles in ascending (y, x), covering the free region once.
using Partition = std::vector<Rect>;

// A grid point: vertical line `column`, horizontal line `row`.
struct GridPoint {
    std::size_t column = 0;
    std::size_t row = 0;

    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// How a search picks the cut at each reflex corner.
enum class SearchMode : std::uint8_t {
    PREFER_HORIZONTAL = 0,
    PREFER_VERTICAL = 1,
    BEST_SCORE = 2,
    // The best score, plus a point for a cut no longer than some reference length.
    BEST_SCORE_WITH_REFERENCE = 3,
};

// The modes in the order the partitions are listed.
inline constexpr SearchMode kSearchOrder[] = {SearchMode::BEST_SCORE, SearchMode::PREFER_HORIZONTAL,
                                              SearchMode::PREFER_VERTICAL,
                                              SearchMode::BEST_SCORE_WITH_REFERENCE};

struct SearchInput {
    const PartitionGrid& grid;
    // Row-major.
    std::span<const GridPoint> reflex_vertices;
    std::span<const Chord> horizontal_chords;
    std::span<const Chord> vertical_chords;
    Mm min_piece_width = 0;
    std::span<const Mm> reference_lengths;
};

// Interior grid points with exactly three free cells around them, row by row.
std::vector<GridPoint> collect_reflex_vertices(const PartitionGrid& grid);

// Segments through free cells only between neighbouring reflex vertices of one grid line.
std::vector<Chord> collect_horizontal_chords(const PartitionGrid& grid,
                                             std::span<const GridPoint> reflex_vertices);
std::vector<Chord> collect_vertical_chords(const PartitionGrid& grid,
                                           std::span<const GridPoint> reflex_vertices);

// The largest set of chords of which no horizontal one meets a vertical one (end points
// included), by maximum matching and König's construction; each list in its own order.
struct KeptChords {
    std::vector<Chord> horizontal;
    std::vector<Chord> vertical;
};
KeptChords largest_crossing_free_chords(std::span<const Chord> horizontal,
                                        std::span<const Chord> vertical);

// One partition: the kept chords drawn, then one cut from each unresolved reflex vertex. None
// when a region comes out other than a rectangle.
std::optional<Partition> search(const SearchInput& input, SearchMode mode);

// The distinct partitions of the four modes, in the order of `kSearchOrder`. Empty when the
// area has no width or height, and when no search gives a partition.
std::vector<Partition> partition_rectangles(const TargetArea& area,
                                            std::span<const Mm> reference_lengths);

}  // namespace korva::min_partition
