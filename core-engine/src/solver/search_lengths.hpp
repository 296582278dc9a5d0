#pragma once

// The lengths a search move cuts at: the joint a shifted cut moves to, and the candidate lengths
// a search draws from.

#include <vector>

#include "model/stock.hpp"
#include "model/units.hpp"
#include "solver/candidate.hpp"
#include "solver/random.hpp"

namespace korva::solver {

// The new length of the first of two neighbouring pieces of total length `total`: a candidate
// length with probability 0.6 when one is eligible, else a step of ±25, ±50 or ±100 (halving
// the total when the step would leave too little). Worked in 64 bits, held in 32.
Mm pick_cut_position(Mm current, Mm total, Mm minimum, const std::vector<Mm>& candidate_lengths,
                     Xoshiro256pp& rng);

// The union of the base lengths and those the plan's offcuts and valued panels suggest.
std::vector<Mm> search_candidate_lengths(const std::vector<Mm>& base_lengths,
                                         const SolverCandidate& current,
                                         const std::vector<StockSheet>& move_sheets,
                                         Mm min_piece_width);

}  // namespace korva::solver
