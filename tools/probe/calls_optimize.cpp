// Whole runs: `korva-probe optimize` runs the engine entry on a run_optimization arguments
// object, and `call describe_run` prints the run description of the diagnostic log.

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/command_args.hpp"
#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"
#include "registry.hpp"
#include "solver/engine.hpp"
#include "solver/search_threads.hpp"

using namespace korva;

namespace {

// Runs the engine on one JSON arguments object and prints either the result or the multi-line run
// description. The optimize verb settles its flags first, then the input, and then sets up the
// thread limit, event stream, clock and cancel timer, so a bad flag or input ends the call before
// a run starts. The event stream, cancel flag and clock are locals that the run uses by reference
// or pointer, so they have to stay alive until the engine returns.
constexpr std::string_view kCommand = "run_optimization";

struct Request {
    StockSheet sheet;
    std::vector<TargetArea> areas;
    OptimizationConfig config;
};

// Reads in a fixed order, sheet, areas, config, and stops at the first failure, so input with
// several faults reports only the earliest one. Each error is wrapped again because the inner
// results hold other value types than this one.
Result<Request> read_request(const std::string& input) {
    auto args = json::parse_command_arguments(input);
    if (!args) return json::failure(args.error());
    auto sheet = json::deserialize_value<StockSheet>(kCommand, "sheet", *args);
    if (!sheet) return json::failure(sheet.error());
    auto areas = json::deserialize_value<std::vector<TargetArea>>(kCommand, "areas", *args);
    if (!areas) return json::failure(areas.error());
    auto config = json::deserialize_value<OptimizationConfig>(kCommand, "config", *args);
    if (!config) return json::failure(config.error());
    return Request{std::move(*sheet), std::move(*areas), std::move(*config)};
}

Result<std::uint64_t> number_option(std::string_view name, std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: from_chars stops quietly at the first character it can't use, so
    // `250ms` would parse as 250 if the end pointer were not compared. Empty text, a sign or a
    // value beyond 64 bits sets the error code instead.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return json::failure(fmt::format("invalid {} value `{}`", name, text));
    }
    return value;
}

struct Options {
    std::optional<std::uint32_t> threads;
    std::optional<std::string> events_file;
    std::optional<std::uint64_t> cancel_after_ms;
    // A stepping run clock: microseconds per reading, 0 for a clock that never moves.
    std::optional<std::uint64_t> clock_step_us;
};

Result<Options> read_options(std::span<char* const> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view flag = args[i];
        // Runs before the flag is recognised, so an unknown flag in last place is reported as
        // lacking a value.
        if (i + 1 >= args.size()) return json::failure(fmt::format("{} needs a value", flag));
        // Steps onto the value, and the loop's own increment then moves to the next flag. For
        // `--threads 4 --events out`, i goes 0, 1, 2, 3. A repeated flag keeps its last value.
        const std::string_view value = args[++i];
        if (flag == "--threads") {
            o.threads = solver::parse_search_threads(value);
            if (!o.threads) return json::failure(fmt::format("invalid --threads value `{}`", value));
        } else if (flag == "--events") {
            o.events_file = std::string(value);
        } else if (flag == "--cancel-after-ms") {
            auto ms = number_option(flag, value);
            if (!ms) return json::failure(ms.error());
            o.cancel_after_ms = *ms;
        } else if (flag == "--clock-step-us") {
            auto us = number_option(flag, value);
            if (!us) return json::failure(us.error());
            // The limit is 60 seconds per reading, which also keeps the later cast to a signed
            // 64-bit count lossless.
            if (*us > 60'000'000) return json::failure(fmt::format("invalid {} value `{}`", flag, value));
            o.clock_step_us = *us;
        } else {
            return json::failure(fmt::format("unknown option `{}`", flag));
        }
    }
    return o;
}

// Sets the flag after the delay unless the run ended first.
class CancelTimer {
  public:
    // Without a delay no thread is started and the destructor has nothing to join. The thread
    // keeps a reference to the flag, so the flag must outlive the timer.
    CancelTimer(solver::CancelFlag& flag, std::optional<std::uint64_t> after_ms) {
        if (!after_ms) return;
        thread_ = std::thread([this, &flag, ms = *after_ms] {
            std::unique_lock lock(mutex_);
            // Returns the predicate's value, so false means the delay passed with the run still
            // going. The predicate also covers spurious wake-ups and a run that ended before this
            // thread began to wait.
            if (!done_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
                flag.store(1);
            }
        });
    }
    ~CancelTimer() {
        {
            // Setting the flag under the mutex keeps the waiter from missing it between its check
            // and its sleep. The inner block frees the mutex before the join, since the thread
            // must take it again to leave the wait.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

KORVA_PROBE_VERB(optimize, [](std::span<char* const> args, const std::string& input) -> Result<std::string> {
    auto options = read_options(args);
    if (!options) return json::failure(options.error());
    auto request = read_request(input);
    if (!request) return json::failure(request.error());

    // A named object, so that it lives until the verb returns and spans the whole run.
    const solver::SearchThreadLimit pool(solver::choose_search_threads(
        options->threads, std::getenv(std::string(solver::kSearchThreadsVariable).c_str())));

    std::ofstream events;
    if (options->events_file) {
        events.open(*options->events_file, std::ios::out | std::ios::trunc);
        if (!events) return json::failure(fmt::format("cannot write events file `{}`", *options->events_file));
    }
    std::mutex events_mutex;
    const solver::ProgressSink sink = [&](const OptimizationProgress& p) {
        if (!events.is_open()) return;
        // Keeps each line whole if progress arrives from more than one thread.
        std::lock_guard lock(events_mutex);
        events << probe::write(p) << '\n';
        events.flush();
    };

    std::optional<solver::RunClock> stepping;
    // Tests whether the option was given, not its value: `--clock-step-us 0` still selects the
    // stepping clock.
    if (options->clock_step_us) {
        stepping.emplace(std::chrono::microseconds(static_cast<std::int64_t>(*options->clock_step_us)));
    }
    const solver::RunClock& clock = stepping ? *stepping : solver::RunClock::steady();

    solver::CancelFlag cancel{0};
    std::optional<EngineResult<OptimizationResult>> result;
    {
        // The inner block ends the timer as soon as the engine returns: its destructor wakes and
        // joins the thread while the cancel flag still exists, and a fast run does not wait out
        // the delay.
        CancelTimer timer(cancel, options->cancel_after_ms);
        result = solver::optimize_with_progress({.sheet = request->sheet,
                                                 .areas = request->areas,
                                                 .config = request->config,
                                                 .cancel = &cancel,
                                                 .progress = sink,
                                                 .clock = clock});
    }
    if (!*result) return json::failure(result->error().message());
    return probe::write(**result);
});

KORVA_PROBE_CALL(describe_run, [](const json::Value& in) -> Result<std::string> {
    auto sheet = json::deserialize_value<StockSheet>(kCommand, "sheet", in);
    if (!sheet) return json::failure(sheet.error());
    auto areas = json::deserialize_value<std::vector<TargetArea>>(kCommand, "areas", in);
    if (!areas) return json::failure(areas.error());
    auto config = json::deserialize_value<OptimizationConfig>(kCommand, "config", in);
    if (!config) return json::failure(config.error());
    // The text itself, multi-line, as the log stores it.
    std::string text = solver::describe_run(*sheet, *areas, *config);
    // Drops a single trailing newline, so text ending in two keeps one. The empty check must come
    // first because back() needs a character.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
});
