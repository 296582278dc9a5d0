/*
 * Pins the solver's small decisions to worked values: how a time limit becomes search and cascade
 * limits, how candidate plans are ranked, and how a cut position is moved at random. The ranking
 * tests build plans with a tag, sort pointers to them and compare the order of the tags. The
 * position tests copy the generator before the call and repeat the expected draws on the copy, so
 * they need no stored random numbers, but they do depend on the order of the draws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/orderings.hpp"
#include "solver/budget.hpp"
#include "solver/candidate.hpp"
#include "solver/search.hpp"
#include "solver/search_lengths.hpp"

namespace korva::solver {
namespace {

TEST(Budget, Table) {
    struct Case {
        std::uint64_t max_time_ms;
        std::uint32_t threads;
        std::uint64_t budget;
        std::uint64_t cap;
        std::uint32_t searches;
    };
    const Case cases[] = {
        {50, 8, 100, 24, 4},
        {200000, 8, 120000, 480, 16},
        {5000, 2, 5000, 227, 6},
        {5000, 40, 5000, 227, 12},
        {10000, 2, 10000, 454, 8},
        {10000, 12, 10000, 454, 12},
        {20000, 24, 20000, 480, 32},
        {2999, 64, 2999, 136, 4},
    };
    for (const Case& c : cases) {
        // The budget is held between 100 and 120000 ms, so 50 becomes 100 and 200000 becomes
        // 120000. The iteration cap is taken from this clamped value, while the search count gets
        // the raw limit and the threads.
        const std::uint64_t b = clamped_budget_ms(c.max_time_ms);
        EXPECT_EQ(b, c.budget) << c.max_time_ms;
        EXPECT_EQ(search_iteration_cap(b), c.cap) << c.max_time_ms;
        EXPECT_EQ(parallel_search_count(c.max_time_ms, c.threads), c.searches)
            << c.max_time_ms << " on " << c.threads;
    }
    // 7500 is three quarters of 10000, but short limits meet a floor: 50 still gives 100, and the
    // cascade gets 200 ms from a budget of 100.
    EXPECT_EQ(search_time_limit_ms(50), 100u);
    EXPECT_EQ(search_time_limit_ms(10000), 7500u);
    EXPECT_EQ(cascade_generations(100), 15u);
    EXPECT_EQ(cascade_time_limit_ms(100), 200u);
    EXPECT_EQ(cascade_generations(5250), 75u);
    EXPECT_EQ(cascade_time_limit_ms(120000), 40000u);
    // Search seeds when the request has none.
    EXPECT_EQ(kDefaultSeed + 1 * kSearchSeedStep, 0xA5A55A5A12345678ULL + 0x9E3779B97F4A7C15ULL);
}

// All templates of a plan get the same offcut area and repeat count, so the plan's usable area is
// templates × usable_per_copy × repeats. The tag is kept as the id of the first panel, where
// order_of reads it back.
SolverCandidate candidate(std::string tag, double score, double waste, Mm cuts, Mm sheets,
                          std::size_t templates, Mm2 usable_per_copy = 0, Mm repeats = 1) {
    SolverCandidate c;
    c.score = score;
    c.plan.total_waste_percent = waste;
    c.plan.total_cuts = cuts;
    c.plan.total_sheets = sheets;
    c.plan.templates.resize(templates);
    for (auto& t : c.plan.templates) {
        t.usable_offcut_area_mm2 = usable_per_copy;
        t.repeat_count = repeats;
    }
    PanelSpec tagged;
    tagged.id = std::move(tag);
    c.plan.panels.push_back(std::move(tagged));
    return c;
}

// The pointers refer to the by-value list, which lives until the function returns, and the tags
// are copied out before that. They start in list order, so a tie that keeps its order shows in the
// result.
template <class Ordering>
std::vector<std::string> order_of(std::vector<SolverCandidate> list, const Ordering& ordering) {
    std::vector<const SolverCandidate*> refs;
    for (const auto& c : list) refs.push_back(&c);
    model::sort_by(refs, ordering);
    std::vector<std::string> tags;
    for (const auto* c : refs) tags.push_back(c->plan.panels.front().id);
    return tags;
}

TEST(SolverOrderings, DriverOrderings) {
    const std::vector<SolverCandidate> list{
        candidate("a", 5.0, 10.0, 9, 3, 2, 0), candidate("b", 1.0, 10.0, 4, 3, 2, 500, 3),
        candidate("c", 5.0, 8.0, 20, 2, 5, 1000), candidate("d", 0.5, 12.0, 1, 3, 1)};
    // D1: equal scores keep their order.
    EXPECT_EQ(order_of(list, by_candidate_score{}), (std::vector<std::string>{"d", "b", "a", "c"}));
    // D2: equal waste falls through to fewer cuts.
    EXPECT_EQ(order_of(list, by_waste_then_cuts{}), (std::vector<std::string>{"c", "b", "a", "d"}));
    // D3: equal sheets and templates fall through to the score.
    EXPECT_EQ(order_of(list, by_sheets_then_templates{}), (std::vector<std::string>{"c", "d", "b", "a"}));
    // D4: every copy counts (b: 2 × 500 × 3 = 3000 below c: 5000); plans without offcuts last.
    EXPECT_EQ(order_of(list, by_usable_offcut_desc{}), (std::vector<std::string>{"c", "b", "a", "d"}));
}

// The draws pick_cut_position makes, replayed on a twin generator.
TEST(PickCutPosition, CandidateLengthOrStep) {
    // 800 fits the 2400 span with at least 200 on both sides, so a candidate length is available
    // and the 0.6 event is drawn first.
    const std::vector<Mm> lengths{800};
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
        Xoshiro256pp twin = rng;
        const Mm got = pick_cut_position(1200, 2400, 200, lengths, rng);
        if (twin.event(0.6)) {
            twin.index_below(1);  // the uniform pick draws even among one length
            EXPECT_EQ(got, 800u) << seed;
        } else {
            // The table must keep the order of the function's own steps, since the draw is an
            // index into it. From 1200 the results run from 1100 to 1300, too far from either end
            // to be adjusted.
            const std::int64_t steps[] = {25, -25, 50, -50, 100, -100};
            EXPECT_EQ(got, static_cast<Mm>(1200 + steps[*twin.index_below(6)])) << seed;
        }
        // Equal states show that the same draws were made; one more or one fewer would shift every
        // later random choice of a seeded run.
        EXPECT_EQ(rng.state(), twin.state()) << seed;
    }
}

TEST(PickCutPosition, StepsHalveWhenTooLittleIsLeftAndStayInRange) {
    // No eligible length: no event is drawn, only the step.
    for (std::uint64_t seed = 0; seed < 16; ++seed) {
        Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
        Xoshiro256pp twin = rng;
        const Mm got = pick_cut_position(300, 500, 200, {}, rng);
        const std::int64_t steps[] = {25, -25, 50, -50, 100, -100};
        const std::int64_t v = std::max<std::int64_t>(300 + steps[*twin.index_below(6)], 200);
        // With 500 to divide and 200 needed on each side, positions above 300 leave too little: a
        // step of +25 gives 325, and 200 + 325 = 525 exceeds 500, so the cut goes to 250. A step
        // of -25 gives 275, which stays.
        EXPECT_EQ(got, 500 < 200 + v ? 250u : static_cast<Mm>(v)) << seed;
    }
    // Long lengths: the 64-bit sum never wraps.
    Xoshiro256pp rng = Xoshiro256pp::from_seed(1);
    // The minimum lifts the position to at least 4000000000, so the sum of both is at least
    // 8000000000, more than 32 bits can hold. Whichever step is drawn, the answer is half the
    // span.
    const Mm got = pick_cut_position(kMaxMm - 10, kMaxMm, 4000000000u, {}, rng);
    EXPECT_EQ(got, kMaxMm / 2);
}

}  // namespace
}  // namespace korva::solver
