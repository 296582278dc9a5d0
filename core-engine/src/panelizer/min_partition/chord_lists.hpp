#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/units.hpp"

namespace korva::min_partition {

// A horizontal chord runs along grid line `line` from column `from` to column `to`; a vertical
// one along column line `line` from row `from` to row `to`.
struct Chord {
    std::uint64_t line = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    friend bool operator==(const Chord&, const Chord&) = default;
};

// The search's grid: ascending column edges xs[0..n], row edges ys[0..m], and one flag byte per
// cell, m rows of n cells (cell (i, j) spans xs[j]..xs[j + 1] and ys[i]..ys[i + 1]).
struct PartitionGrid {
    std::vector<Mm> xs;
    std::vector<Mm> ys;
    std::vector<std::vector<std::uint8_t>> cells;
};

// The chords whose flag is set, in order. A chord without a flag is kept by neither form.
std::vector<Chord> collect_marked_chords(const std::vector<Chord>& chords,
                                         const std::vector<bool>& flags);
// The chords whose flag is clear, in order.
std::vector<Chord> collect_unmarked_chords(const std::vector<Chord>& chords,
                                           const std::vector<bool>& flags);

// `total` plus the area of every flagged cell in rows r0..r1 (r1 excluded). Rows and cells that
// lie outside the grid count nothing.
Mm2 fold_marked_cell_area(const PartitionGrid& grid, std::size_t r0, std::size_t r1, Mm2 total);

}  // namespace korva::min_partition
