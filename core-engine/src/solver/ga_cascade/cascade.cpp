/*
 * Searches for good plans by breeding chromosomes with a seeded random generator. The usable
 * options are filtered first, then a seed population is built and scored by laying each chromosome
 * out. Each generation carries the best members over and fills up with crossed and mutated
 * children of tournament winners. At the end the members are sorted and thinned to a short list of
 * distinct plans. The draws here share one generator passed by reference, so changing the order or
 * number of draws changes the result for a given seed. Once a first member exists, stopping early
 * still returns the plans found so far.
 */
#include "solver/ga_cascade/cascade.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "model/orderings.hpp"
#include "panelizer/area_option.hpp"
#include "solver/budget.hpp"
#include "solver/ga_cascade/sequential_packer.hpp"

namespace korva::ga_cascade {

namespace {

using solver::SolverCandidate;
using solver::Xoshiro256pp;

constexpr double kLongestSideFirstEvent = 0.75;
constexpr double kOrderMutationEvent = 0.45;
constexpr double kKeepVoidFreeFirstEvent = 0.65;
constexpr double kGeneMutationEvent = 0.35;
constexpr double kFlagMutationEvent = 0.15;
// Caps the exhaustive part of the seeding: four areas with two choices each give at most 2^4 = 16
// masks.
constexpr std::size_t kMaskAreas = 4;
// Random seeding stops on a repeat once the population is this large.
constexpr std::size_t kRandomSeedRepeatStop = 11;

// Falls back to 0 when no number can be drawn, so a caller that indexes with the result must make
// sure its list is not empty.
std::uint64_t index_below(Xoshiro256pp& rng, std::uint64_t n) { return rng.index_below(n).value_or(0); }

bool contains(const std::vector<GaChromosome>& list, const GaChromosome& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

void append_unique(std::vector<GaChromosome>& list, GaChromosome c) {
    if (!contains(list, c)) list.push_back(std::move(c));
}

struct Orderings {
    std::vector<std::size_t> o1, o2, o3, o4;
};

// Builds the four starting orders, each a permutation of all area indices, as the crossover
// expects. o3 is the index order and o4 its reverse, so three areas give 0 1 2 and 2 1 0; o1 and
// o2 are sorted copies of o3.
Orderings area_orderings(const std::vector<TargetArea>& areas) {
    Orderings o;
    o.o3.resize(areas.size());
    std::iota(o.o3.begin(), o.o3.end(), std::size_t{0});
    o.o1 = o.o3;
    model::sort_by(o.o1, by_area_gene_order{areas});
    o.o2 = o.o3;
    model::sort_by(o.o2, by_area_demand_desc{areas});
    o.o4.assign(o.o3.rbegin(), o.o3.rend());
    return o;
}

// Adds fixed seeds first and lets random ones fill up to the target. Every area needs at least one
// option, because genes are taken modulo the list size. The fixed part can pass the target by
// itself: five areas of three options and four different orders give 12 uniform seeds and 15 new
// masks, so 27 members and no random ones.
std::vector<GaChromosome> seed_population(const Orderings& orders, const OptionLists& eligible,
                                          Xoshiro256pp& rng) {
    const std::size_t n = eligible.size();
    const IndexRange all{0, n};
    std::vector<GaChromosome> population;

    const std::vector<std::size_t>* uniform_orders[] = {&orders.o1, &orders.o2, &orders.o3, &orders.o4};
    const bool uniform_flags[] = {true, false, true, false};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint64_t v = 0; v < 3; ++v) {
            GaChromosome c{*uniform_orders[k], {}, uniform_flags[k]};
            // With two options in every area, v = 2 gives gene 0 again, the same as v = 0, and
            // append_unique drops the repeat.
            for (const auto& options : eligible) c.option_genes.push_back(v % options.size());
            append_unique(population, std::move(c));
        }
    }

    const std::size_t k = std::min(n, kMaskAreas);
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << k); ++mask) {
        auto genes = collect_selected_indices(all, mask, k, eligible);
        if (genes) append_unique(population, GaChromosome{orders.o1, std::move(*genes), true});
    }

    for (std::size_t attempts = 0;
         population.size() < kPopulationTarget && attempts < kMaxRandomSeedAttempts; ++attempts) {
        GaChromosome c{orders.o1, {}, true};
        // Fisher-Yates shuffle from the back: with four areas i runs 3, 2, 1 and each position is
        // swapped with one from 0 to i. A single area draws nothing.
        for (std::size_t i = n; i-- > 1;) std::swap(c.area_order[i], c.area_order[index_below(rng, i + 1)]);
        auto genes = collect_initial_population(all, eligible, rng);
        if (!genes) break;
        c.option_genes = std::move(*genes);
        c.longest_side_first = rng.event(kLongestSideFirstEvent);
        // A small plan may have fewer distinct chromosomes than the target. A repeat in a small
        // population only uses up one attempt, and the cap on attempts ends the loop.
        if (contains(population, c)) {
            if (population.size() > kRandomSeedRepeatStop) break;
            continue;
        }
        population.push_back(std::move(c));
    }
    return population;
}

// OX1 on the area orders: p1's segment a..b kept, the rest in p2's order from b + 1 on.
std::vector<std::size_t> order_crossover(const std::vector<std::size_t>& p1,
                                         const std::vector<std::size_t>& p2, Xoshiro256pp& rng) {
    const std::size_t len = p1.size();
    // Two areas have only two possible orders, so there is nothing to mix and a coin picks one
    // parent's order.
    if (len <= 2) return rng.coin() ? p2 : p1;
    const std::size_t a = index_below(rng, len);
    const std::size_t b = a + index_below(rng, len - a);
    std::vector<std::size_t> child(len);
    std::vector<bool> in_segment(len, false);
    for (std::size_t i = a; i <= b; ++i) {
        child[i] = p1[i];
        if (p1[i] < len) in_segment[p1[i]] = true;
    }
    // Example: p1 = 0 1 2 3 4 with a = 1, b = 2 keeps 1 2 in place. Reading p2 = 4 3 2 1 0 from
    // position 3 gives 1 (skipped), 0, 4, 3, 2 (skipped), written to positions 3, 4 and 0, so the
    // child is 3 1 2 0 4.
    std::size_t write = (b + 1) % len;
    for (std::size_t step = 0; step < p2.size(); ++step) {
        const std::size_t entry = p2[(b + 1 + step) % p2.size()];
        if (entry < len && in_segment[entry]) continue;
        // The write position has come round to the kept segment, so every slot is filled and going
        // on would overwrite p1's part.
        if (write >= a && write <= b) break;
        child[write] = entry;
        write = (write + 1) % len;
    }
    return child;
}

// Crosses two tournament winners, which may be the same member, and then mutates order, genes and
// flag independently. The child may equal a parent; the caller drops repeats.
GaChromosome make_child(const std::vector<GaMember>& members, const std::vector<TargetArea>& areas,
                        const OptionLists& eligible, Xoshiro256pp& rng) {
    const GaChromosome& p1 = select_by_tournament(members, rng).chromosome;
    const GaChromosome& p2 = select_by_tournament(members, rng).chromosome;
    GaChromosome child;
    child.area_order = order_crossover(p1.area_order, p2.area_order, rng);
    // Genes are stored by area index, not by layout position, so they can be mixed without regard
    // to the new order. If the second parent has too few genes, the child takes the first parent's
    // list whole.
    auto genes = collect_offspring(IndexRange{0, p1.option_genes.size()}, p1.option_genes,
                                   p2.option_genes, rng);
    child.option_genes = genes ? std::move(*genes) : p1.option_genes;
    child.longest_side_first = rng.coin() ? p2.longest_side_first : p1.longest_side_first;

    const std::size_t len = child.area_order.size();
    if (len > 1 && rng.event(kOrderMutationEvent)) {
        const std::size_t i = index_below(rng, len);
        const std::size_t j = index_below(rng, len);
        if (i != j) {
            std::swap(child.area_order[i], child.area_order[j]);
            // After the swap, lo is the area standing earlier and hi the one standing later,
            // whichever of i and j was drawn first.
            const std::size_t lo = child.area_order[std::min(i, j)];
            const std::size_t hi = child.area_order[std::max(i, j)];
            // A swap that puts an area with voids before a void-free one is mostly undone.
            if (lo < areas.size() && hi < areas.size() && !areas[lo].voids.empty() &&
                areas[hi].voids.empty() && rng.event(kKeepVoidFreeFirstEvent)) {
                std::swap(child.area_order[i], child.area_order[j]);
            }
        }
    }
    for (std::size_t i = 0; i < eligible.size() && i < child.option_genes.size(); ++i) {
        const std::size_t options = eligible[i].size();
        // The draw covers all options, so it may return the gene already there.
        if (options > 1 && rng.event(kGeneMutationEvent)) child.option_genes[i] = index_below(rng, options);
    }
    if (rng.event(kFlagMutationEvent)) child.longest_side_first = !child.longest_side_first;
    return child;
}

// Compares the chosen options and two totals, not the chromosomes or scores, so two layout orders
// that end in the same choices and totals count as one plan.
bool same_plan(const SolverCandidate& a, const SolverCandidate& b) {
    if (a.area_options.size() != b.area_options.size()) return false;
    for (std::size_t i = 0; i < a.area_options.size(); ++i) {
        if (!panelizer::area_option_eq(a.area_options[i], b.area_options[i])) return false;
    }
    return a.plan.total_sheets == b.plan.total_sheets &&
           a.plan.total_installed_panels == b.plan.total_installed_panels;
}

}  // namespace

// Returns a reference into `members`, which must not be empty and must not change while the result
// is in use.
const GaMember& select_by_tournament(const std::vector<GaMember>& members, Xoshiro256pp& rng) {
    const GaMember* holder = &members[index_below(rng, members.size())];
    for (int draw = 1; draw < 3; ++draw) {
        const GaMember& next = members[index_below(rng, members.size())];
        if (model::compare_float_asc(next.score, holder->score) < 0) holder = &next;
    }
    return *holder;
}

std::vector<SolverCandidate> run_ga_cascade(const CascadeInput& in,
                                            const OptionLists& candidate_plan_lists,
                                            const CascadeLimits& limits) {
    // The names bind by position, so they must follow the field order of CascadeLimits.
    const auto& [budget_ms, effective_seed, cancel, end, clock, budget_end] = limits;
    if (in.active_sheets.empty() && in.normalised_offcuts.empty()) return {};
    if (in.areas.empty() || solver::is_cancelled(cancel)) return {};
    if (end && clock.now() >= *end) return {};
    const OptionLists eligible = collect_index_list(candidate_plan_lists);
    if (eligible.size() < in.areas.size()) return {};
    // A chromosome needs an option for every area, so one area without a usable option ends the
    // cascade.
    for (const auto& options : eligible) {
        if (options.empty()) return {};
    }

    Xoshiro256pp rng = Xoshiro256pp::from_seed(effective_seed ^ kCascadeSeedMask);
    const Orderings orders = area_orderings(in.areas);

    // One member of a plan of many areas can take longer than the rest of the budget: past the
    // whole budget it is dropped, so the run ends near its budget.
    std::function<bool()> past_budget;
    if (budget_end) past_budget = [&] { return clock.now() >= *budget_end; };
    auto evaluate = [&](const GaChromosome& c, std::vector<GaMember>& out) {
        // A chromosome without a candidate adds nothing, so there can be fewer members than
        // chromosomes.
        if (auto candidate = evaluate_ga_child(in, eligible, c, past_budget)) {
            const double score = candidate->score;
            out.push_back(GaMember{c, std::move(*candidate), score});
        }
    };

    // A generation of a very large plan can take seconds: the run's end and a cancel are asked
    // before every evaluation, not only between generations.
    auto must_stop = [&] { return solver::is_cancelled(cancel) || (end && clock.now() >= *end); };

    std::vector<GaMember> members;
    for (const GaChromosome& c : seed_population(orders, eligible, rng)) {
        // The stop is asked only once a member exists; until then the seeds are tried in turn, so
        // that there is something to return.
        if (!members.empty() && must_stop()) break;
        evaluate(c, members);
    }
    if (members.empty()) return {};

    const std::uint64_t generations = solver::cascade_generations(budget_ms);
    const std::uint64_t time_limit = solver::cascade_time_limit_ms(budget_ms);
    // Taken after the seeding, so the time limit covers the generations alone.
    const auto started = clock.now();

    for (std::uint64_t g = 0; g < generations; ++g) {
        // The first generation skips these checks, but must_stop still guards each new evaluation
        // in it.
        if (g > 0) {
            if (solver::is_cancelled(cancel)) break;
            const auto now = clock.now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
            if (static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0)) >= time_limit) break;
            if (end && now >= *end) break;
        }
        model::sort_by(members, by_score_asc{});

        std::vector<GaChromosome> next;
        // The elites go in first and in sorted order, so that next[p] and members[p] match in the
        // reuse check below.
        for (std::size_t i = 0; i < std::min(kEliteCount, members.size()); ++i) {
            append_unique(next, members[i].chromosome);
        }
        for (std::size_t attempts = 0;
             next.size() < kPopulationTarget && attempts < kMaxOffspringAttempts; ++attempts) {
            append_unique(next, make_child(members, in.areas, eligible, rng));
        }

        std::vector<GaMember> fresh;
        bool stopped = false;
        for (std::size_t p = 0; p < next.size(); ++p) {
            // An unchanged elite keeps its candidate and score without a new layout. It is copied,
            // not moved, because a cut generation still needs the old members whole.
            if (p < kEliteCount && p < members.size() && next[p] == members[p].chromosome) {
                fresh.push_back(members[p]);
            } else if (must_stop()) {
                stopped = true;
                break;
            } else {
                evaluate(next[p], fresh);
            }
        }
        if (stopped) {
            // A cut generation keeps every member of the last whole one beside what it made.
            for (GaMember& m : members) {
                if (std::none_of(fresh.begin(), fresh.end(),
                                 [&](const GaMember& f) { return f.chromosome == m.chromosome; })) {
                    fresh.push_back(std::move(m));
                }
            }
            members = std::move(fresh);
            break;
        }
        if (!fresh.empty()) members = std::move(fresh);
    }

    // The loop leaves the members unsorted. Sorting first means that of two equal plans the one
    // with the lower score is kept.
    model::sort_by(members, by_score_asc{});
    std::vector<SolverCandidate> kept;
    for (GaMember& m : members) {
        if (kept.size() >= kMaxCascadeResults) break;
        const bool repeat = std::any_of(kept.begin(), kept.end(), [&](const SolverCandidate& k) {
            return same_plan(k, m.candidate);
        });
        if (!repeat) kept.push_back(std::move(m.candidate));
    }
    return kept;
}

}  // namespace korva::ga_cascade
