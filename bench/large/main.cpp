// Large requests through the engine entry: many small areas, many tiny ones, one area the size
// of a field, a very long joist run and walls near the largest size a request can hold. Each
// job runs in a child process of its own, so its time, CPU and peak memory are its own; each
// must answer with a plan that passes the re-check or with a clear error.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "busy_load.hpp"
#include "command_line.hpp"
#include "jobs.hpp"
#include "run_job.hpp"
#include "solver/driver.hpp"
#include "solver/engine.hpp"
#include "solver/random.hpp"
#include "solver/search_threads.hpp"

using namespace korva;
using namespace korva::bench;

namespace {

constexpr int kExitFailures = 1;

struct LargeJob {
    Job job;
    std::uint64_t budget_ms = 1000;
};

struct Options {
    bool small = false;
    std::optional<std::uint32_t> threads;
    std::optional<std::string> only_job;
    std::optional<std::uint64_t> max_rss_mb;
    unsigned timeout_s = 120;
    unsigned busy = 0;
    std::optional<std::string> requests;
};

constexpr std::string_view kUsage =
    "usage: korva-bench-large [options]\n"
    "  --small             the reduced sizes the CI smoke run uses\n"
    "  --threads N         search pool size (default: KORVA_SEARCH_THREADS, else one per core)\n"
    "  --job NAME          only the job of this name\n"
    "  --max-rss-mb N      fail a job whose peak memory is above N MiB\n"
    "  --timeout S         stop and fail a job after S seconds (default: 120)\n"
    "  --requests DIR      also write every job as run_optimization arguments (for\n"
    "                      korva-probe optimize), each with its budget\n"
    "  --busy N            keep N threads busy beside the run; the load is printed before and after\n";

StockSheet plywood() {
    StockSheet s;
    s.id = "PLY18";
    s.width = 2440;
    s.height = 1220;
    s.kerf = 4;
    s.edge_trim = 10;
    s.cost = 1450;
    s.min_usable_offcut = 15;
    return s;
}

TargetArea area(std::string id, Mm width, Mm height) {
    TargetArea a;
    a.name = id;
    a.id = std::move(id);
    a.quantity = 1;
    a.width = width;
    a.height = height;
    a.min_piece_width = 1;
    return a;
}

Job job_of(std::string name, std::vector<TargetArea> areas) {
    Job j;
    j.name = std::move(name);
    j.family = "large";
    j.sheet = plywood();
    j.areas = std::move(areas);
    j.config.cutting_mode = CuttingMode::GUILLOTINE;
    j.config.seed = 7;
    j.config.weights = ScoreWeights{1000, 100, 1, 5, 0.0001, 0, 0};
    return j;
}

// `n` areas named `prefix`1, 2, … of seeded sizes: width `sizes[0]` + 0…`sizes[1]`, height
// `sizes[2]` + 0…`sizes[3]`; `shape` gives each its supports and voids.
template <class Shape>
std::vector<TargetArea> seeded_areas(std::uint64_t seed, unsigned n, std::string_view prefix, std::array<Mm, 4> sizes,
                                     Shape shape) {
    solver::Xoshiro256pp rng = solver::Xoshiro256pp::from_seed(seed);
    std::vector<TargetArea> areas;
    for (unsigned i = 0; i < n; ++i) {
        const Mm w = sizes[0] + static_cast<Mm>(*rng.index_below(sizes[1] + 1));
        const Mm h = sizes[2] + static_cast<Mm>(*rng.index_below(sizes[3] + 1));
        TargetArea a = area(fmt::format("{}{}", prefix, i + 1), w, h);
        shape(a, rng);
        areas.push_back(std::move(a));
    }
    return areas;
}

std::vector<LargeJob> large_jobs(bool small) {
    std::vector<LargeJob> jobs;
    const auto none = [](TargetArea&, solver::Xoshiro256pp&) {};
    {
        const unsigned n = small ? 40 : 200;
        jobs.push_back({job_of(fmt::format("many-{}", n), seeded_areas(1, n, "A", {200, 1000, 200, 1000}, none)), 1000});
    }
    {
        std::vector<TargetArea> areas;
        const unsigned n = small ? 200 : 1000;
        for (unsigned i = 0; i < n; ++i) areas.push_back(area(fmt::format("T{}", i + 1), 10, 10));
        jobs.push_back({job_of(fmt::format("tiny-{}", n), std::move(areas)), 100});
    }
    {
        // Small pieces of many sizes: one sheet holds hundreds of them, the cut tree hundreds of
        // waste leaves, and column generation prices hundreds of piece kinds.
        const unsigned n = small ? 200 : 1000;
        jobs.push_back({job_of(fmt::format("mixed-{}", n), seeded_areas(2, n, "M", {10, 70, 10, 70}, none)), 100});
    }
    jobs.push_back({job_of("field-2440000x1220000", {area("F", 2'440'000, 1'220'000)}), 1000});
    {
        const Mm length = small ? 2'000'000 : 20'000'000;
        TargetArea run = area("J", length, 2500);
        run.joist_spacing = 1;
        run.joist_axis = CutAxis::VERTICAL;
        jobs.push_back({job_of(fmt::format("joists-1mm-{}", length), {run}), 1000});
        // Four such runs in one request: each fits alone, and so do all four together.
        std::vector<TargetArea> runs;
        for (int copy = 1; copy <= 4; ++copy) {
            TargetArea c = run;
            c.id = c.name = fmt::format("J{}", copy);
            runs.push_back(std::move(c));
        }
        jobs.push_back({job_of(fmt::format("joists-1mm-{}-x4", length), std::move(runs)), 1000});
    }
    {
        // Walls of a whole housing block: studs at 600 mm, a window in each.
        const unsigned n = small ? 50 : 1000;
        auto wall = [](TargetArea& a, solver::Xoshiro256pp&) {
            a.joist_spacing = 600;
            a.joist_axis = CutAxis::VERTICAL;
            a.voids.push_back(VoidRect{"window", a.width / 3, 900, 900, 1000});
        };
        jobs.push_back({job_of(fmt::format("walls-{}", n), seeded_areas(3, n, "W", {1800, 4200, 2400, 600}, wall)), 1000});
    }
    {
        // Floors with joists along either axis and a duct.
        const unsigned n = small ? 50 : 1000;
        auto floor = [](TargetArea& a, solver::Xoshiro256pp& rng) {
            a.joist_spacing = *rng.index_below(2) == 0 ? 400 : 600;
            a.joist_axis = *rng.index_below(2) == 0 ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
            a.voids.push_back(VoidRect{"duct", 600, 600, 300, 300});
        };
        jobs.push_back(
            {job_of(fmt::format("floors-{}", n), seeded_areas(4, n, "F", {2500, 3500, 2500, 2500}, floor)), 1000});
    }
    {
        // Ten thousand small areas: the budget the size asks for, one millisecond an area.
        const unsigned n = small ? 500 : 10000;
        jobs.push_back({job_of(fmt::format("small-{}", n), seeded_areas(5, n, "S", {200, 1000, 200, 1000}, none)),
                        small ? 1000u : 10000u});
    }
    for (const Mm width : {Mm{2'147'483'647}, small ? Mm{3'600'000} : Mm{360'000'000}}) {
        TargetArea wall = area("W", width, 2500);
        wall.joist_spacing = 600;
        wall.joist_axis = CutAxis::VERTICAL;
        wall.voids.push_back(VoidRect{"window", 1200, 900, 1200, 1000});
        jobs.push_back({job_of(fmt::format("wall-{}", width), {wall}), 100});
    }
    return jobs;
}

// What the child reports: one line, "plan <sheets>", "error <text>" or "recheck <text>",
// then the milliseconds to every area panelized and to the first plan (0 without them) and to the
// run's end.
struct Report {
    std::string kind;
    std::string text;
    double coupling_ms = 0.0;
    double first_ms = 0.0;
    double run_ms = 0.0;
};

Report run_child(const LargeJob& lj, unsigned timeout_s, rusage& usage, bool& timed_out) {
    int fds[2];
    Report report{"crashed", "", 0.0};
    if (pipe(fds) != 0) return report;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const JobOutcome out = run_job(lj.job, lj.budget_ms);
        std::string line;
        if (!out.has_plan()) {
            line = fmt::format("error\t{}", out.engine_error);
        } else if (!out.recheck_error.empty()) {
            line = fmt::format("recheck\t{}", out.recheck_error);
        } else {
            line = fmt::format("plan\t{} sheets", out.sheets);
            // The note says how long the first plan took.
            if (!out.budget_note.empty()) line += fmt::format(" ({})", out.budget_note.substr(out.budget_note.find(": ") + 2));
        }
        line += fmt::format("\t{:.1f}\t{:.1f}\t{:.1f}\n", out.coupling_ms.value_or(0.0), out.first_plan_ms.value_or(0.0),
                            out.run_ms);
        const ssize_t ignored = write(fds[1], line.data(), line.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    timed_out = false;
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout_s)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            timed_out = true;
            break;
        }
        usleep(10'000);
    }
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (timed_out) return Report{"timeout", "", 0.0};
    // The kind, the text and three numbers, split at the last three tabs: the text may hold tabs.
    std::array<std::size_t, 4> tabs{};
    tabs[0] = text.find('\t');
    std::size_t at = text.size();
    for (std::size_t k = 3; k >= 1; --k) {
        at = at == 0 ? std::string::npos : text.rfind('\t', at - 1);
        if (at == std::string::npos || tabs[0] == std::string::npos || at <= tabs[0]) return report;
        tabs[k] = at;
    }
    report.kind = text.substr(0, tabs[0]);
    report.text = text.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1);
    const std::string_view rest(text);
    parse_number(rest.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1), report.coupling_ms);
    parse_number(rest.substr(tabs[2] + 1, tabs[3] - tabs[2] - 1), report.first_ms);
    parse_number(rest.substr(tabs[3] + 1, text.size() - tabs[3] - 2), report.run_ms);
    return report;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            fmt::print("{}", kUsage);
            std::exit(0);
        }
        if (arg == "--small") {
            o.small = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const std::string_view value = argv[++i];
        std::uint64_t number = 0;
        if (arg == "--job") {
            o.only_job = std::string(value);
        } else if (arg == "--requests") {
            o.requests = std::string(value);
        } else if (arg == "--threads" && parse_number(value, number) && number >= 1 && number <= 1024) {
            o.threads = static_cast<std::uint32_t>(number);
        } else if (arg == "--max-rss-mb" && parse_number(value, number)) {
            o.max_rss_mb = number;
        } else if (arg == "--timeout" && parse_number(value, number) && number >= 1) {
            o.timeout_s = static_cast<unsigned>(number);
        } else if (arg == "--busy" && parse_number(value, number) && number <= 1024) {
            o.busy = static_cast<unsigned>(number);
        } else {
            fmt::print(stderr, "unknown or bad option {}\n{}", arg, kUsage);
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> o = parse_options(argc, argv);
    if (!o) return kExitUsage;
    // The pool is sized before any child starts; the parent itself never plans.
    const solver::SearchThreadLimit pool(solver::choose_search_threads(
        o->threads, std::getenv(std::string(solver::kSearchThreadsVariable).c_str())));
    const std::uint32_t threads = solver::search_thread_count();
    fmt::print("before: {}\n", load_line(o->busy));
    std::optional<BusyLoad> busy;
    if (o->busy > 0) busy.emplace(o->busy);
    fmt::print("{:<24} {:>7} {:>9} {:>9} {:>9} {:>8} {:>9} {:>6} {:>8} {:>8}  {}\n", "job", "budget", "coupled",
               "first", "run", "run/bud", "cpu", "cpu%", "estimate", "peak", "answer");
    int exit_code = 0;
    for (const LargeJob& lj : large_jobs(o->small)) {
        if (o->only_job && *o->only_job != lj.job.name) continue;
        if (o->requests && !write_request(*o->requests, lj.job, lj.budget_ms)) return kExitFailures;
        rusage usage{};
        bool timed_out = false;
        const auto start = std::chrono::steady_clock::now();
        const Report r = run_child(lj, o->timeout_s, usage, timed_out);
        const double wall_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpu_ms = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
        const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
        const double estimate_mb =
            static_cast<double>(solver::run_memory_estimate(lj.job.sheet, lj.job.areas, lj.job.config)) /
            (1024.0 * 1024.0);
        const double run_ms = r.run_ms > 0.0 ? r.run_ms : wall_ms;
        const bool answered = r.kind == "plan" || r.kind == "error";
        const bool too_big = o->max_rss_mb && peak_mb > static_cast<double>(*o->max_rss_mb);
        if (!answered || too_big) exit_code = kExitFailures;
        std::string answer = r.kind + (r.text.empty() ? "" : ": " + r.text);
        if (answer.size() > 140) answer = answer.substr(0, 137) + "...";
        const auto ms = [](double v) { return v > 0.0 ? fmt::format("{:.0f}ms", v) : std::string("-"); };
        fmt::print("{:<24} {:>5}ms {:>9} {:>9} {:>7.0f}ms {:>8.2f} {:>7.0f}ms {:>5.0f}% {:>6.0f}MB {:>6.0f}MB  {}{}\n",
                   lj.job.name, lj.budget_ms, ms(r.coupling_ms), ms(r.first_ms), run_ms, run_ms / static_cast<double>(lj.budget_ms), cpu_ms,
                   100.0 * cpu_ms / std::max(wall_ms, 1.0), estimate_mb, peak_mb, answer,
                   too_big ? "  [memory]" : "");
        std::fflush(stdout);
    }
    fmt::print("search pool of {} threads\n", threads);
    busy.reset();
    fmt::print("after: {}\n", load_line(o->busy));
    return exit_code;
}
