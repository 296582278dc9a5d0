/*
 * Runs the engine for one request and turns its result, its error or an exception into an answer
 * and one log entry. Each run puts a cancel flag of its own in a shared list for as long as it
 * lasts, and the cancel functions reach runs through that list from other threads. They only set
 * flags; stopping is left to the engine, which is handed the flag's address.
 */
#include "commands/optimization.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "base/log.hpp"
#include "commands/cancel_flag.hpp"
#include "json/result.hpp"
#include "solver/engine.hpp"

namespace korva::commands {
namespace {

struct LiveRun {
    std::atomic<std::uint8_t> cancel{0};
    std::string page;
};

// Guards the list and also the lifetime of what it points to: a run must take this lock to leave,
// so no LiveRun disappears while a cancel function is walking the list.
std::mutex live_lock;
std::vector<LiveRun*> live_runs;

// Registered for as long as the run goes on.
class LiveRunScope {
public:
    explicit LiveRunScope(std::string page) {
        // The page is filled in before the run is published, since other threads may read it as
        // soon as it is listed.
        run_.page = std::move(page);
        std::lock_guard guard(live_lock);
        live_runs.push_back(&run_);
    }
    ~LiveRunScope() {
        std::lock_guard guard(live_lock);
        std::erase(live_runs, &run_);
    }
    // The list holds the address of run_, so the scope must stay where it was built.
    LiveRunScope(const LiveRunScope&) = delete;
    LiveRunScope& operator=(const LiveRunScope&) = delete;
    std::atomic<std::uint8_t>& cancel() { return run_.cancel; }

private:
    LiveRun run_;
};

}  // namespace

void cancel_runs() {
    OPTIMIZATION_CANCEL_FLAG.store(1, std::memory_order_seq_cst);
    std::lock_guard guard(live_lock);
    for (LiveRun* run : live_runs) run->cancel.store(1, std::memory_order_seq_cst);
}

std::size_t cancel_runs_of_page(std::string_view page) {
    // Runs whose page is unknown also carry an empty text; without this test an empty argument
    // would cancel all of those.
    if (page.empty()) return 0;
    std::size_t cancelled = 0;
    std::lock_guard guard(live_lock);
    for (LiveRun* run : live_runs) {
        if (run->page != page) continue;
        run->cancel.store(1, std::memory_order_seq_cst);
        ++cancelled;
    }
    return cancelled;
}

EngineResult<OptimizationResult> solver_task(const OptimizationRequest& request,
                                             const main::AppHandle& app) {
    const solver::ProgressSink progress = [&app](const OptimizationProgress& payload) {
        app.emit(kProgressEvent, json::to_json_text(payload));
    };
    return solver::optimize_with_progress(
        {.sheet = request.sheet,
         .areas = request.areas,
         .config = request.config,
         .cancel = request.cancel != nullptr ? request.cancel : &OPTIMIZATION_CANCEL_FLAG,
         .progress = progress});
}

std::string success_summary(const OptimizationResult& result) {
    return fmt::format("Optimizasyon başarılı: {} plaka, %{:.2f} fire, {} kesim ({} tam plaka)",
                       result.total_sheets, result.total_waste_percent, result.total_cuts,
                       result.uncut_full_sheets);
}

Result<std::string> run_optimization(const main::AppHandle& app, OptimizationRequest request,
                        const EngineCall& engine) {
    std::string description = solver::describe_run(request.sheet, request.areas, request.config);
    const auto started = std::chrono::steady_clock::now();
    OPTIMIZATION_CANCEL_FLAG.store(0, std::memory_order_seq_cst);
    LiveRunScope live(request.page);
    // Replaces any flag the caller had set. The pointer is good until `live` is destroyed on
    // return, so the engine must not keep it longer.
    request.cancel = &live.cancel();

    // Stays empty only when the engine threw; an error the engine returned is held inside it and
    // handled separately below.
    std::optional<EngineResult<OptimizationResult>> outcome;
    std::string panic;
    try {
        outcome.emplace(engine(request, app));
    } catch (const std::exception& e) {
        panic = e.what();
    } catch (...) {
        panic = "bilinmeyen panik";
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    const auto duration_ms = static_cast<std::uint64_t>(elapsed.count());

    if (!outcome) {
        // An exception may carry an empty what(), which would leave the message without a cause.
        if (panic.empty()) panic = "bilinmeyen panik";
        diagnostics::log_event(&app, diagnostics::LogLevel::ERROR, fmt::format("Çözücü panik hatası: {}", panic),
                               std::move(description), duration_ms);
        return std::unexpected(fmt::format("beklenmeyen çözücü panik hatası: {}", panic));
    }
    if (!*outcome) {
        std::string message = solver::format_engine_error(outcome->error());
        diagnostics::log_event(&app, diagnostics::LogLevel::ERROR, fmt::format("Optimizasyon hatası: {}", message),
                               std::move(description), duration_ms);
        return std::unexpected(std::move(message));
    }
    diagnostics::log_event(&app, diagnostics::LogLevel::INFO, success_summary(**outcome), std::move(description),
                           duration_ms);
    return (*outcome)->to_json();
}

}  // namespace korva::commands
