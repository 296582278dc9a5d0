/*
 * Supplies the lengths at which neighbouring pieces are cut. The current plan's offcuts and valued
 * panels are merged with the base lengths into one sorted list without duplicates. A joint move
 * then filters such a list to what fits its two pieces and draws from it, or shifts the joint by a
 * fixed step.
 */
#include "solver/search_lengths.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "model/sheet_rules.hpp"
#include "solver/search_lists.hpp"

namespace korva::solver {

namespace {

constexpr double kCandidateLengthEvent = 0.6;
constexpr std::array<std::int64_t, 6> kJointSteps{25, -25, 50, -50, 100, -100};

}  // namespace

Mm pick_cut_position(Mm current, Mm total, Mm minimum, const std::vector<Mm>& candidate_lengths,
                     Xoshiro256pp& rng) {
    // Without an eligible length the probability draw is skipped, so the random sequence depends
    // on the list as well as the seed.
    const std::vector<Mm> eligible = collect_candidate_widths(candidate_lengths, minimum, total, current);
    if (!eligible.empty() && rng.event(kCandidateLengthEvent)) {
        return eligible[rng.index_below(eligible.size()).value_or(0)];
    }
    const std::int64_t step = kJointSteps[rng.index_below(kJointSteps.size()).value_or(0)];
    // Signed 64-bit arithmetic lets a negative step fall below zero before the clamp. With total
    // 1000, minimum 100 and current 880, a step of 50 gives 930, which leaves only 70, so 500 is
    // returned.
    const std::int64_t v = std::max<std::int64_t>(std::int64_t{current} + step, minimum);
    if (std::int64_t{total} < std::int64_t{minimum} + v) return total / 2;
    return sat_mm(static_cast<std::uint64_t>(v));
}

std::vector<Mm> search_candidate_lengths(const std::vector<Mm>& base_lengths,
                                         const SolverCandidate& current,
                                         const std::vector<StockSheet>& move_sheets,
                                         Mm min_piece_width) {
    std::set<Mm> lengths(base_lengths.begin(), base_lengths.end());
    for (const auto& [w, h] : current.offcut_sizes) {
        lengths.insert(w);
        lengths.insert(h);
        for (const StockSheet& s : move_sheets) {
            // This check comes before the unsigned subtractions of twice the trim.
            if (!model::trim_is_valid(s.width, s.height, s.edge_trim)) continue;
            const std::uint64_t uw = s.width - 2 * s.edge_trim;
            const std::uint64_t uh = s.height - 2 * s.edge_trim;
            const std::uint64_t k = s.kerf;
            for (const std::uint64_t side : {uw, uh}) {
                for (const std::uint64_t size : {std::uint64_t{w}, std::uint64_t{h}}) {
                    // The length that leaves exactly this offcut beside it after one kerf: side
                    // 2780, kerf 4 and size 500 give 2276. The strict comparison keeps zero out.
                    if (size + k < side) lengths.insert(static_cast<Mm>(side - k - size));
                }
            }
        }
    }
    const std::uint64_t twice_min = 2ULL * min_piece_width;
    for (const auto& [w, h] : current.priority_panel_sizes) {
        // The strict test keeps each half at or above the minimum: with minimum 100, 201 gives 100
        // while 200 adds nothing.
        if (w > twice_min) lengths.insert(w / 2);
        if (h > twice_min) lengths.insert(h / 2);
    }
    return {lengths.begin(), lengths.end()};
}

}  // namespace korva::solver
