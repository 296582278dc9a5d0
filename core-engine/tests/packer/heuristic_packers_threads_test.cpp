// The heuristic packers called from many threads at once on shared inputs give what they give
// one call at a time: they keep no state and never change their inputs.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/record.hpp"
#include "model/sheet_rules.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/free_cut/multi_sheet_packer.hpp"
#include "packer/guillotine/bsp_packer.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/random_plan_support.hpp"

using namespace korva;

namespace {

// With 6 threads and 12 plans, the threads start at plans 0 to 5, so no two begin on the same
// plan. Every plan is still packed by all six.
constexpr int kThreads = 6;
constexpr std::uint64_t kPlans = 12;

// Every packer's output for one plan, as one text.
std::string pack_everything(const test::RandomPlan& plan) {
    const StockSheet& s = plan.sheet;
    std::string out;
    // A packer that returns nothing still adds a "null" line, so the text always has four parts in
    // the same order, and a packer that fails in just one of two runs shows up as a difference.
    const auto sheet_text = [&](const std::optional<packer::PackedSheet>& p) {
        out += p ? json::to_json_text(p->cutting_template) : "null";
        out += '\n';
    };
    // A failed plan is recorded by its error message, so a failure has to repeat with the same
    // wording as well.
    const auto plan_text = [&](const EngineResult<std::vector<CuttingTemplate>>& r) {
        out += r ? json::to_json_text(*r) : r.error().message();
        out += '\n';
    };
    sheet_text(guillotine::pack_sheet_greedy({.width = s.width,
                                              .height = s.height,
                                              .edge_trim = s.edge_trim,
                                              .kerf = s.kerf,
                                              .min_usable_offcut = s.min_usable_offcut,
                                              .sheet_id = s.id,
                                              .cost = s.cost,
                                              .grained = model::grain_is_locked(s),
                                              .is_offcut = false},
                                             plan.pieces));
    // Unlike the greedy packer, which takes the grain as a flag among the sheet's values, this one
    // takes a resolved direction as a separate argument.
    sheet_text(free_cut::pack_sheet_maxrects({.width = s.width,
                                              .height = s.height,
                                              .edge_trim = s.edge_trim,
                                              .kerf = s.kerf,
                                              .min_usable_offcut = s.min_usable_offcut,
                                              .sheet_id = s.id,
                                              .cost = s.cost,
                                              .is_offcut = false},
                                             free_cut::resolved_sheet_grain(s), plan.pieces));
    plan_text(guillotine::guillotine_bsp_pack(s, plan.pieces));
    plan_text(free_cut::pack_maxrects_free_cut(s, plan.pieces));
    return out;
}

TEST(HeuristicPackers, SameResultsFromManyThreads) {
    std::vector<test::RandomPlan> plans;
    for (std::uint64_t seed = 1; seed <= kPlans; ++seed) plans.push_back(test::random_plan(seed));
    // Copied before the first packing call, so a change made by the one-at-a-time run below would
    // also be noticed at the end.
    const std::vector<test::RandomPlan> originals = plans;
    std::vector<std::string> expected;
    for (const auto& plan : plans) expected.push_back(pack_everything(plan));

    // Every thread packs every plan, the threads starting at different plans.
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(plans.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined before the test ends.
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < plans.size(); ++k) {
                // Thread 5 at step 8 takes plan (8 + 5) % 12 = 1, so each thread wraps round and
                // covers all plans once.
                const std::size_t i = (k + static_cast<std::size_t>(t)) % plans.size();
                // No lock is needed: each thread writes only to its own row, and the rows were
                // given their full size before any thread started.
                got[t][i] = pack_everything(plans[i]);
            }
        });
    }
    // The results may be read only after every join, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(got[t][i], expected[i]) << "thread " << t << ", plan " << i;
        }
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i].pieces, originals[i].pieces);
        EXPECT_EQ(plans[i].sheet, originals[i].sheet);
    }
}

}  // namespace
