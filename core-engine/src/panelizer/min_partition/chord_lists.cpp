/*
 * Splits chords by a parallel list of flags and sums the area of a grid's marked cells. Both chord
 * collectors share one helper, so a flagged position lands in exactly one of the two results, in
 * its original order.
 */
#include "panelizer/min_partition/chord_lists.hpp"

#include <algorithm>

namespace korva::min_partition {

namespace {

std::vector<Chord> collect_with_flag(const std::vector<Chord>& chords,
                                     const std::vector<bool>& flags, bool wanted) {
    std::vector<Chord> out;
    // Chords without a flag appear in neither result.
    const std::size_t n = std::min(chords.size(), flags.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (flags[i] == wanted) out.push_back(chords[i]);
    }
    return out;
}

}  // namespace

std::vector<Chord> collect_marked_chords(const std::vector<Chord>& chords,
                                         const std::vector<bool>& flags) {
    return collect_with_flag(chords, flags, true);
}

std::vector<Chord> collect_unmarked_chords(const std::vector<Chord>& chords,
                                           const std::vector<bool>& flags) {
    return collect_with_flag(chords, flags, false);
}

// Adds rows r0 up to but excluding r1 onto total, so row ranges can be chained. Grid lines
// outnumber cells by one: xs of 0, 400, 1000 bound two columns, 400 and 600 wide. The size tests
// keep an empty line list from wrapping below zero.
Mm2 fold_marked_cell_area(const PartitionGrid& grid, std::size_t r0, std::size_t r1, Mm2 total) {
    const std::size_t rows =
        std::min({r1, grid.cells.size(), grid.ys.size() > 0 ? grid.ys.size() - 1 : 0});
    for (std::size_t i = r0; i < rows; ++i) {
        const auto& row = grid.cells[i];
        const std::size_t columns =
            std::min(row.size(), grid.xs.size() > 0 ? grid.xs.size() - 1 : 0);
        const Mm h = sat_sub(grid.ys[i + 1], grid.ys[i]);
        for (std::size_t j = 0; j < columns; ++j) {
            if (row[j] != 0)
                total = sat_add64(total, area_of(sat_sub(grid.xs[j + 1], grid.xs[j]), h));
        }
    }
    return total;
}

}  // namespace korva::min_partition
