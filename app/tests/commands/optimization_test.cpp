#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "commands/cancel_flag.hpp"
#include "commands/optimization.hpp"
#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "solver/engine.hpp"
#include "support/calls.hpp"
#include "support/temp_folders.hpp"

namespace korva::commands {
namespace {

using test::args_of;
using test::invoke_text;

// A small request the engine can plan in well under a second.
constexpr std::string_view kSheet =
    R"({"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":0,"has_grain":false,"cost":40,"min_usable_offcut":15})";
constexpr std::string_view kAreas =
    R"([{"id":"A1","name":"Duvar","quantity":1,"width":3000,"height":2500,"min_piece_width":300,"allow_l_shapes":false}])";

std::string config_with(std::uint64_t max_time_ms) {
    return fmt::format(
        R"({{"cutting_mode":"GUILLOTINE","max_time_ms":{},"seed":7,"weights":{{"sheet_count":1000,"waste_ratio":100,"unique_panel_count":1,"unique_template_count":5,"usable_offcut_area":0.0001}}}})",
        max_time_ms);
}

// Two hundred areas: a search that goes on until its budget or its cancel.
std::string long_request() {
    std::string areas;
    for (int i = 0; i < 200; ++i) {
        areas += fmt::format(R"({}{{"id":"a{}","name":"Area {}","width":{},"height":{},"quantity":1,)"
                             R"("min_piece_width":50,"allow_l_shapes":false}})",
                             i == 0 ? "" : ",", i, i, 200 + 37 * i % 1000, 300 + 53 * i % 900);
    }
    return fmt::format(
        R"({{"sheet":{{"id":"MDF","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,)"
        R"("cost":0.0,"min_usable_offcut":100}},"areas":[{}],"config":{}}})",
        areas, config_with(120000));
}

std::string request_with(std::uint64_t max_time_ms) {
    return fmt::format(R"({{"sheet":{},"areas":{},"config":{}}})", kSheet, kAreas,
                       config_with(max_time_ms));
}

OptimizationRequest small_request() {
    const auto args = args_of(request_with(1000));
    return OptimizationRequest{
        .sheet = json::deserialize_value<StockSheet>("t", "sheet", args).value(),
        .areas = json::deserialize_value<std::vector<TargetArea>>("t", "areas", args).value(),
        .config = json::deserialize_value<OptimizationConfig>("t", "config", args).value(),
        .page = {},
        .cancel = nullptr,
    };
}

const main::AppHandle kApp{nullptr};

TEST(OptimizationLog, SuccessSummaryRoundsTheWaste) {
    OptimizationResult plan;
    plan.total_sheets = 3;
    plan.total_waste_percent = 12.3456;
    plan.total_cuts = 57;
    plan.uncut_full_sheets = 1;
    EXPECT_EQ(success_summary(plan), "Optimizasyon başarılı: 3 plaka, %12.35 fire, 57 kesim (1 tam plaka)");
}

TEST(OptimizationLog, OneEntryPerOutcome) {
    test::TempFolders temp;
    OptimizationResult plan;
    plan.total_sheets = 3;
    plan.total_waste_percent = 12.3456;
    plan.total_cuts = 57;
    plan.uncut_full_sheets = 1;
    struct Case {
        const char* name;
        EngineCall engine;
        std::string answer;  // "error: …" or the start of the JSON
        std::string level;
        std::string summary;
    };
    const Case cases[] = {
        {"plan", [&](const OptimizationRequest&, const main::AppHandle&) -> EngineResult<OptimizationResult> { return plan; },
         "{\"total_sheets\":3,\"total_waste_percent\":12.3456,", "INFO",
         "Optimizasyon başarılı: 3 plaka, %12.35 fire, 57 kesim (1 tam plaka)"},
        {"engine error",
         [](const OptimizationRequest&, const main::AppHandle&) -> EngineResult<OptimizationResult> {
             return std::unexpected(EngineError::no_feasible_packing("no stock"));
         },
         "error: " + solver::format_engine_error(EngineError::no_feasible_packing("no stock")), "ERROR",
         "Optimizasyon hatası: " + solver::format_engine_error(EngineError::no_feasible_packing("no stock"))},
        {"escaping failure",
         [](const OptimizationRequest&, const main::AppHandle&) -> EngineResult<OptimizationResult> {
             throw std::runtime_error("index out of bounds");
         },
         "error: beklenmeyen çözücü panik hatası: index out of bounds", "ERROR",
         "Çözücü panik hatası: index out of bounds"},
        {"failure without text",
         [](const OptimizationRequest&, const main::AppHandle&) -> EngineResult<OptimizationResult> { throw 42; },
         "error: beklenmeyen çözücü panik hatası: bilinmeyen panik", "ERROR",
         "Çözücü panik hatası: bilinmeyen panik"},
    };
    const auto request = small_request();
    const std::string description =
        solver::describe_run(request.sheet, request.areas, request.config);
    for (const auto& c : cases) {
        auto answer = run_optimization(kApp, request, c.engine);
        const std::string text = answer ? *answer : "error: " + answer.error();
        EXPECT_TRUE(text.starts_with(c.answer)) << c.name << ": " << text;
        const auto entry = diagnostics::recent_entries().front();
        EXPECT_EQ(entry.level, c.level) << c.name;
        EXPECT_EQ(entry.summary, c.summary) << c.name;
        EXPECT_EQ(entry.details, description) << c.name;
        EXPECT_TRUE(entry.duration_ms.has_value()) << c.name;
    }
}

TEST(OptimizationCommand, ArgumentErrorLogsNothing) {
    test::TempFolders temp;
    main::CommandBridge bridge;
    diagnostics::log_event(&kApp, diagnostics::LogLevel::INFO, "marker", "");
    const std::string args = fmt::format(R"({{"sheet":{},"areas":{}}})", kSheet, kAreas);
    EXPECT_EQ(invoke_text(bridge, "run_optimization", args),
              "error: invalid args `config` for command `run_optimization`: command "
              "run_optimization missing required key config");
    EXPECT_EQ(diagnostics::recent_entries().front().summary, "marker");
}

TEST(OptimizationCommand, CancelBeforeTheRunIsForgotten) {
    test::TempFolders temp;
    main::CommandBridge bridge;
    EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null");
    std::uint8_t seen = 1;
    auto answer = run_optimization(kApp, small_request(),
                                   [&](const OptimizationRequest&, const main::AppHandle&)
                                       -> EngineResult<OptimizationResult> {
                                       seen = OPTIMIZATION_CANCEL_FLAG.load();
                                       return OptimizationResult{};
                                   });
    ASSERT_TRUE(answer);
    EXPECT_EQ(seen, 0);
}

// The real engine through the bridge: progress events arrive while the run goes on, and a
// cancel from another thread ends a run whose budget would otherwise last a minute.
TEST(OptimizationCommand, ProgressEventsAndCancelFromAnotherThread) {
    test::TempFolders temp;
    main::CommandBridge bridge;
    std::mutex lock;
    std::condition_variable progressed;
    std::vector<main::Event> events;
    bridge.subscribe([&](const main::Event& event) {
        std::lock_guard guard(lock);
        events.push_back(event);
        progressed.notify_all();
    });
    std::promise<Result<std::string>> answered;
    bridge.deliver("run_optimization", args_of(request_with(60000)),
                   [&](Result<std::string> answer) { answered.set_value(std::move(answer)); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(progressed.wait_for(guard, std::chrono::seconds(120), [&] { return !events.empty(); }));
    }
    std::thread canceller([&] { EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null"); });
    canceller.join();
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto answer = future.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->starts_with("{\"total_sheets\":")) << *answer;
    std::lock_guard guard(lock);
    for (const auto& event : events) {
        EXPECT_EQ(event.event, "optimization-progress");
        EXPECT_TRUE(event.payload.starts_with("{\"phase\":")) << event.payload;
    }
    const auto entry = diagnostics::recent_entries().front();
    EXPECT_EQ(entry.level, "INFO");
    EXPECT_TRUE(entry.summary.starts_with("Optimizasyon başarılı: ")) << entry.summary;
}

// The area an attack sent through the page: the command refuses it by its memory as the engine
// does, without building the area's options for the log first, and logs that refusal.
TEST(OptimizationCommand, AHugeAreaIsRefusedBeforeAnyOptionIsBuilt) {
    test::TempFolders temp;
    main::CommandBridge bridge;
    const std::string request = fmt::format(
        R"({{"sheet":{},"areas":[{{"id":"A1","name":"Hall","quantity":1,"width":2440000,"height":1220000,)"
        R"("min_piece_width":300,"allow_l_shapes":false}}],"config":{}}})",
        kSheet, config_with(3000));
    std::promise<Result<std::string>> answered;
    bridge.deliver("run_optimization", args_of(request),
                   [&](Result<std::string> answer) { answered.set_value(std::move(answer)); });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto answer = future.get();
    const std::string refusal =
        "no feasible packing solution found: the request would take about 3937 MB of memory to plan, more than "
        "the limit of 1024 MB: the area 'Hall' (2440000 × 1220000 mm) alone needs at least 1000000 pieces; split it "
        "into smaller areas and plan them in separate runs of at most 254460 pieces each";
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), refusal);
    const auto entry = diagnostics::recent_entries().front();
    EXPECT_EQ(entry.summary, "Optimizasyon hatası: " + refusal);
    EXPECT_NE(entry.details.find("| HATA: " + refusal), std::string::npos) << entry.details;
}

// A run cancelled while the next one is sent at once still ends within its cancel promise, and
// the next run goes on until it is cancelled in its turn.
TEST(OptimizationCommand, ACancelledRunEndsWhileTheNextOneStarts) {
    test::TempFolders temp;
    main::CommandBridge bridge;
    std::mutex lock;
    std::condition_variable progressed;
    int progress_events = 0;
    bridge.subscribe([&](const main::Event&) {
        std::lock_guard guard(lock);
        ++progress_events;
        progressed.notify_all();
    });
    std::promise<Result<std::string>> first;
    std::promise<Result<std::string>> second;
    bridge.deliver("run_optimization", args_of(long_request()),
                   [&](Result<std::string> answer) { first.set_value(std::move(answer)); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(progressed.wait_for(guard, std::chrono::seconds(120), [&] { return progress_events > 0; }));
    }
    EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null");
    bridge.deliver("run_optimization", args_of(long_request()),
                   [&](Result<std::string> answer) { second.set_value(std::move(answer)); });
    auto ended = first.get_future();
    const bool first_ended = ended.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    auto next = second.get_future();
    const bool second_still_runs = next.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout;
    EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null");
    ASSERT_EQ(next.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_TRUE(first_ended) << "the cancelled run went on behind the next one";
    EXPECT_TRUE(second_still_runs);
    const auto answer = ended.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->starts_with("{\"total_sheets\":")) << *answer;
}

// A run ends with the page that asked for it; another page's run goes on.
TEST(OptimizationCommand, OnlyThePagesOwnRunsEndWithIt) {
    std::atomic<int> started{0};
    const EngineCall waits_for_cancel = [&](const OptimizationRequest& request,
                                            const main::AppHandle&) -> EngineResult<OptimizationResult> {
        ++started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (request.cancel->load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        OptimizationResult plan;
        plan.total_sheets = request.cancel->load() != 0 ? 1 : 0;
        return plan;
    };
    test::TempFolders temp;
    auto of_page = [&](std::string page) {
        OptimizationRequest request = small_request();
        request.page = std::move(page);
        return std::async(std::launch::async, [&, request = std::move(request)]() mutable {
            return run_optimization(kApp, std::move(request), waits_for_cancel);
        });
    };
    auto gone = of_page("page-1");
    auto stays = of_page("page-2");
    while (started < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cancel_runs_of_page(""), 0u);
    EXPECT_EQ(cancel_runs_of_page("page-1"), 1u);
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stays.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    cancel_runs();
    ASSERT_EQ(stays.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(gone.get()->find("\"total_sheets\":1,"), std::string::npos);
}

}  // namespace
}  // namespace korva::commands
