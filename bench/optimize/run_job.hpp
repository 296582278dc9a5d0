#pragma once

// One job run through the engine entry at one budget, timed from its progress events, and its
// plan re-checked apart from the engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "jobs.hpp"
#include "model/result.hpp"

namespace korva::bench {

struct JobOutcome {
    // The engine's error text; empty when it returned a plan.
    std::string engine_error;
    // The first failed re-check of the plan; empty when it passed or there is no plan.
    std::string recheck_error;
    // Fresh sheets and stock offcuts the plan cuts.
    std::uint64_t sheets = 0;
    std::uint64_t offcuts_used = 0;
    double waste_percent = 0.0;
    // The plan's note when its first plan came after the budget; empty otherwise.
    std::string budget_note;
    // Areas whose assembly map holds more than one panel.
    std::uint64_t split_areas = 0;
    // From the call to the "coupling" event (every area panelized), to the first progress event
    // that carries a plan's figures (the best seed, before the search), to the "completed"
    // event (sent once the verifier passed the plan), and to the return of the entry (part
    // labels included).
    std::optional<double> coupling_ms;
    std::optional<double> first_plan_ms;
    std::optional<double> completed_ms;
    double run_ms = 0.0;
    // The sheets of that first plan: the coupled areas packed once, before the search.
    std::optional<std::uint64_t> first_plan_sheets;
    // Processor time of the whole process during the run (every pool thread; one job runs at a
    // time), user and system.
    double cpu_ms = 0.0;

    bool has_plan() const { return engine_error.empty(); }
    bool rechecked_ok() const { return has_plan() && recheck_error.empty(); }
};

// Runs the job with `budget_ms` as its max_time_ms and re-checks the plan.
JobOutcome run_job(const Job& job, std::uint64_t budget_ms);

// Writes the job, with `budget_ms` as its max_time_ms, as `run_optimization` arguments (for
// `korva-probe optimize`) into `folder`, named after the job; false when it cannot be written.
bool write_request(const std::filesystem::path& folder, const Job& job, std::uint64_t budget_ms);

// The independent re-check: the plan verifier, every template's layout check (with the kerf
// of the sheet it is cut from), the demand check of the whole plan and, for a job whose areas
// must stay whole, one piece per area. Empty when all pass.
std::string recheck_plan(const Job& job, const OptimizationResult& result);

// The fewest fresh sheets any plan can use: the net area of every area copy (voids removed),
// less what the stock offcuts can hold, over the largest usable sheet area, rounded up.
std::uint64_t area_bound(const Job& job);

}  // namespace korva::bench
