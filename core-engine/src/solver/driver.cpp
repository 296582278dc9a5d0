#include "solver/driver.hpp"

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "export/labels/part_labels.hpp"
#include "json/record.hpp"
#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"
#include "panelizer/coupling.hpp"
#include "panelizer/course_grids.hpp"
#include "panelizer/cover_area.hpp"
#include "panelizer/materialize.hpp"
#include "panelizer/tree_shape.hpp"
#include "solver/budget.hpp"
#include "solver/evaluation.hpp"
#include "solver/ga_cascade/cascade.hpp"
#include "solver/run_stock.hpp"
#include "verify/verifier.hpp"

namespace korva::solver {

namespace {

using panelizer::AreaOption;
using OptionList = std::vector<AreaOption>;

constexpr Count kSetupUnits = 10;
constexpr std::size_t kShortlistTop = 8;
constexpr std::size_t kShortlistLowWaste = 4;
constexpr std::size_t kShortlistFewSheets = 3;
constexpr std::size_t kShortlistFitsStock = 3;
constexpr std::size_t kShortlistSize = 14;
constexpr std::size_t kDescentPasses = 2;
constexpr std::size_t kWasteSeedOptions = 6;
constexpr std::size_t kVariantCount = 4;
constexpr std::size_t kPolishBudget = 8;
constexpr std::size_t kPolishBudgetCancelled = 2;
constexpr std::size_t kPolishKept = 16;
// The waste-focused seed is tried only when the user's weights do not already chase waste.
constexpr double kWasteSeedRatioBelow = 500.0;
constexpr double kWasteSeedTemplatesAbove = 10.0;
// The waste-focused seed's own weights; its sheet count and usable offcut area are the run's.
constexpr double kWasteSeedWasteRatio = 600.0;
constexpr double kWasteSeedUniquePanels = 0.25;
constexpr double kWasteSeedUniqueTemplates = 0.5;
constexpr double kWasteSeedCutCount = 1.5;
constexpr double kWasteSeedUncutSheetBonus = 5.0;
// An area needing more than this share of the label limit in whole sheets has its fewest pieces
// counted before its options are built.
constexpr std::uint64_t kLongAreaSheetsShare = 16;

// Evaluates items 0..count-1 on the search pool in waves of the pool's size, so that a spent
// share stops the rest between waves: `starts(begin)` decides before each wave, `take(i, result)`
// gets the wave's results in index order before the next wave is decided.
template <class Starts, class Evaluate, class Take>
void evaluate_in_waves(std::size_t count, Starts starts, Evaluate evaluate, Take take) {
    using Result = std::invoke_result_t<Evaluate&, std::size_t>;
    const std::size_t wave = std::max<std::size_t>(search_thread_count(), 1);
    for (std::size_t begin = 0; begin < count; begin += wave) {
        if (!starts(begin)) break;
        const std::size_t end = std::min(count, begin + wave);
        std::vector<std::optional<Result>> slots(end - begin);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, 1), [&](const auto& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                slots[i - begin].emplace(evaluate(i));
        });
        for (std::size_t i = begin; i < end; ++i) take(i, std::move(*slots[i - begin]));
    }
}

bool is_shaped(const AreaOption& o) {
    const auto* layout = o.as_layout();
    return layout != nullptr && !layout->notched_pieces.empty();
}
bool is_plain(const AreaOption& o) { return !is_shaped(o); }

// Pieces an option cuts the area into: every piece takes a part label.
std::uint64_t option_pieces(const AreaOption& o) {
    if (const auto* tree = o.as_tree()) return panelizer::subdivision_leaf_count(tree->root);
    const auto* layout = o.as_layout();
    std::uint64_t pieces = layout->notched_pieces.size();
    for (const panelizer::PlacedTree& t : layout->placed_trees) {
        pieces = sat_add64(pieces, panelizer::subdivision_leaf_count(t.node));
    }
    return pieces;
}

// {}: the budget in milliseconds, the number of areas, the first plan's milliseconds.
constexpr std::string_view kNoteFirstPlanOverBudget =
    "the time budget of {} ms is too small for {} areas: the first plan took {} ms; allow more time or "
    "split the request";

EngineError too_many_pieces(std::uint64_t pieces) {
    return EngineError::no_feasible_packing(
        fmt::format("the request needs at least {} pieces, more than the limit of {} part labels", pieces,
                    labels::kMaxPartLabels));
}

}  // namespace

EngineError run_too_large(std::uint64_t bytes, std::string_view need, bool split_area) {
    constexpr std::uint64_t kMiB = 1ull << 20;
    return EngineError::no_feasible_packing(fmt::format(
        "the request would take about {} MB of memory to plan, more than the limit of {} MB: {}; {} in separate "
        "runs of at most {} pieces each",
        (bytes + kMiB - 1) / kMiB, kRunMemoryBudgetBytes / kMiB, need,
        split_area ? "split it into smaller areas and plan them" : "plan them", kMaxPiecesPerRun));
}

namespace {

bool has_cutouts(const PanelSpec& p) { return p.cutout.has_value() || !p.cutouts.empty(); }
bool plan_has_cutouts(const OptimizationResult& plan) {
    return std::any_of(plan.panels.begin(), plan.panels.end(), has_cutouts);
}

bool contains_option(const OptionList& list, const AreaOption& o) {
    return std::any_of(list.begin(), list.end(),
                       [&](const AreaOption& x) { return panelizer::area_option_eq(x, o); });
}
bool same_options(const OptionList& a, const OptionList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!panelizer::area_option_eq(a[i], b[i])) return false;
    }
    return true;
}

OptimizationProgress payload(std::string_view phase, Count done, Count total) {
    OptimizationProgress p;
    p.phase = std::string(phase);
    p.completed_units = done;
    p.total_units = total;
    return p;
}

OptimizationProgress payload_with(std::string_view phase, Count done, Count total,
                                  const OptimizationResult& best) {
    OptimizationProgress p = payload(phase, done, total);
    p.best_sheets = best.total_sheets;
    p.best_waste_percent = best.total_waste_percent;
    p.unique_templates = best.templates.size();
    return p;
}

// Phase 0: the stock the whole run works with.
struct RunStock {
    StockSheet primary;
    std::vector<StockSheet> active;
    std::vector<OffcutSheet> normalised_offcuts;
    std::vector<StockSheet> combined;
    std::vector<StockSheet> unlimited;
    bool all_unlimited = true;
    // The pre-check's list: the active sheets, or the combined stock when none is active.
    std::vector<StockSheet> precheck;
    Mm2 reference_area = 0;
    std::size_t offcut_stock_count = 0;
};

EngineResult<RunStock> prepare_stock(const OptimizationConfig& config, const StockSheet& main_sheet) {
    RunStock s;
    const StockSheet effective_main = model::effective_stock_sheet(main_sheet, config.apply_edge_trim);
    if (effective_main.max_quantity != Mm{0}) s.active.push_back(effective_main);
    for (const StockSheet& extra : config.extra_sheets) {
        StockSheet sheet = model::effective_stock_sheet(extra, config.apply_edge_trim);
        if (sheet.max_quantity == Mm{0}) continue;
        const bool repeat = std::any_of(s.active.begin(), s.active.end(), [&](const StockSheet& a) {
            return a.id == sheet.id && a.width == sheet.width && a.height == sheet.height;
        });
        if (!repeat) s.active.push_back(std::move(sheet));
    }
    s.primary = s.active.empty() ? effective_main : s.active.front();
    s.normalised_offcuts = normalise_offcuts(config.available_offcuts, s.primary);
    std::vector<StockSheet> offcut_stock = merge_offcut_pool(s.normalised_offcuts, s.primary);
    if (s.active.empty() && offcut_stock.empty()) {
        return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonNoStockFound)));
    }
    s.offcut_stock_count = offcut_stock.size();
    s.combined = s.active;
    s.combined.insert(s.combined.end(), offcut_stock.begin(), offcut_stock.end());
    for (const StockSheet& a : s.active) {
        if (!a.max_quantity.has_value()) s.unlimited.push_back(a);
    }
    s.all_unlimited = s.unlimited.size() == s.active.size();
    s.precheck = s.active.empty() ? s.combined : s.active;
    s.reference_area = area_of(effective_main.width, effective_main.height);
    if (!s.combined.empty()) {
        s.reference_area = area_of(s.combined.front().width, s.combined.front().height);
        for (const StockSheet& c : s.combined) s.reference_area = std::min(s.reference_area, area_of(c.width, c.height));
    }
    return s;
}

using Clock = std::chrono::steady_clock;

// By these shares of the budget, counted from the run's start, the phases end: the coupling's
// descent and the seed passes, the searches, the cascade, and the last column-generation run
// of the polishing. What is left covers verification and labels.
constexpr double kSeedShare = 0.6;
constexpr double kSearchShare = 0.8;
constexpr double kCascadeShare = 0.88;
constexpr double kPolishShare = 0.97;

enum class Weights : std::uint8_t { Run, Waste };

// Whole evaluations of the run, by weights, switch and option list: no list is packed twice.
// Only full evaluations are kept; they are few and costly, the quick ones many and cheap.
class EvaluationCache {
  public:
    std::optional<EngineResult<SolverCandidate>> find(const std::string& key) const {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void store(std::string key, const EngineResult<SolverCandidate>& result) {
        std::lock_guard lock(mutex_);
        entries_.try_emplace(std::move(key), result);
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, EngineResult<SolverCandidate>> entries_;
};

// Everything the phases share; read only once set up, so search tasks may read it at once.
struct Run {
    const OptimizationConfig& config;
    const CancelFlag* cancel;
    const ProgressSink& progress;
    const RunClock& clock;
    RunStock stock;
    // One deadline for the whole run: the budget from the run's start.
    Clock::time_point start{};
    std::uint64_t budget_ms = 0;
    std::vector<TargetArea> areas{};
    ScoreWeights run_weights{};
    ScoreWeights waste_weights{};
    std::vector<Mm> candidate_lengths{};
    std::vector<OptionList> candidate_lists{};
    std::vector<OptionList> shortlists{};
    mutable EvaluationCache cache{};
    // The longest full and quick evaluations so far, in microseconds: what one more must be
    // allowed.
    mutable std::atomic<std::int64_t> longest_full_us{0};
    mutable std::atomic<std::int64_t> longest_quick_us{0};
    // Set once the first plan is known, when it came after the whole budget.
    std::optional<std::string> budget_note{};

    Clock::time_point by_share(double share) const {
        return start + std::chrono::microseconds(
                           static_cast<std::int64_t>(static_cast<double>(budget_ms) * 1000.0 * share));
    }
    // Whether a phase that ends at `by` must stop: cancelled, or its share of the budget spent.
    bool stopped(Clock::time_point by) const { return is_cancelled(cancel) || clock.now() >= by; }
    // A first plan found past the whole budget is still the answer; the note says so.
    void note_first_plan() {
        const auto took = std::chrono::ceil<std::chrono::milliseconds>(clock.now() - start).count();
        if (took <= 0 || static_cast<std::uint64_t>(took) <= budget_ms) return;
        budget_note = fmt::format(fmt::runtime(kNoteFirstPlanOverBudget), grouped_digits(budget_ms),
                                  grouped_digits(areas.size()), grouped_digits(static_cast<std::uint64_t>(took)));
    }
    OptimizationProgress noted(OptimizationProgress p) const {
        p.budget_note = budget_note;
        return p;
    }
    // Whether one more full evaluation still ends before `by`.
    bool full_fits(Clock::time_point by) const {
        return !is_cancelled(cancel) &&
               clock.now() + std::chrono::microseconds(longest_full_us.load()) <= by;
    }
    // Whether `waves` quick evaluations one after another would end past the whole budget. Once
    // a first plan is in, no step starts that is expected to: the run ends near its budget
    // however large its plans, and a run that ends within it is never cut short.
    bool quick_passes_budget(std::size_t waves) const {
        const auto us = static_cast<std::int64_t>(waves) * longest_quick_us.load();
        return us > 0 && clock.now() + std::chrono::microseconds(us) > by_share(1.0);
    }
    bool full_passes_budget() const {
        const std::int64_t us = longest_full_us.load();
        return us > 0 && clock.now() + std::chrono::microseconds(us) > by_share(1.0);
    }

    const ScoreWeights& weights(Weights w) const { return w == Weights::Run ? run_weights : waste_weights; }

    CandidateInput input(const std::vector<TargetArea>& plan_areas, const ScoreWeights& weights,
                         bool full) const {
        return CandidateInput{
            .config = config,
            .main_sheet = stock.primary,
            .materialisation_sheets = stock.combined,
            .packing_stock = stock.active,
            .areas = plan_areas,
            .reference_area = stock.reference_area,
            .weights = weights,
            .column_generation = full,
            // A column-generation run that would outlast the polishing's share stops there with
            // the patterns it has; on cancel at once.
            .stop = full ? packer::StopRequest([this] { return stopped(by_share(kPolishShare)); })
                         : packer::StopRequest(),
        };
    }
    EngineResult<SolverCandidate> evaluate(OptionList options, Weights w, bool full) const {
        if (!full) {
            const auto began = clock.now();
            auto result = evaluate_candidate(input(areas, weights(w), false), std::move(options));
            note_duration(longest_quick_us, began);
            return result;
        }
        std::string key = static_cast<char>('0' + static_cast<int>(w)) + json::to_json_text(options);
        if (auto hit = cache.find(key)) return std::move(*hit);
        const auto began = clock.now();
        auto result = evaluate_candidate(input(areas, weights(w), true), std::move(options));
        note_duration(longest_full_us, began);
        cache.store(std::move(key), result);
        return result;
    }
    void note_duration(std::atomic<std::int64_t>& longest, Clock::time_point began) const {
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(clock.now() - began).count();
        std::int64_t seen = longest.load();
        while (took > seen && !longest.compare_exchange_weak(seen, took)) {
        }
    }
    // Independent evaluations on the search pool, answered by index.
    std::vector<EngineResult<SolverCandidate>> evaluate_all(const std::vector<OptionList>& lists,
                                                            Weights w, bool full) const {
        std::vector<std::optional<EngineResult<SolverCandidate>>> slots(lists.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lists.size(), 1), [&](const auto& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) slots[i] = evaluate(lists[i], w, full);
        });
        std::vector<EngineResult<SolverCandidate>> out;
        out.reserve(lists.size());
        for (auto& s : slots) out.push_back(std::move(*s));
        return out;
    }
    // The sheets an option must be cut from to count as buildable with plain stock.
    const std::vector<StockSheet>& fit_sheets() const {
        return stock.unlimited.empty() ? stock.active : stock.unlimited;
    }
    bool builds_with(const std::vector<StockSheet>& sheets, const TargetArea& area,
                     const AreaOption& option) const {
        return panelizer::build_subdivision_tree(sheets, std::vector<TargetArea>{area},
                                                 OptionList{option})
            .has_value();
    }
};

// Step 6 of an area: the shortlist from its candidates in score order.
OptionList build_shortlist(const Run& run, const TargetArea& area,
                           const std::vector<SolverCandidate>& candidates) {
    OptionList shortlist;
    auto add = [&](const AreaOption& o) {
        if (!contains_option(shortlist, o)) shortlist.push_back(o);
    };
    for (std::size_t i = 0; i < std::min(kShortlistTop, candidates.size()); ++i) {
        shortlist.push_back(candidates[i].area_options.front());
    }
    const bool notches = run.config.allow_notched_panels.value_or(area.allow_l_shapes);
    if (run.config.cutting_mode == CuttingMode::FREE_CUT && notches) {
        for (const SolverCandidate& c : candidates) {
            if (is_shaped(c.area_options.front())) {
                add(c.area_options.front());
                break;
            }
        }
    }
    std::vector<const SolverCandidate*> refs;
    for (const SolverCandidate& c : candidates) refs.push_back(&c);
    auto take_first = [&](auto ordering, std::size_t n) {
        std::vector<const SolverCandidate*> ordered = refs;
        model::sort_by(ordered, ordering);
        for (std::size_t i = 0; i < std::min(n, ordered.size()); ++i) add(ordered[i]->area_options.front());
    };
    take_first(by_waste_then_cuts{}, kShortlistLowWaste);
    take_first(by_sheets_then_templates{}, kShortlistFewSheets);

    const bool limited_stock = !run.stock.all_unlimited || !run.config.available_offcuts.empty();
    if (limited_stock && !run.fit_sheets().empty()) {
        std::size_t found = 0;
        for (const SolverCandidate& c : candidates) {
            if (found >= kShortlistFitsStock) break;
            if (!run.builds_with(run.fit_sheets(), area, c.area_options.front())) continue;
            ++found;
            add(c.area_options.front());
        }
    }
    std::vector<const SolverCandidate*> by_offcut = refs;
    model::sort_by(by_offcut, by_usable_offcut_desc{});
    for (const SolverCandidate* c : by_offcut) {
        if (shortlist.size() >= kShortlistSize) break;
        add(c->area_options.front());
    }
    return shortlist;
}

// Phase 1, per area: candidate plan list and shortlist. The area's evaluated candidates are
// dropped as soon as both are made: of many areas they would be most of the run's memory.
struct AreaCandidates {
    std::optional<EngineError> error;
    OptionList plan_list;
    OptionList shortlist;
    std::uint64_t fewest_pieces = 0;
};

// One area's options, each evaluated quick alone, in option order. Past the seed share (or on
// cancel) only until one of them packs, so that every area still has a plan.
AreaCandidates area_candidates(const Run& run, const TargetArea& area) {
    AreaCandidates out;
    const std::uint64_t copies = std::max<Mm>(area.quantity, 1);
    // An area of tens of thousands of sheets may have options of millions of pieces, costly to
    // build: when even the fewest its options can have are more than there are part labels, it
    // is refused before any option is built.
    const std::uint64_t sheets_worth =
        sat_mul64(sat_mul64(area.width, area.height), copies) / std::max<Mm2>(run.stock.reference_area, 1);
    if (sheets_worth > labels::kMaxPartLabels / kLongAreaSheetsShare) {
        const std::uint64_t fewest = sat_mul64(
            panelizer::fewest_cover_pieces(run.stock.precheck, area, run.config.cutting_mode,
                                           run.config.allow_notched_panels, run.config.course_alignment),
            copies);
        if (fewest > labels::kMaxPartLabels) {
            out.error = too_many_pieces(fewest);
            return out;
        }
    }
    auto options = panelizer::cover_area_with_sheets(run.stock.precheck, area, run.config.cutting_mode,
                                                     run.config.allow_notched_panels,
                                                     run.config.course_alignment);
    if (!options) {
        out.error = std::move(options.error());
        return out;
    }
    // An option with more pieces than there are part labels can never be labelled: it is
    // dropped unpacked, and an area left with none is refused with the fewest pieces it needs.
    std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max();
    std::erase_if(*options, [&](const AreaOption& o) {
        const std::uint64_t pieces = sat_mul64(option_pieces(o), copies);
        fewest = std::min(fewest, pieces);
        return pieces > labels::kMaxPartLabels;
    });
    if (options->empty() && fewest != std::numeric_limits<std::uint64_t>::max()) {
        out.error = too_many_pieces(fewest);
        return out;
    }
    out.fewest_pieces = fewest;
    // Every copy is packed with all its pieces: refused before packing when they alone pass the
    // run's memory budget.
    if (const std::uint64_t bytes = sat_mul64(fewest, kPieceBytes); bytes > kRunMemoryBudgetBytes) {
        const std::string name = area.name.empty() ? area.id : area.name;
        out.error = copies == 1
                        ? run_too_large(bytes,
                                        fmt::format("the area '{}' ({} × {} mm) alone needs at least {} pieces", name,
                                                    area.width, area.height, fewest),
                                        true)
                        : run_too_large(bytes,
                                        fmt::format("the {} copies of the area '{}' ({} × {} mm) need at least {} "
                                                    "pieces",
                                                    copies, name, area.width, area.height, fewest),
                                        false);
        return out;
    }
    const std::vector<TargetArea> alone{area};
    const ScoreWeights area_weights = scale_weights_by_quantity(run.config.weights, alone);
    const CandidateInput input = run.input(alone, area_weights, false);
    const Clock::time_point by = run.by_share(kSeedShare);
    std::vector<SolverCandidate> candidates;
    evaluate_in_waves(
        options->size(),
        [&](std::size_t) { return candidates.empty() || !run.stopped(by); },
        [&](std::size_t i) { return evaluate_candidate(input, OptionList{(*options)[i]}); },
        [&](std::size_t, EngineResult<SolverCandidate> c) {
            if (c) candidates.push_back(std::move(*c));
        });
    if (candidates.empty()) return out;
    model::sort_by(candidates, by_candidate_score{});
    for (const SolverCandidate& c : candidates) out.plan_list.push_back(c.area_options.front());
    out.shortlist = build_shortlist(run, area, candidates);
    return out;
}

EngineResult<void> panelize_areas(Run& run) {
    std::vector<AreaCandidates> per_area(run.areas.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, run.areas.size(), 1), [&](const auto& range) {
        for (std::size_t a = range.begin(); a != range.end(); ++a) per_area[a] = area_candidates(run, run.areas[a]);
    });
    std::uint64_t fewest_pieces = 0;
    for (std::size_t a = 0; a < run.areas.size(); ++a) {
        if (per_area[a].error) return engine_failure(std::move(*per_area[a].error));
        if (per_area[a].plan_list.empty()) {
            return engine_failure(EngineError::no_feasible_packing(
                fmt::format(fmt::runtime(model::kReasonAreaNotPacked), run.areas[a].id)));
        }
        fewest_pieces = sat_add64(fewest_pieces, per_area[a].fewest_pieces);
    }
    // Together the areas can still need more pieces than there are labels.
    if (fewest_pieces > labels::kMaxPartLabels) return engine_failure(too_many_pieces(fewest_pieces));
    for (AreaCandidates& area : per_area) {
        run.shortlists.push_back(std::move(area.shortlist));
        run.candidate_lists.push_back(std::move(area.plan_list));
    }
    return {};
}

// One pass over `options_of(area)` per area, keeping strictly better choices (quick).
// The trials of one area differ from the current plan in that area only, whatever was kept
// before them, so they are evaluated together and the one-by-one choice is replayed over the
// results. Stops between areas once the seed share is spent or the run is cancelled.
SolverCandidate improve_by_pass(const Run& run, SolverCandidate current, Weights weights,
                                const std::function<OptionList(std::size_t)>& options_of,
                                bool skip_current, bool* replaced) {
    const Clock::time_point by = run.by_share(kSeedShare);
    const std::size_t threads = std::max<std::size_t>(search_thread_count(), 1);
    for (std::size_t a = 0; a < run.areas.size(); ++a) {
        if (run.stopped(by)) break;
        const OptionList choices = options_of(a);
        if (run.quick_passes_budget((choices.size() + threads - 1) / threads)) break;
        const AreaOption initial = current.area_options[a];
        auto trial_of = [&](const AreaOption& option) {
            OptionList trial = current.area_options;
            trial[a] = option;
            return trial;
        };
        std::vector<OptionList> trials;
        std::vector<std::size_t> slot(choices.size(), choices.size());
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (skip_current && panelizer::area_option_eq(choices[i], initial)) continue;
            slot[i] = trials.size();
            trials.push_back(trial_of(choices[i]));
        }
        std::vector<EngineResult<SolverCandidate>> results = run.evaluate_all(trials, weights, false);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (skip_current && panelizer::area_option_eq(choices[i], current.area_options[a])) continue;
            // Skipped above as the initial choice, but the choice has moved on since.
            auto c = slot[i] < results.size() ? std::move(results[slot[i]])
                                              : run.evaluate(trial_of(choices[i]), weights, false);
            if (c && c->score < current.score) {
                current = std::move(*c);
                if (replaced != nullptr) *replaced = true;
            }
        }
    }
    return current;
}

// Phase 2: the current plan after coupling and coordinate descent. The first plan's figures
// are sent as soon as it is known.
EngineResult<SolverCandidate> couple_plan(Run& run) {
    const Clock::time_point by = run.by_share(kSeedShare);
    // The first plan is the one every later phase may fall back to: packed with column
    // generation unless the run is cancelled.
    const bool first_full = !is_cancelled(run.cancel);
    OptionList initial;
    for (const OptionList& s : run.shortlists) initial.push_back(s.front());
    auto current = run.evaluate(initial, Weights::Run, first_full);
    if (!current) {
        OptionList fallback;
        for (std::size_t a = 0; a < run.areas.size(); ++a) {
            const AreaOption* pick = nullptr;
            if (!run.stock.active.empty()) {
                for (const AreaOption& o : run.candidate_lists[a]) {
                    if (run.builds_with(run.fit_sheets(), run.areas[a], o)) {
                        pick = &o;
                        break;
                    }
                }
            }
            fallback.push_back(pick != nullptr ? *pick : run.shortlists[a].front());
        }
        auto second = run.evaluate(std::move(fallback), Weights::Run, first_full);
        if (!second) return current;
        current = std::move(second);
    }
    run.note_first_plan();
    emit_optimization_progress(run.progress, run.noted(payload_with(kPhaseCoupling, 2, kSetupUnits, current->plan)));
    if (run.areas.size() < 2) return current;

    SolverCandidate plan = std::move(*current);
    for (std::size_t pass = 0; pass < kDescentPasses; ++pass) {
        if (run.stopped(by)) break;
        bool replaced = false;
        plan = improve_by_pass(run, std::move(plan), Weights::Run,
                               [&](std::size_t a) { return run.shortlists[a]; }, true, &replaced);
        if (!replaced) break;
    }
    if (run.stopped(by) || run.full_passes_budget()) return plan;
    auto full = run.evaluate(plan.area_options, Weights::Run, true);
    if (full && full->score <= plan.score) plan = std::move(*full);
    return plan;
}

// The seeds besides the current plan (waste-focused, variants, plain) do not depend on each
// other: they are built at once and listed in their fixed order.
std::vector<SolverCandidate> build_seeds(const Run& run, const SolverCandidate& current) {
    std::vector<SolverCandidate> seeds{clone_candidate(current)};
    const std::size_t n_areas = run.areas.size();
    const Clock::time_point by = run.by_share(kSeedShare);

    std::optional<SolverCandidate> waste;
    auto waste_seed = [&] {
        const bool wanted = run.run_weights.waste_ratio < kWasteSeedRatioBelow ||
                            run.run_weights.unique_template_count > kWasteSeedTemplatesAbove;
        if (!wanted || n_areas < 2 || run.stopped(by) || run.quick_passes_budget(1)) return;
        auto base = run.evaluate(current.area_options, Weights::Waste, false);
        if (!base) return;
        SolverCandidate focused = improve_by_pass(
            run, std::move(*base), Weights::Waste,
            [&](std::size_t a) {
                const OptionList& s = run.shortlists[a];
                return OptionList(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(kWasteSeedOptions, s.size())));
            },
            false, nullptr);
        if (run.stopped(by) || run.full_passes_budget()) return;
        if (auto full = run.evaluate(focused.area_options, Weights::Run, true)) waste = std::move(*full);
    };

    std::vector<std::optional<SolverCandidate>> variant_seeds;
    auto variant_seeds_of = [&] {
        if (run.stopped(by)) return;
        const std::size_t variants =
            n_areas == 1 ? std::min(kShortlistSize, run.shortlists.front().size()) : kVariantCount;
        std::vector<OptionList> trials;
        for (std::size_t i = 1; i < variants; ++i) {
            const std::size_t k = (i - 1) % n_areas;
            if (run.shortlists[k].size() <= i) continue;
            OptionList trial = current.area_options;
            trial[k] = run.shortlists[k][i];
            trials.push_back(std::move(trial));
        }
        evaluate_in_waves(
            trials.size(),
            [&](std::size_t begin) { return (begin == 0 || !run.stopped(by)) && !run.full_passes_budget(); },
            [&](std::size_t i) { return run.evaluate(trials[i], Weights::Run, true); },
            [&](std::size_t, EngineResult<SolverCandidate> c) {
                variant_seeds.push_back(c ? std::optional<SolverCandidate>(std::move(*c)) : std::nullopt);
            });
    };

    std::optional<SolverCandidate> plain_seed;
    auto plain_seed_of = [&] {
        if (run.config.cutting_mode != CuttingMode::FREE_CUT ||
            run.config.course_alignment != CourseAlignmentMode::NONE || !plan_has_cutouts(current.plan) ||
            run.stopped(by) || run.full_passes_budget()) {
            return;
        }
        OptionList plain;
        for (std::size_t a = 0; a < n_areas; ++a) {
            auto first_plain = [](const OptionList& list) -> const AreaOption* {
                auto it = std::find_if(list.begin(), list.end(), is_plain);
                return it == list.end() ? nullptr : &*it;
            };
            const AreaOption* pick = first_plain(run.shortlists[a]);
            if (pick == nullptr) pick = first_plain(run.candidate_lists[a]);
            plain.push_back(pick != nullptr ? *pick : current.area_options[a]);
        }
        auto seed = run.evaluate(std::move(plain), Weights::Run, true);
        if (!seed) return;
        if (n_areas >= 2) {
            SolverCandidate better = improve_by_pass(
                run, clone_candidate(*seed), Weights::Run,
                [&](std::size_t a) {
                    OptionList out;
                    for (const AreaOption& o : run.shortlists[a]) {
                        if (is_plain(o) && !panelizer::area_option_eq(o, seed->area_options[a])) {
                            out.push_back(o);
                        }
                    }
                    return out;
                },
                false, nullptr);
            if (!run.stopped(by) && !run.full_passes_budget()) {
                if (auto full = run.evaluate(better.area_options, Weights::Run, true)) seed = std::move(full);
            }
        }
        plain_seed = std::move(*seed);
    };

    tbb::parallel_invoke(waste_seed, variant_seeds_of, plain_seed_of);
    if (waste) seeds.push_back(std::move(*waste));
    for (auto& v : variant_seeds) {
        if (v) seeds.push_back(std::move(*v));
    }
    if (plain_seed) seeds.push_back(std::move(*plain_seed));
    model::sort_by(seeds, by_candidate_score{});
    return seeds;
}

// The best-so-far of the searching phase, shared by the search tasks.
class SearchBestSummary {
  public:
    explicit SearchBestSummary(const SolverCandidate& first) { take(first); }

    // Takes the candidate when it is strictly better; returns the figures after the update.
    OptimizationProgress update(const SolverCandidate& c, std::string_view phase, Count done,
                                Count total) {
        std::lock_guard lock(mutex_);
        if (c.score < score_) take(c);
        return figures(phase, done, total);
    }
    OptimizationProgress read(std::string_view phase, Count done, Count total) {
        std::lock_guard lock(mutex_);
        return figures(phase, done, total);
    }

  private:
    void take(const SolverCandidate& c) {
        score_ = c.score;
        waste_ = c.plan.total_waste_percent;
        sheets_ = c.plan.total_sheets;
        templates_ = c.plan.templates.size();
    }
    OptimizationProgress figures(std::string_view phase, Count done, Count total) const {
        OptimizationProgress p = payload(phase, done, total);
        p.best_sheets = sheets_;
        p.best_waste_percent = waste_;
        p.unique_templates = templates_;
        return p;
    }

    std::mutex mutex_;
    double score_ = 0.0;
    double waste_ = 0.0;
    Mm sheets_ = 0;
    std::uint64_t templates_ = 0;
};

std::vector<SolverCandidate> run_searches(const Run& run, const std::vector<SolverCandidate>& seeds,
                                          std::uint32_t k, std::uint64_t seed, std::uint64_t cap,
                                          SearchBestSummary& summary) {
    const Count total_units = k + 3;
    const auto start = run.clock.now();
    std::atomic<Mm> completed{1};
    const CandidateInput evaluation = run.input(run.areas, run.run_weights, false);
    std::vector<std::optional<SolverCandidate>> results(k);
    // Past the searches' share no search starts: the seeds stand for them.
    if (run.stopped(run.by_share(kSearchShare))) return {};
    // Without a quick evaluation timed yet (one area, or a first plan past the descent's share),
    // the first plan's full one, which packs the same pieces and more, stands for an iteration.
    std::int64_t untimed = 0;
    run.longest_quick_us.compare_exchange_strong(untimed, run.longest_full_us.load());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, k, 1), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const SearchInput input{
                .evaluation = evaluation,
                .move_sheets = run.stock.precheck,
                .option_lists = run.candidate_lists,
                .base_lengths = run.candidate_lengths,
                .seed = seed + static_cast<std::uint64_t>(i) * kSearchSeedStep,
                .iteration_cap = cap,
                .cancel = run.cancel,
                .clock = &run.clock,
                .start = start,
                .end = run.by_share(kSearchShare),
                .budget_end = run.by_share(1.0),
                .longest_us = &run.longest_quick_us,
            };
            SolverCandidate best = improve_candidate(input, clone_candidate(seeds[i % seeds.size()]));
            const Mm c = completed.fetch_add(1);
            const OptimizationProgress figures = summary.update(best, kPhaseSearching, c + 1, total_units);
            results[i] = std::move(best);
            emit_optimization_progress(run.progress, figures);
        }
    });
    std::vector<SolverCandidate> out;
    out.reserve(k);
    for (auto& r : results) out.push_back(std::move(*r));
    return out;
}

// Polishing: the pool re-evaluated with column generation, at most 8 new lists (2 when
// cancelled), at most 16 kept; the best kept wins. Which lists are evaluated follows from the
// pool alone, so they run together in waves of the pool's size; a wave starts only while one
// more full evaluation fits the polishing's share and the run is not cancelled, and a list
// left out keeps the candidate as it is.
EngineResult<SolverCandidate> polish(const Run& run, std::vector<SolverCandidate> pool,
                                     const std::vector<OptionList>& cascade_lists,
                                     const std::optional<OptionList>& base) {
    model::sort_by(pool, by_candidate_score{});
    const bool cancelled = is_cancelled(run.cancel);
    const std::size_t budget = cancelled ? kPolishBudgetCancelled : kPolishBudget;
    std::size_t evaluations = 0;
    std::vector<OptionList> seen;
    // Pool positions kept, in order, and whether each is evaluated again.
    std::vector<std::pair<std::size_t, bool>> kept_plan;
    for (std::size_t p = 0; p < pool.size(); ++p) {
        const SolverCandidate& c = pool[p];
        if (kept_plan.size() >= kPolishKept) break;
        const bool from_cascade = std::any_of(cascade_lists.begin(), cascade_lists.end(),
                                              [&](const OptionList& l) { return same_options(l, c.area_options); });
        const bool is_base = base.has_value() && same_options(*base, c.area_options);
        const bool was_seen = std::any_of(seen.begin(), seen.end(),
                                          [&](const OptionList& l) { return same_options(l, c.area_options); });
        if (!from_cascade && ((evaluations >= budget && !is_base) || was_seen)) continue;
        if (was_seen) {
            kept_plan.emplace_back(p, false);
            continue;
        }
        seen.push_back(c.area_options);
        if (!is_base) ++evaluations;
        kept_plan.emplace_back(p, !(cancelled && kept_plan.size() >= 2));
    }
    std::vector<std::size_t> to_evaluate;
    for (const auto& [p, again] : kept_plan) {
        if (again) to_evaluate.push_back(p);
    }
    std::vector<std::optional<EngineResult<SolverCandidate>>> evaluated(pool.size());
    const Clock::time_point by = run.by_share(kPolishShare);
    evaluate_in_waves(
        to_evaluate.size(), [&](std::size_t) { return run.full_fits(by); },
        [&](std::size_t i) {
            return run.evaluate(pool[to_evaluate[i]].area_options, Weights::Run, true);
        },
        [&](std::size_t i, EngineResult<SolverCandidate> c) {
            evaluated[to_evaluate[i]] = std::move(c);
        });
    std::vector<SolverCandidate> kept;
    for (const auto& [p, again] : kept_plan) {
        SolverCandidate& c = pool[p];
        auto& full = evaluated[p];
        if (full && *full && (*full)->score <= c.score) {
            kept.push_back(std::move(**full));
        } else {
            kept.push_back(std::move(c));
        }
    }
    if (kept.empty()) {
        return engine_failure(EngineError::no_feasible_packing(std::string(model::kReasonNoCandidates)));
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (model::compare_float_asc(kept[i].score, kept[best].score) < 0) best = i;
    }
    return std::move(kept[best]);
}

}  // namespace

void emit_optimization_progress(const ProgressSink& sink, OptimizationProgress p) {
    if (!sink) return;
    if (p.best_waste_percent.has_value() && !std::isfinite(*p.best_waste_percent)) {
        p.best_waste_percent.reset();
    }
    try {
        sink(p);
    } catch (...) {
        // A progress event that cannot be delivered never fails the run.
    }
}

std::uint32_t search_thread_count() {
    const auto arena = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t limit =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return static_cast<std::uint32_t>(std::max<std::size_t>(1, std::min(arena, limit)));
}

EngineResult<OptimizationResult> run_solver(const RunInput& input) {
    const OptimizationConfig& config = input.config;
    const StockSheet& main_sheet = input.sheet;
    const std::span<const TargetArea> areas = input.areas;
    const CancelFlag* cancel = input.cancel;
    const ProgressSink& progress = input.progress;
    const RunClock& clock = input.clock;
    const Clock::time_point start = clock.now();
    auto stock = prepare_stock(config, main_sheet);
    if (!stock) return engine_failure(std::move(stock.error()));

    const std::uint64_t budget = clamped_budget_ms(config.max_time_ms);
    Run run{.config = config,
            .cancel = cancel,
            .progress = progress,
            .clock = clock,
            .stock = std::move(*stock),
            .start = start,
            .budget_ms = budget};
    emit_optimization_progress(progress, payload(kPhasePanelizing, 0, kSetupUnits));

    const std::vector<TargetArea> request_areas(areas.begin(), areas.end());
    auto lengths = panelizer::run_candidate_lengths(run.stock.precheck, request_areas);
    if (!lengths) return engine_failure(std::move(lengths.error()));
    run.candidate_lengths = std::move(*lengths);

    for (const TargetArea& a : areas) {
        TargetArea copy = a;
        copy.min_piece_width =
            model::effective_min_piece_width(a, run.stock.active, run.stock.normalised_offcuts);
        run.areas.push_back(std::move(copy));
    }
    run.run_weights = scale_weights_by_quantity(config.weights, run.areas);
    run.waste_weights = ScoreWeights{
        .sheet_count = run.run_weights.sheet_count,
        .waste_ratio = kWasteSeedWasteRatio,
        .unique_panel_count = kWasteSeedUniquePanels,
        .unique_template_count = kWasteSeedUniqueTemplates,
        .usable_offcut_area = run.run_weights.usable_offcut_area,
        .cut_count = kWasteSeedCutCount,
        .uncut_sheet_bonus = kWasteSeedUncutSheetBonus,
    };
    if (auto ok = panelize_areas(run); !ok) return engine_failure(std::move(ok.error()));

    if (config.course_alignment == CourseAlignmentMode::NONE) {
        panelizer::couple_area_options(run.stock.precheck, run.areas, run.shortlists);
    }
    emit_optimization_progress(progress, payload(kPhaseCoupling, 1, kSetupUnits));
    auto current = couple_plan(run);
    if (!current) return engine_failure(std::move(current.error()));
    std::vector<SolverCandidate> seeds = build_seeds(run, *current);

    const std::uint64_t effective_seed = config.seed.value_or(kDefaultSeed);
    const std::uint64_t cap = search_iteration_cap(budget);
    const std::uint32_t k = parallel_search_count(config.max_time_ms, search_thread_count());
    const Count total = k + 3;

    const SolverCandidate& first = seeds.front();
    emit_optimization_progress(progress, run.noted(payload_with(kPhaseSearching, 1, total, first.plan)));
    SearchBestSummary summary(first);
    std::vector<SolverCandidate> searched = run_searches(run, seeds, k, effective_seed, cap, summary);

    std::optional<OptionList> base;
    if (config.cutting_mode == CuttingMode::FREE_CUT && config.course_alignment == CourseAlignmentMode::NONE) {
        for (const SolverCandidate& s : seeds) {
            if (!plan_has_cutouts(s.plan)) {
                base = s.area_options;
                break;
            }
        }
    }
    std::vector<SolverCandidate> pool = std::move(seeds);
    for (SolverCandidate& s : searched) pool.push_back(std::move(s));

    emit_optimization_progress(progress, summary.read(kPhaseCascading, k + 1, total));
    std::vector<SolverCandidate> cascaded = ga_cascade::run_ga_cascade(
        ga_cascade::CascadeInput{
            .stock_usage_order = config.stock_usage_order,
            .primary_sheet = run.stock.primary,
            .combined_stock = run.stock.combined,
            .active_sheets = run.stock.active,
            .normalised_offcuts = run.stock.normalised_offcuts,
            .areas = run.areas,
            .reference_area = run.stock.reference_area,
            .weights = run.run_weights,
        },
        run.candidate_lists,
        ga_cascade::CascadeLimits{.budget_ms = budget,
                                  .effective_seed = effective_seed,
                                  .cancel = cancel,
                                  .end = run.by_share(kCascadeShare),
                                  .clock = clock,
                                  .budget_end = run.by_share(1.0)});
    std::vector<OptionList> cascade_lists;
    for (SolverCandidate& c : cascaded) {
        cascade_lists.push_back(c.area_options);
        pool.push_back(std::move(c));
    }
    emit_optimization_progress(progress, summary.read(kPhasePolishing, k + 2, total));

    auto best = polish(run, std::move(pool), cascade_lists, base);
    if (!best) return engine_failure(std::move(best.error()));
    OptimizationResult result = std::move(best->plan);
    result.part_labels.clear();

    if (auto verified = verify::verify_solution(main_sheet, run.areas, config, result); !verified) {
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format(fmt::runtime(model::kReasonVerificationFailed), verified.error())));
    }
    result.budget_note = run.budget_note;
    emit_optimization_progress(progress, run.noted(payload_with(kPhaseCompleted, total, total, result)));
    return result;
}

}  // namespace korva::solver
