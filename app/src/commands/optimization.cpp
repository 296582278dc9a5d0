#include "commands/optimization.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "commands/cancel_flag.hpp"
#include "diagnostics/log.hpp"
#include "solver/engine.hpp"

namespace korva::commands {

EngineResult<OptimizationResult> solver_task(const OptimizationRequest& request,
                                             const main::AppHandle& app) {
    const solver::ProgressSink progress = [&app](const OptimizationProgress& payload) {
        app.emit(kProgressEvent, json::to_json_text(payload));
    };
    return solver::optimize_with_progress(request.sheet, request.areas, request.config,
                                          &OPTIMIZATION_CANCEL_FLAG, progress);
}

std::string success_summary(const OptimizationResult& result) {
    return fmt::format("Optimizasyon başarılı: {} plaka, %{:.2f} fire, {} kesim ({} tam plaka)",
                       result.total_sheets, result.total_waste_percent, result.total_cuts,
                       result.uncut_full_sheets);
}

Answer run_optimization(const main::AppHandle& app, OptimizationRequest request,
                        const EngineCall& engine) {
    std::string description = solver::describe_run(request.sheet, request.areas, request.config);
    const auto started = std::chrono::steady_clock::now();
    OPTIMIZATION_CANCEL_FLAG.store(0, std::memory_order_seq_cst);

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
        if (panic.empty()) panic = "bilinmeyen panik";
        diagnostics::log_event(&app, "ERROR", fmt::format("Çözücü panik hatası: {}", panic),
                               std::move(description), duration_ms);
        return std::unexpected(fmt::format("beklenmeyen çözücü panik hatası: {}", panic));
    }
    if (!*outcome) {
        std::string message = solver::format_engine_error(outcome->error());
        diagnostics::log_event(&app, "ERROR", fmt::format("Optimizasyon hatası: {}", message),
                               std::move(description), duration_ms);
        return std::unexpected(std::move(message));
    }
    diagnostics::log_event(&app, "INFO", success_summary(**outcome), std::move(description),
                           duration_ms);
    return (*outcome)->to_json();
}

}  // namespace korva::commands
