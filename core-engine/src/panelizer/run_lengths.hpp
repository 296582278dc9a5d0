#pragma once

// Splitting one run (a course, a strip, a side of an area) into piece lengths no longer than a
// greatest length and no shorter than a minimum.

#include <optional>
#include <vector>

#include "model/units.hpp"

namespace korva::panelizer {

// Pieces of one run, in order from its start.
using LengthList = std::vector<Mm>;

// A run that would need more pieces than this has no split: the lists stay small enough to
// build trees from, whatever sizes come in.
inline constexpr Mm kMaxRunPieces = 10000;

// One split of run `run` into pieces of at most `greatest` and at least `least`; none when the
// run or a piece cannot be that long, or when the run or the greatest length is 0.
std::optional<LengthList> split_run_lengths(Mm run, Mm greatest, Mm least);

// The distinct ways of splitting a run that the support-aligned division tries, in order: whole,
// the plain split, a balanced end, then splits against the sheet length shared out 2, 3 and 4
// ways with the kerfs between. Empty when `least`, `greatest` or `run` is 0.
std::vector<LengthList> run_length_candidates(Mm run, Mm greatest, Mm kerf, Mm least);

// Full sheet lengths with an optional shorter last piece.
struct SheetLengths {
    LengthList full;
    std::optional<Mm> last;

    friend bool operator==(const SheetLengths&, const SheetLengths&) = default;
};

// `length` cut into pieces of `sheet_length`, a short rest lengthened to `least` by shortening the
// last full piece (by a whole number of joist spacings when `on_joists`). None when it cannot be
// done, when `sheet_length` or `length` is 0, or on joists with a spacing of 0.
std::optional<SheetLengths> split_span_into_sheet_lengths(Mm length, Mm sheet_length, Mm least,
                                                          bool on_joists, Mm joist_spacing);

}  // namespace korva::panelizer
