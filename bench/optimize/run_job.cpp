/*
 * Runs one optimisation job through the solver, times it, and checks the resulting plan
 * independently of the solver's own success report. The job's configuration is copied and given
 * the caller's time budget, progress events fill in the milestones while the solver works, and a
 * successful result then goes through the recheck against the original job. A separate area
 * calculation gives a floor on the number of stock sheets, to set beside the count reached. The
 * same job and budget can also be written out as a JSON request, with no solver run needed.
 */
#include "run_job.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/result.hpp"
#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "packer/layout_check.hpp"
#include "solver/engine.hpp"
#include "verify/verifier.hpp"

namespace korva::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time for the whole process, all threads included, so a difference of two
// readings can exceed the wall time when the pool is busy. For example, 2 s and 500000 us give
// 2500 ms.
double cpu_ms_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The kerf the template was cut with, found as the verifier finds it: offcuts are cut on the
// main sheet's saw, stock sheets by their id (the main sheet when the id is unknown).
Mm template_kerf(const Job& job, const CuttingTemplate& t) {
    if (t.is_offcut || !t.source_sheet_id) return job.sheet.kerf;
    for (const StockSheet& s : job.config.extra_sheets) {
        // An extra sheet that shares the main sheet's id is passed over, so the main sheet's kerf
        // wins for that id.
        if (s.id == *t.source_sheet_id && s.id != job.sheet.id) return s.kerf;
    }
    return job.sheet.kerf;
}

}  // namespace

// Returns an empty string when every check passes, otherwise the text of the first failure; later
// checks are then not run.
std::string recheck_plan(const Job& job, const OptimizationResult& result) {
    if (const Result<void> v = verify::verify_solution(job.sheet, job.areas, job.config, result);
        !v) {
        return fmt::format("verifier: {}", v.error());
    }
    const bool guillotine = job.config.cutting_mode == CuttingMode::GUILLOTINE;
    for (const CuttingTemplate& t : result.templates) {
        const packer::LayoutRules rules{template_kerf(job, t), guillotine};
        if (const Result<void> c = packer::check_layout(t, rules); !c) {
            return fmt::format("layout of template '{}': {}", t.template_id, c.error());
        }
    }
    if (const Result<void> c = packer::check_plan_demand(result.templates, result.panels);
        !c) {
        return fmt::format("demand: {}", c.error());
    }
    if (job.areas_upright) {
        // The pieces laid on the sheets, as laid, against the areas as given: equal only when
        // no whole area was turned.
        std::multiset<std::pair<Mm, Mm>> laid;
        std::multiset<std::pair<Mm, Mm>> given;
        for (const CuttingTemplate& t : result.templates) {
            for (const PlacedPiece& p : t.placements) {
                // A repeat count below one still counts as one sheet. Width and height stay in
                // order, so a 600x400 area laid as 400x600 makes the multisets differ, while a
                // turned square goes unnoticed.
                for (Count r = 0; r < std::max<Count>(t.repeat_count, 1); ++r) laid.emplace(p.width, p.height);
            }
        }
        for (const TargetArea& a : job.areas) {
            for (Count q = 0; q < a.quantity; ++q) given.emplace(a.width, a.height);
        }
        if (laid != given) return "a piece is laid turned on its sheet";
    }
    if (job.areas_whole) {
        for (const AssemblyMap& map : result.assembly_maps) {
            if (map.placements.size() > 1) {
                return fmt::format("area '{}' cut into {} pieces", map.area_id, map.placements.size());
            }
        }
    }
    return {};
}

// Rounds the net area left after offcuts up to whole sheets of the largest usable area. With net
// 10000000, offcuts 1000000 and usable 4000000, 12999999 / 4000000 gives 3. Kerf and shape are
// ignored, so a real plan may need more.
std::uint64_t area_bound(const Job& job) {
    Mm2 net = 0;
    for (const TargetArea& a : job.areas) {
        net = sat_add64(net, sat_mul64(model::net_area(a.width, a.height, a.voids), a.quantity));
    }
    Mm2 offcuts = 0;
    for (const OffcutSheet& o : job.config.available_offcuts) {
        offcuts = sat_add64(offcuts, sat_mul64(area_of(o.width, o.height), o.quantity));
    }
    Mm2 usable = 0;
    auto consider = [&](const StockSheet& s) {
        if (!model::is_active_sheet(s)) return;
        const auto r = model::usable_rect(model::effective_stock_sheet(s, job.config.apply_edge_trim));
        if (r) usable = std::max(usable, r->area());
    };
    consider(job.sheet);
    for (const StockSheet& s : job.config.extra_sheets) consider(s);
    // Guards the division by zero and keeps the subtraction from going below zero.
    if (usable == 0 || net <= offcuts) return 0;
    return (net - offcuts + usable - 1) / usable;
}

JobOutcome run_job(const Job& job, std::uint64_t budget_ms) {
    OptimizationConfig config = job.config;
    config.max_time_ms = budget_ms;

    JobOutcome out;
    std::mutex events_mutex;
    const Clock::time_point start = Clock::now();
    const double cpu_start = cpu_ms_now();
    // Search tasks send their events from the pool's threads.
    const solver::ProgressSink sink = [&](const OptimizationProgress& p) {
        // The time is read before taking the lock, so waiting for another thread's event does not
        // inflate it.
        const double at = ms_since(start);
        std::lock_guard lock(events_mutex);
        // The coupling and first-plan marks keep the first event recorded, whereas completion is
        // overwritten by each later one.
        if (p.phase == solver::kPhaseCoupling && !out.coupling_ms) out.coupling_ms = at;
        if (p.best_sheets && !out.first_plan_ms) {
            out.first_plan_ms = at;
            out.first_plan_sheets = *p.best_sheets;
        }
        if (p.phase == solver::kPhaseCompleted) out.completed_ms = at;
    };
    solver::CancelFlag cancel{0};
    const EngineResult<OptimizationResult> result =
        solver::optimize_with_progress({.sheet = job.sheet,
                                        .areas = job.areas,
                                        .config = config,
                                        .cancel = &cancel,
                                        .progress = sink});
    // Both clocks are read before the error test and the recheck, so failed runs are timed too and
    // checking costs nothing in the figures.
    out.run_ms = ms_since(start);
    out.cpu_ms = cpu_ms_now() - cpu_start;

    if (!result) {
        out.engine_error = result.error().message();
        return out;
    }
    out.sheets = result->total_sheets;
    out.offcuts_used = result->used_offcuts_count;
    out.waste_percent = result->total_waste_percent;
    out.budget_note = result->budget_note.value_or("");
    for (const AssemblyMap& map : result->assembly_maps) out.split_areas += map.placements.size() > 1;
    out.recheck_error = recheck_plan(job, *result);
    return out;
}

namespace {

// A file name from a job name: letters, digits, '.', '-' and '_' kept, the rest '_'.
std::string request_file_name(std::string_view job_name) {
    std::string out;
    // Separators become '_' too, so "a b/c" gives "a_b_c.json" directly in the folder. Names
    // differing only in replaced characters share one file.
    for (const char c : job_name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out + ".json";
}

}  // namespace

bool write_request(const std::filesystem::path& folder, const Job& job, std::uint64_t budget_ms) {
    std::error_code ec;
    // The error code is not examined here: if the folder could not be made, opening the file fails
    // and the stream test below reports it.
    std::filesystem::create_directories(folder, ec);
    OptimizationConfig config = job.config;
    config.max_time_ms = budget_ms;
    const std::filesystem::path path = folder / request_file_name(job.name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << fmt::format("{{\"sheet\":{},\"areas\":{},\"config\":{}}}\n", json::to_json_text(job.sheet),
                       json::to_json_text(job.areas), json::to_json_text(config));
    // Flushing first pushes buffered bytes out, so a failed write shows in the stream state before
    // it is tested.
    out.flush();
    if (!out) {
        fmt::print(stderr, "cannot write {}\n", path.string());
        return false;
    }
    return true;
}

}  // namespace korva::bench
