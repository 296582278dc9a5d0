// The optimisation benchmark: generated wall and floor jobs and the 2BP instances run through
// the engine entry at several time budgets, one job at a time on the search pool; every plan
// re-checked apart from the engine; sheets, waste and times written per budget and summed per
// job family next to the area bound.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "busy_load.hpp"
#include "command_line.hpp"
#include "instances.hpp"
#include "jobs.hpp"
#include "run_job.hpp"
#include "solver/driver.hpp"
#include "solver/search_threads.hpp"

namespace fs = std::filesystem;
using namespace korva;
using namespace korva::bench;

namespace {

constexpr int kExitFailures = 1;
constexpr std::string_view kFamilyTwoBp = "2bp";
constexpr std::string_view kDriverVerifyFailure = "solution verification failed";
// A run counts as over its budget above this share of it.
constexpr double kOverBudget = 1.15;

struct Options {
    fs::path data;
    fs::path out = fs::path(KORVA_SOURCE_DIR) / "bench" / "results";
    std::vector<std::uint64_t> budgets_ms{1000, 3000, 10000};
    bool walls = true;
    bool floors = true;
    bool two_bp = true;
    std::vector<unsigned> classes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned generated = 12;
    std::optional<unsigned> limit;
    std::optional<unsigned> per_size;
    std::uint64_t seed = 1;
    std::optional<std::uint32_t> threads;
    CuttingMode two_bp_mode = CuttingMode::GUILLOTINE;
    std::optional<std::string> only_job;
    std::optional<fs::path> requests;
    unsigned busy = 0;
};

constexpr std::string_view kUsage =
    "usage: korva-bench-optimize [options]\n"
    "  --budgets LIST      time budgets in seconds, comma-separated (default: 1,3,10)\n"
    "  --families LIST     walls, floors, 2bp, comma-separated (default: all three)\n"
    "  --classes LIST      2BP classes 1 to 10, comma-separated (default: all)\n"
    "  --jobs N            generated jobs per family (default: 12)\n"
    "  --limit N           only the first N jobs of each family and of each 2BP class\n"
    "  --per-size N        only the first N 2BP instances of each item count in a class\n"
    "  --seed N            seed of the job generator (default: 1)\n"
    "  --threads N         search pool size (default: KORVA_SEARCH_THREADS, else one per core)\n"
    "  --2bp-mode MODE     GUILLOTINE or FREE_CUT for the 2BP jobs (default: GUILLOTINE)\n"
    "  --job NAME          only the job of this name (walls-03, Class_01.2bp#7)\n"
    "  --requests DIR      also write every job as run_optimization arguments (for\n"
    "                      korva-probe optimize), with the first budget as max_time_ms\n"
    "  --busy N            keep N threads busy beside the run; the load is printed before and after\n"
    "  --data DIR          2BP folder (default: KORVA_BENCH_DATA, else\n"
    "                      ../shared/bench-data/2bp beside the repository)\n"
    "  --out DIR           results folder (default: bench/results)\n";

std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

fs::path default_data_folder() {
    if (const char* env = std::getenv("KORVA_BENCH_DATA"); env && *env) return env;
    return fs::path(KORVA_SOURCE_DIR) / ".." / "shared" / "bench-data" / "2bp";
}

// Budgets in seconds, at least a millisecond each.
bool parse_budgets(std::string_view text, std::vector<std::uint64_t>& out) {
    out.clear();
    for (const std::string_view part : split_list(text)) {
        double seconds = 0.0;
        if (!parse_number(part, seconds) || !(seconds >= 0.001) || seconds > 1e6) return false;
        out.push_back(static_cast<std::uint64_t>(seconds * 1000.0 + 0.5));
    }
    return true;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    o.data = default_data_folder();
    auto fail = [](std::string_view what) -> std::optional<Options> {
        fmt::print(stderr, "{}\n{}", what, kUsage);
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            fmt::print("{}", kUsage);
            std::exit(0);
        }
        if (i + 1 >= argc) return fail(fmt::format("unknown or incomplete option {}", arg));
        const std::string_view value = argv[++i];
        if (arg == "--data") {
            o.data = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--budgets") {
            if (!parse_budgets(value, o.budgets_ms)) return fail("bad --budgets");
        } else if (arg == "--families") {
            o.walls = o.floors = o.two_bp = false;
            for (const std::string_view f : split_list(value)) {
                if (f == kFamilyWalls) {
                    o.walls = true;
                } else if (f == kFamilyFloors) {
                    o.floors = true;
                } else if (f == kFamilyTwoBp) {
                    o.two_bp = true;
                } else {
                    return fail(fmt::format("unknown family {}", f));
                }
            }
        } else if (arg == "--classes") {
            o.classes.clear();
            for (const std::string_view part : split_list(value)) {
                unsigned c = 0;
                if (!parse_number(part, c) || c < 1 || c > kClassCount) return fail("bad --classes");
                if (std::find(o.classes.begin(), o.classes.end(), c) == o.classes.end()) {
                    o.classes.push_back(c);
                }
            }
        } else if (arg == "--jobs") {
            if (!parse_number(value, o.generated)) return fail("bad --jobs");
        } else if (arg == "--limit") {
            unsigned n = 0;
            if (!parse_number(value, n) || n == 0) return fail("bad --limit");
            o.limit = n;
        } else if (arg == "--per-size") {
            unsigned n = 0;
            if (!parse_number(value, n) || n == 0) return fail("bad --per-size");
            o.per_size = n;
        } else if (arg == "--seed") {
            if (!parse_number(value, o.seed)) return fail("bad --seed");
        } else if (arg == "--threads") {
            o.threads = solver::parse_search_threads(value);
            if (!o.threads) return fail("bad --threads");
        } else if (arg == "--job") {
            o.only_job = std::string(value);
        } else if (arg == "--busy") {
            if (!parse_number(value, o.busy) || o.busy > 1024) return fail("bad --busy");
        } else if (arg == "--requests") {
            o.requests = value;
        } else if (arg == "--2bp-mode") {
            if (value == "GUILLOTINE") {
                o.two_bp_mode = CuttingMode::GUILLOTINE;
            } else if (value == "FREE_CUT") {
                o.two_bp_mode = CuttingMode::FREE_CUT;
            } else {
                return fail("bad --2bp-mode");
            }
        } else {
            return fail(fmt::format("unknown option {}", arg));
        }
    }
    return o;
}

// All jobs in report order: generated families first, then the 2BP classes.
std::optional<std::vector<Job>> collect_jobs(const Options& o) {
    std::vector<Job> jobs;
    const unsigned generated = o.limit ? std::min(*o.limit, o.generated) : o.generated;
    for (const auto& [wanted, family] : {std::pair{o.walls, kFamilyWalls}, {o.floors, kFamilyFloors}}) {
        if (!wanted) continue;
        for (Job& j : generate_jobs(family, o.seed, generated)) jobs.push_back(std::move(j));
    }
    for (const unsigned c : o.two_bp ? o.classes : std::vector<unsigned>{}) {
        auto read = read_class_file(o.data, c);
        if (!read) {
            fmt::print(stderr, "{}\n", read.error());
            return std::nullopt;
        }
        // Each class holds ten instances of each item count, smallest first.
        if (o.per_size) {
            std::map<std::size_t, unsigned> taken;
            std::erase_if(*read, [&](const Instance& inst) {
                return taken[inst.items.size()]++ >= *o.per_size;
            });
        }
        if (o.limit && read->size() > *o.limit) read->resize(*o.limit);
        for (const Instance& inst : *read) jobs.push_back(two_bp_job(inst, o.two_bp_mode));
    }
    if (o.only_job) {
        std::erase_if(jobs, [&](const Job& j) { return j.name != *o.only_job; });
    }
    return jobs;
}

bool write_requests(const fs::path& folder, const std::vector<Job>& jobs, std::uint64_t budget_ms) {
    return std::all_of(jobs.begin(), jobs.end(), [&](const Job& job) { return write_request(folder, job, budget_ms); });
}

struct Run {
    const Job* job;
    std::uint64_t budget_ms;
    std::uint64_t bound;
    JobOutcome outcome;

    bool driver_verify_failed() const {
        return outcome.engine_error.find(kDriverVerifyFailure) != std::string::npos;
    }
    bool verification_failed() const {
        return driver_verify_failed() || (outcome.has_plan() && !outcome.recheck_error.empty());
    }
};

std::string budget_label(std::uint64_t ms) {
    return ms % 1000 == 0 ? fmt::format("{}s", ms / 1000) : fmt::format("{}ms", ms);
}

// Error texts are the engine's own and may hold commas or quotes.
std::string csv_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out + "\"";
}

std::string optional_ms(const std::optional<double>& ms) {
    return ms ? fmt::format("{:.1f}", *ms) : std::string();
}

bool write_csv(const fs::path& path, const std::vector<Run>& runs) {
    std::ofstream csv(path, std::ios::binary | std::ios::trunc);
    if (!csv) return false;
    csv << "job,family,cutting_mode,areas,budget_ms,sheets,offcuts_used,area_bound,"
           "waste_percent,split_areas,coupling_ms,first_plan_ms,completed_ms,run_ms,run_over_budget,"
           "cpu_ms,recheck,error\n";
    for (const Run& r : runs) {
        const JobOutcome& o = r.outcome;
        const std::string_view verdict = !o.has_plan() ? "no_plan" : o.rechecked_ok() ? "ok" : "failed";
        const std::string& error = o.has_plan() ? o.recheck_error : o.engine_error;
        csv << fmt::format(
            "{},{},{},{},{},{},{},{},{:.3f},{},{},{},{},{:.1f},{:.3f},{:.1f},{},{}\n", r.job->name,
            r.job->family,
            r.job->config.cutting_mode == CuttingMode::GUILLOTINE ? "GUILLOTINE" : "FREE_CUT",
            r.job->areas.size(), r.budget_ms, o.sheets, o.offcuts_used, r.bound, o.waste_percent,
            o.split_areas, optional_ms(o.coupling_ms), optional_ms(o.first_plan_ms), optional_ms(o.completed_ms), o.run_ms,
            o.run_ms / static_cast<double>(r.budget_ms), o.cpu_ms, verdict, error.empty() ? "" : csv_text(error));
    }
    csv.flush();
    return static_cast<bool>(csv);
}

struct FamilySum {
    unsigned jobs = 0;
    unsigned plans = 0;
    unsigned rechecked_ok = 0;
    unsigned engine_errors = 0;
    unsigned verify_failures = 0;
    unsigned at_bound = 0;
    std::uint64_t sheets = 0;
    std::uint64_t bound = 0;
    std::uint64_t split_areas = 0;
    std::uint64_t areas = 0;
    double waste = 0.0;
    double first_plan_ms = 0.0;
    unsigned first_plan_count = 0;
    double run_ms = 0.0;
    double max_run_ms = 0.0;
    double cpu_ms = 0.0;
    unsigned over_budget = 0;

    void add(const Run& r) {
        const JobOutcome& o = r.outcome;
        ++jobs;
        run_ms += o.run_ms;
        cpu_ms += o.cpu_ms;
        over_budget += o.run_ms > kOverBudget * static_cast<double>(r.budget_ms);
        max_run_ms = std::max(max_run_ms, o.run_ms);
        if (o.first_plan_ms) {
            first_plan_ms += *o.first_plan_ms;
            ++first_plan_count;
        }
        verify_failures += r.verification_failed();
        if (!o.has_plan()) {
            ++engine_errors;
            return;
        }
        ++plans;
        rechecked_ok += o.rechecked_ok();
        sheets += o.sheets;
        bound += r.bound;
        at_bound += o.sheets <= r.bound;
        split_areas += o.split_areas;
        areas += r.job->areas.size();
        waste += o.waste_percent;
    }
};

void print_summary_header() {
    fmt::print("  {:<8} {:>4} {:>7} {:>7} {:>6} {:>8} {:>7} {:>9} {:>9} {:>9} {:>9} {:>9} {:>6} {:>5} {:>6} {:>6} {:>8}\n",
               "family", "jobs", "waste%", "sheets", "bound", "at_bound", "check%", "first_ms",
               "mean_run", "max_run", "mean/bud", "max/bud", ">1.15", "cpu%", "errors", "verif", "split");
}

void print_summary_row(std::string_view family, const FamilySum& s, std::uint64_t budget_ms,
                       bool show_split) {
    const double plans = s.plans == 0 ? 1.0 : s.plans;
    const double mean_run_ms = s.jobs == 0 ? 0.0 : s.run_ms / s.jobs;
    const auto budget = static_cast<double>(budget_ms);
    fmt::print("  {:<8} {:>4} {:>7.2f} {:>7} {:>6} {:>8} {:>7.1f} {:>9.1f} {:>8.3f}s {:>8.3f}s {:>9.2f} {:>9.2f} {:>6} {:>5.0f} {:>6} {:>6} {:>8}\n",
               family, s.jobs, s.waste / plans, s.sheets, s.bound,
               fmt::format("{}/{}", s.at_bound, s.plans),
               s.jobs == 0 ? 0.0 : 100.0 * s.rechecked_ok / s.jobs,
               s.first_plan_count == 0 ? 0.0 : s.first_plan_ms / s.first_plan_count,
               mean_run_ms / 1000.0, s.max_run_ms / 1000.0, mean_run_ms / budget,
               s.max_run_ms / budget, s.over_budget, s.run_ms == 0.0 ? 0.0 : 100.0 * s.cpu_ms / s.run_ms,
               s.engine_errors, s.verify_failures,
               show_split ? fmt::format("{}/{}", s.split_areas, s.areas) : std::string("-"));
}

void print_summary(std::uint64_t budget_ms, const std::vector<Run>& runs, const fs::path& csv) {
    std::map<std::string, FamilySum> families;
    FamilySum all;
    std::vector<std::string> order;
    for (const Run& r : runs) {
        if (!families.contains(r.job->family)) order.push_back(r.job->family);
        families[r.job->family].add(r);
        all.add(r);
    }
    fmt::print("\nbudget {}  -> {}\n", budget_label(budget_ms), csv.string());
    print_summary_header();
    for (const std::string& f : order) {
        print_summary_row(f, families[f], budget_ms, f.starts_with(kFamilyTwoBp));
    }
    print_summary_row("all", all, budget_ms, false);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse_options(argc, argv);
    if (!parsed) return kExitUsage;
    const Options& o = *parsed;

    std::error_code ec;
    if (o.two_bp && !fs::is_directory(o.data, ec)) {
        fmt::print(stderr, "no instance folder at {}\n", o.data.string());
        return kExitNoData;
    }
    const std::optional<std::vector<Job>> jobs = collect_jobs(o);
    if (!jobs) return kExitFailures;
    if (jobs->empty()) {
        fmt::print(stderr, "no jobs selected\n");
        return kExitUsage;
    }
    fs::create_directories(o.out, ec);
    if (ec) {
        fmt::print(stderr, "cannot create {}: {}\n", o.out.string(), ec.message());
        return kExitFailures;
    }
    if (o.requests && !write_requests(*o.requests, *jobs, o.budgets_ms.front())) return kExitFailures;

    const solver::SearchThreadLimit pool(solver::choose_search_threads(
        o.threads, std::getenv(std::string(solver::kSearchThreadsVariable).c_str())));
    fmt::print("{} jobs x {} budgets, search pool of {} threads\n", jobs->size(),
               o.budgets_ms.size(), solver::search_thread_count());

    fmt::print("before: {}\n", load_line(o.busy));
    std::optional<BusyLoad> busy;
    if (o.busy > 0) busy.emplace(o.busy);
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    unsigned failures = 0;
    std::vector<std::pair<std::uint64_t, std::vector<Run>>> per_budget;
    for (const std::uint64_t budget : o.budgets_ms) {
        std::vector<Run> runs;
        for (const Job& job : *jobs) {
            Run r{&job, budget, area_bound(job), run_job(job, budget)};
            if (!r.outcome.rechecked_ok()) {
                ++failures;
                fmt::print(stderr, "FAILED {} at {}: {}\n", job.name, budget_label(budget),
                           r.outcome.has_plan() ? r.outcome.recheck_error : r.outcome.engine_error);
            }
            runs.push_back(std::move(r));
        }
        const fs::path csv = o.out / fmt::format("optimize_{}.csv", budget_label(budget));
        if (!write_csv(csv, runs)) {
            fmt::print(stderr, "cannot write {}\n", csv.string());
            written = false;
        }
        fmt::print(stderr, "budget {} done\n", budget_label(budget));
        per_budget.emplace_back(budget, std::move(runs));
    }
    busy.reset();
    fmt::print("after: {}\n", load_line(o.busy));
    for (const auto& [budget, runs] : per_budget) {
        print_summary(budget, runs, o.out / fmt::format("optimize_{}.csv", budget_label(budget)));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("\n{} runs: {} without a re-checked plan, {:.1f} s wall time\n",
               jobs->size() * o.budgets_ms.size(), failures, wall);
    return failures > 0 || !written ? kExitFailures : 0;
}
