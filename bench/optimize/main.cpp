// The optimisation benchmark: generated wall and floor jobs and the 2BP instances run through
// the engine entry at several time budgets, one job at a time on the search pool; every plan
// re-checked apart from the engine; sheets, waste and times written per budget and summed per
// job family next to the area bound.

#include <algorithm>
#include <array>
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
#include "run_instance.hpp"
#include "run_job.hpp"
#include "solver/driver.hpp"
#include "solver/search_threads.hpp"

namespace fs = std::filesystem;
using namespace korva;
using namespace korva::bench;

namespace {

// Returned when a run or packer call failed, a class file could not be read, or the results or
// requests could not be written. Wrong options and a missing instance folder have exit codes of
// their own.
constexpr int kExitFailures = 1;
// Serves both as the value accepted by --families and as the prefix by which print_summary
// recognises 2BP rows, so it has to stay the start of what two_bp_family returns.
constexpr std::string_view kFamilyTwoBp = "2bp";
// Searched for inside the engine's error text. If the engine's wording changes without this one,
// such runs still count as engine errors but drop out of the "verif" column.
constexpr std::string_view kDriverVerifyFailure = "solution verification failed";
// A run counts as over its budget above this share of it.
constexpr double kOverBudget = 1.15;

// Filled with defaults here and overwritten by parse_options; main reads it as const from then on.
struct Options {
    fs::path data;
    fs::path out = fs::path(KORVA_SOURCE_DIR) / "bench" / "results";
    std::vector<std::uint64_t> budgets_ms{1000, 3000, 10000};
    bool walls = true;
    bool floors = true;
    bool two_bp = true;
    // The order given on the command line is kept, so it is also the order in which the classes
    // are run and listed in the summary.
    std::vector<unsigned> classes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned generated = 12;
    // Caps the generated jobs of a family and, after per_size has thinned it, the instances of a
    // class.
    std::optional<unsigned> limit;
    std::optional<unsigned> per_size;
    std::uint64_t seed = 1;
    // Empty unless --threads was given; choose_search_threads then decides from the environment
    // variable handed to it.
    std::optional<std::uint32_t> threads;
    CuttingMode two_bp_mode = CuttingMode::GUILLOTINE;
    bool two_bp_whole = false;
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
    "  --2bp-items HOW     areas: each 2BP item an area the panelizer may cut (default);\n"
    "                      whole: each item packed whole, turning allowed and locked, beside\n"
    "                      one packer call and the field's best results\n"
    "  --job NAME          only the job of this name (walls-03, Class_01.2bp#7)\n"
    "  --requests DIR      also write every job as run_optimization arguments (for\n"
    "                      korva-probe optimize), with the first budget as max_time_ms\n"
    "  --busy N            keep N threads busy beside the run; the load is printed before and after\n"
    "  --data DIR          2BP folder (default: KORVA_BENCH_DATA, else\n"
    "                      ../shared/bench-data/2bp beside the repository)\n"
    "  --out DIR           results folder (default: bench/results)\n";

// Empty parts are kept: "1,,3" gives "1", "" and "3", and an empty text gives one empty part, so
// the result has at least one element and a stray comma reaches the caller's own check. The parts
// are views into `text`, which must outlive them.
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
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("KORVA_BENCH_DATA"); env && *env) return env;
    return fs::path(KORVA_SOURCE_DIR) / ".." / "shared" / "bench-data" / "2bp";
}

// Budgets in seconds, at least a millisecond each.
bool parse_budgets(std::string_view text, std::vector<std::uint64_t>& out) {
    // Drops the defaults, so the list replaces them rather than adding to them. As split_list
    // returns at least one part, success leaves at least one budget, which main relies on when it
    // takes budgets_ms.front().
    out.clear();
    for (const std::string_view part : split_list(text)) {
        double seconds = 0.0;
        // Written as !(seconds >= 0.001) so that a NaN, for which every comparison is false, is
        // refused too. The upper limit of 1e6 seconds keeps the conversion to whole milliseconds
        // well within range.
        if (!parse_number(part, seconds) || !(seconds >= 0.001) || seconds > 1e6) return false;
        // Adding 0.5 rounds to the nearest millisecond instead of cutting off: 0.25 gives 250.5
        // and so 250, and a product that lands just under a whole number is not lost to the one
        // below.
        out.push_back(static_cast<std::uint64_t>(seconds * 1000.0 + 0.5));
    }
    return true;
}

// Walks the arguments as pairs of option and value. A repeated option overrides its earlier value.
// Any error prints the reason with the usage text and returns nullopt, which main turns into the
// usage exit code; --help ends the process from here.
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
        // Each option except --help needs a value, so a last argument without one is refused here
        // before its name is looked at; the message therefore covers both cases.
        if (i + 1 >= argc) return fail(fmt::format("unknown or incomplete option {}", arg));
        const std::string_view value = argv[++i];
        if (arg == "--data") {
            o.data = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--budgets") {
            if (!parse_budgets(value, o.budgets_ms)) return fail("bad --budgets");
        } else if (arg == "--families") {
            // Cleared first so that the list names exactly what runs: "2bp" alone switches walls
            // and floors off.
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
                // A class named twice is taken once, keeping its first place: "3,1,3" becomes 3,
                // 1. Otherwise its jobs would run twice and count double in the sums.
                if (std::find(o.classes.begin(), o.classes.end(), c) == o.classes.end()) {
                    o.classes.push_back(c);
                }
            }
        } else if (arg == "--jobs") {
            // Zero is not refused here, unlike for --limit and --per-size; it yields no generated
            // jobs, and main stops if nothing else was selected.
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
            // The same optional carries both meanings: empty after parsing is an error here, while
            // empty because the option was absent means no explicit choice.
            o.threads = solver::parse_search_threads(value);
            if (!o.threads) return fail("bad --threads");
        } else if (arg == "--job") {
            o.only_job = std::string(value);
        } else if (arg == "--busy") {
            if (!parse_number(value, o.busy) || o.busy > 1024) return fail("bad --busy");
        } else if (arg == "--requests") {
            o.requests = value;
        } else if (arg == "--2bp-items") {
            if (value != "areas" && value != "whole") return fail("bad --2bp-items");
            // Whole items double the 2BP job list, one job with turning allowed and one with it
            // locked, and switch on the packer calls and the field comparison.
            o.two_bp_whole = value == "whole";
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

// Must stay alive and unchanged once runs start: each Run keeps a pointer into `jobs`, and the
// comparison looks instances up by job name.
struct Selection {
    std::vector<Job> jobs;
    // The instance of each whole-item 2BP job, by job name.
    std::map<std::string, Instance> instance_of;
};

// All jobs in report order: generated families first, then the 2BP classes (with whole items,
// each instance turning allowed and then locked).
std::optional<Selection> collect_jobs(const Options& o) {
    // The smaller of the two counts wins: the default 12 with --limit 5 gives 5 jobs per family.
    // Since each job has its own seed, these are the first 5 of the 12.
    Selection selection;
    std::vector<Job>& jobs = selection.jobs;
    const unsigned generated = o.limit ? std::min(*o.limit, o.generated) : o.generated;
    for (const auto& [wanted, family] : {std::pair{o.walls, kFamilyWalls}, {o.floors, kFamilyFloors}}) {
        if (!wanted) continue;
        for (Job& j : generate_jobs(family, o.seed, generated)) jobs.push_back(std::move(j));
    }
    // With 2BP switched off the loop runs over an empty list, so no class file is opened and the
    // data folder need not exist.
    for (const unsigned c : o.two_bp ? o.classes : std::vector<unsigned>{}) {
        auto read = read_class_file(o.data, c);
        // One unreadable class ends the whole selection, so a benchmark is not run on part of the
        // classes asked for.
        if (!read) {
            fmt::print(stderr, "{}\n", read.error());
            return std::nullopt;
        }
        // Each class holds ten instances of each item count, smallest first.
        if (o.per_size) {
            // Counts the instances seen so far per item count. The lambda holds the map by
            // reference, so copies of the predicate made inside the algorithm share one count.
            std::map<std::size_t, unsigned> taken;
            std::erase_if(*read, [&](const Instance& inst) {
                // The old count is compared, then raised. With --per-size 2 the first two
                // instances of a size see 0 and 1 and stay; the third sees 2 and is erased.
                return taken[inst.items.size()]++ >= *o.per_size;
            });
        }
        // Applied after the thinning by size, so the two options combine: --per-size 2 leaves ten
        // instances of five sizes, and --limit 5 then keeps the first five of those.
        if (o.limit && read->size() > *o.limit) read->resize(*o.limit);
        for (const Instance& inst : *read) {
            if (!o.two_bp_whole) {
                jobs.push_back(two_bp_job(inst, o.two_bp_mode));
                continue;
            }
            for (const TwoBpItems items : {TwoBpItems::Whole, TwoBpItems::WholeLocked}) {
                jobs.push_back(two_bp_job(inst, o.two_bp_mode, items));
                // The name is read back from the list because the job has been moved into it. The
                // "-locked" suffix gives the two jobs of an instance separate keys. The instance
                // is copied, since the class's list goes away at the end of this round.
                selection.instance_of.emplace(jobs.back().name, inst);
            }
        }
    }
    // Done last, on the finished list, so the job keeps the number and seed it has in a full run.
    // The other filters have already applied: walls-03 is not found with --limit 2. Entries of
    // instance_of are left in place, so that map may name jobs no longer in the list.
    if (o.only_job) {
        std::erase_if(jobs, [&](const Job& j) { return j.name != *o.only_job; });
    }
    return selection;
}

// Stops at the first request that cannot be written; the requests before it stay on disk.
bool write_requests(const fs::path& folder, const std::vector<Job>& jobs, std::uint64_t budget_ms) {
    return std::all_of(jobs.begin(), jobs.end(), [&](const Job& job) { return write_request(folder, job, budget_ms); });
}

// One job at one budget. The job is not owned: the pointer leads into the Selection held by main,
// which outlives the runs.
struct Run {
    const Job* job;
    std::uint64_t budget_ms;
    std::uint64_t bound;
    JobOutcome outcome;

    // The engine reports its own refusal of a solution as an error text, so it can only be told
    // from other errors by the wording.
    bool driver_verify_failed() const {
        return outcome.engine_error.find(kDriverVerifyFailure) != std::string::npos;
    }
    // True when either check refused the solution: the engine's own, or the separate re-check of a
    // plan that was returned. A run that ended without a plan for another reason is not counted.
    bool verification_failed() const {
        return driver_verify_failed() || (outcome.has_plan() && !outcome.recheck_error.empty());
    }
};

// Whole seconds give "3s" for 3000, anything else milliseconds, "1500ms" for 1500. The label is
// part of the CSV's file name, so different budgets must get different labels.
std::string budget_label(std::uint64_t ms) {
    return ms % 1000 == 0 ? fmt::format("{}s", ms / 1000) : fmt::format("{}ms", ms);
}

// Error texts are the engine's own and may hold commas or quotes.
std::string csv_text(std::string_view text) {
    // The field is quoted and inner quotes are doubled, so commas are harmless: say "no" becomes
    // "say ""no""" with its outer quotes. Line breaks turn into spaces to keep each run on one
    // line of the file.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out + "\"";
}

// A time that was not measured becomes an empty cell, which a reader of the CSV can tell from a
// measured 0.0.
std::string optional_ms(const std::optional<double>& ms) {
    return ms ? fmt::format("{:.1f}", *ms) : std::string();
}

// Replaces a file of the same name. Binary mode keeps the line ends as plain "\n" on every
// platform.
bool write_csv(const fs::path& path, const std::vector<Run>& runs) {
    std::ofstream csv(path, std::ios::binary | std::ios::trunc);
    if (!csv) return false;
    // The 18 column names must stay in step with the 18 placeholders of the row format below;
    // nothing checks that they agree.
    csv << "job,family,cutting_mode,areas,budget_ms,sheets,offcuts_used,area_bound,"
           "waste_percent,split_areas,coupling_ms,first_plan_ms,completed_ms,run_ms,run_over_budget,"
           "cpu_ms,recheck,error\n";
    for (const Run& r : runs) {
        const JobOutcome& o = r.outcome;
        const std::string_view verdict = !o.has_plan() ? "no_plan" : o.rechecked_ok() ? "ok" : "failed";
        // Which text is reported depends on the plan: with one, what the re-check found; without
        // one, why the engine gave none.
        const std::string& error = o.has_plan() ? o.recheck_error : o.engine_error;
        // The run_over_budget column is a ratio, not a flag: a run of 1200 ms on a budget of 1000
        // ms is written as 1.200.
        csv << fmt::format(
            "{},{},{},{},{},{},{},{},{:.3f},{},{},{},{},{:.1f},{:.3f},{:.1f},{},{}\n", r.job->name,
            r.job->family,
            r.job->config.cutting_mode == CuttingMode::GUILLOTINE ? "GUILLOTINE" : "FREE_CUT",
            r.job->areas.size(), r.budget_ms, o.sheets, o.offcuts_used, r.bound, o.waste_percent,
            o.split_areas, optional_ms(o.coupling_ms), optional_ms(o.first_plan_ms), optional_ms(o.completed_ms), o.run_ms,
            o.run_ms / static_cast<double>(r.budget_ms), o.cpu_ms, verdict, error.empty() ? "" : csv_text(error));
    }
    // Writes still in the buffer can fail, on a full disk for instance, so the stream is flushed
    // before its state is taken as the result.
    csv.flush();
    return static_cast<bool>(csv);
}

// Totals for one row of the summary. Job count, times and verification failures cover every run;
// sheets, bound, waste and split areas cover just the runs that gave a plan, so the averages need
// different divisors.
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
    // A sum of percentages, divided by the number of plans when printed: a small job weighs as
    // much as a large one in the mean.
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
        // The comparison adds 0 or 1. For a budget of 3000 ms the threshold is 3450 ms.
        over_budget += o.run_ms > kOverBudget * static_cast<double>(r.budget_ms);
        max_run_ms = std::max(max_run_ms, o.run_ms);
        // Counted apart, because a run may have no first plan; the mean is taken over those that
        // have one.
        if (o.first_plan_ms) {
            first_plan_ms += *o.first_plan_ms;
            ++first_plan_count;
        }
        // Has to come before the early return below, as a solution refused by the engine can leave
        // the run without a plan.
        verify_failures += r.verification_failed();
        // Leaving here keeps sheets and bound summed over the same runs; a bound without its
        // sheets would make the two columns incomparable.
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
    // The widths match those of print_summary_row, where the run times take eight places plus the
    // letter "s" to fill nine. The ">1.15" heading is plain text and has to follow kOverBudget.
    fmt::print("  {:<8} {:>4} {:>7} {:>7} {:>6} {:>8} {:>7} {:>9} {:>9} {:>9} {:>9} {:>9} {:>6} {:>5} {:>6} {:>6} {:>8}\n",
               "family", "jobs", "waste%", "sheets", "bound", "at_bound", "check%", "first_ms",
               "mean_run", "max_run", "mean/bud", "max/bud", ">1.15", "cpu%", "errors", "verif", "split");
}

void print_summary_row(std::string_view family, const FamilySum& s, std::uint64_t budget_ms,
                       bool show_split) {
    // Avoids a division by zero. Without plans the waste sum is 0 as well, so the row shows 0.00.
    const double plans = s.plans == 0 ? 1.0 : s.plans;
    const double mean_run_ms = s.jobs == 0 ? 0.0 : s.run_ms / s.jobs;
    const auto budget = static_cast<double>(budget_ms);
    // The check% column divides by jobs, not plans, so a run without a plan lowers it. The cpu%
    // column is CPU time over run time and can pass 100: 6000 ms of CPU in a 2000 ms run shows
    // 300.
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
    // Families in the order they first appear in the runs; the map alone would sort them by name.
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
    // The split column stays "-" here because the total can mix generated jobs with 2BP jobs.
    print_summary_row("all", all, budget_ms, false);
}

// The field's results summed over the 50 instances of each class, from the public 2BP tables:
// the best known numbers of bins and those of the best published metaheuristic (BRKGA).
struct FieldSums {
    // Index 0 is class 1, so lookups subtract one from the class number; kClassNames is indexed
    // the same way.
    std::array<unsigned, kClassCount> best;
    std::array<unsigned, kClassCount> metaheuristic;
};
constexpr FieldSums kFieldTurning{{972, 124, 674, 119, 858, 109, 752, 757, 2119, 491},
                                  {972, 124, 675, 120, 861, 109, 758, 759, 2119, 491}};
// No entry is below its counterpart with turning allowed, as a packing with locked items is also
// valid when they may turn.
constexpr FieldSums kFieldLocked{{997, 124, 695, 120, 892, 109, 825, 833, 2130, 499},
                                 {997, 124, 696, 122, 892, 110, 827, 834, 2130, 502}};
// A class counts as complete only with this many packer calls; --limit, --per-size or --job can
// leave fewer, and the ratios are then shown as "-".
constexpr unsigned kInstancesPerClass = 50;
constexpr std::array<std::string_view, kClassCount> kClassNames{"I",  "II",  "III", "IV", "V",
                                                                "VI", "VII", "VIII", "IX", "X"};

// One packer call on an instance's items, each whole: the greedy portfolio alone, then with
// column generation, as the whole run's first plan packs them.
struct PackerCalls {
    // Holds one instance's results and, inside ClassComparison, also the sums over a class. In the
    // sums `error` stays empty; add_calls counts failures instead.
    std::uint64_t greedy_sheets = 0;
    double greedy_s = 0.0;
    std::uint64_t colgen_sheets = 0;
    double colgen_s = 0.0;
    std::string error;
};

// Runs the packer twice on the same instance, each call giving its own time. The variant found is
// dereferenced directly, so kVariants has to hold an entry for each combination of cutting mode
// and turning that a 2BP job can ask for.
PackerCalls pack_once(const Instance& instance, CuttingMode mode, bool rotatable) {
    const auto variant = std::find_if(kVariants.begin(), kVariants.end(), [&](const Variant& v) {
        return v.cutting_mode == mode && v.rotatable == rotatable;
    });
    PackerCalls calls;
    const InstanceOutcome greedy = run_instance(instance, *variant, {.allow_column_generation = false});
    const InstanceOutcome colgen = run_instance(instance, *variant, {.allow_column_generation = true});
    calls.greedy_sheets = greedy.bins;
    calls.greedy_s = greedy.seconds;
    calls.colgen_sheets = colgen.bins;
    calls.colgen_s = colgen.seconds;
    // The greedy call's error comes first; that of the other call is reported only if the greedy
    // one had none.
    calls.error = !greedy.error.empty() ? greedy.error : colgen.error;
    return calls;
}

// One class's sums, turning allowed or locked: the packer calls and, per budget, the whole runs'
// first plans and final plans.
struct ClassComparison {
    // Counts packer calls, not runs, so it does not grow with the number of budgets. `failures`
    // below collects both failed calls and failed runs.
    unsigned instances = 0;
    unsigned failures = 0;
    PackerCalls calls;
    struct AtBudget {
        std::uint64_t first_sheets = 0;
        double first_s = 0.0;
        std::uint64_t sheets = 0;
        double run_s = 0.0;
    };
    // One entry per budget, in the order of Options::budgets_ms.
    std::vector<AtBudget> runs;
};

// A failed call still adds its numbers to the sums, but it also raises `failures`, which hides the
// ratios of the row.
void add_calls(ClassComparison& c, const PackerCalls& calls) {
    ++c.instances;
    c.failures += !calls.error.empty();
    c.calls.greedy_sheets += calls.greedy_sheets;
    c.calls.greedy_s += calls.greedy_s;
    c.calls.colgen_sheets += calls.colgen_sheets;
    c.calls.colgen_s += calls.colgen_s;
}

void add_run(ClassComparison& c, std::size_t budget_index, const Run& r) {
    // Grows the list when a budget is first met and keeps it at least as long as it was, so sums
    // of other budgets are not cut off.
    c.runs.resize(std::max(c.runs.size(), budget_index + 1));
    ClassComparison::AtBudget& at = c.runs[budget_index];
    // A run must have passed the re-check and know the sheets of its first plan. Otherwise both
    // parts are left out, so that first and final plans are summed over the same runs.
    if (!r.outcome.rechecked_ok() || !r.outcome.first_plan_sheets) {
        ++c.failures;
        return;
    }
    at.first_sheets += *r.outcome.first_plan_sheets;
    at.first_s += r.outcome.first_plan_ms.value_or(0.0) / 1000.0;
    at.sheets += r.outcome.sheets;
    at.run_s += r.outcome.run_ms / 1000.0;
}

// A ratio to the field's sum, shown only over whole classes without a failure.
std::string field_ratio(std::uint64_t sheets, std::uint64_t field, bool comparable) {
    // For example, 995 sheets against 972 gives 1.024; values above 1 mean more sheets than the
    // field's result. The test of `field` also guards the division.
    return comparable && field > 0 ? fmt::format("{:.3f}", static_cast<double>(sheets) / static_cast<double>(field)) : "-";
}

void print_comparison_row(std::string_view label, const ClassComparison& c, std::uint64_t best,
                          std::uint64_t metaheuristic, bool whole_classes) {
    // A single failed call or run makes the sums incomplete, so they are not set against the
    // field's totals.
    const bool comparable = whole_classes && c.failures == 0;
    fmt::print("  {:<5} {:>4} {:>7} {:>7.2f} {:>7} {:>7.2f}", label, c.instances, c.calls.greedy_sheets,
               c.calls.greedy_s, c.calls.colgen_sheets, c.calls.colgen_s);
    for (const ClassComparison::AtBudget& at : c.runs) {
        // Signed, because the whole run can end with more sheets than the packer call: 120 against
        // 122 gives -2, where unsigned numbers would wrap round.
        const auto saved = static_cast<std::int64_t>(c.calls.colgen_sheets) - static_cast<std::int64_t>(at.sheets);
        fmt::print(" | {:>6} {:>7.1f} {:>6} {:>7.1f} {:>5} {:>6} {:>6}", at.first_sheets, at.first_s, at.sheets,
                   at.run_s, saved, field_ratio(at.sheets, best, comparable),
                   field_ratio(at.sheets, metaheuristic, comparable));
    }
    fmt::print(" | {:>5} {:>5}{}\n", comparable ? fmt::format("{}", best) : "-",
               comparable ? fmt::format("{}", metaheuristic) : "-", c.failures > 0 ? "  (failures)" : "");
}

// Whole-item 2BP runs beside one packer call and the field's results, per class and in all,
// turning allowed and locked. Sums over classes with fewer than 50 instances are not compared.
void print_field_comparison(const Options& o, const Selection& selection,
                            const std::map<std::string, PackerCalls>& calls,
                            const std::vector<std::pair<std::uint64_t, std::vector<Run>>>& per_budget) {
    for (const bool locked : {false, true}) {
        const FieldSums& field = locked ? kFieldLocked : kFieldTurning;
        // Sorted by class number, so the rows come in that order whatever order --classes gave.
        std::map<unsigned, ClassComparison> classes;
        for (const auto& [name, instance] : selection.instance_of) {
            // Skips instances of the other turning mode and those whose job was removed by --job,
            // for which no packer call was made.
            if (name.ends_with("-locked") != locked || !calls.contains(name)) continue;
            add_calls(classes[instance.problem_class], calls.at(name));
        }
        for (std::size_t b = 0; b < per_budget.size(); ++b) {
            for (const Run& r : per_budget[b].second) {
                const auto it = selection.instance_of.find(r.job->name);
                // Generated jobs have no instance and are passed over here.
                if (it == selection.instance_of.end() || r.job->name.ends_with("-locked") != locked) continue;
                add_run(classes[it->second.problem_class], b, r);
            }
        }
        // Happens when --job left a job of one turning mode alone; the other then gets no table.
        if (classes.empty()) continue;
        fmt::print("\n2BP items whole, turning {}, {}: sheets summed per class\n", locked ? "locked" : "allowed",
                   o.two_bp_mode == CuttingMode::GUILLOTINE ? "GUILLOTINE" : "FREE_CUT");
        fmt::print("  {:<5} {:>4} {:>7} {:>7} {:>7} {:>7}", "class", "inst", "greedy", "s", "colgen", "s");
        for (const auto& [budget, runs] : per_budget) {
            fmt::print(" | {:>6} {:>7} {:>6} {:>7} {:>5} {:>6} {:>6}", budget_label(budget) + " 1st", "s", "run",
                       "s", "saved", "/best", "/BRKGA");
        }
        fmt::print(" | {:>5} {:>5}\n", "best", "BRKGA");
        ClassComparison all;
        std::uint64_t all_best = 0;
        std::uint64_t all_metaheuristic = 0;
        // The total is comparable only if all ten classes are present and each is complete.
        bool every_class_whole = classes.size() == kClassCount;
        for (auto& [problem_class, c] : classes) {
            // Gives each class an entry for every budget, so the indexing by budget below stays in
            // range.
            c.runs.resize(per_budget.size());
            const bool whole_class = c.instances == kInstancesPerClass;
            every_class_whole = every_class_whole && whole_class;
            const std::uint64_t best = field.best[problem_class - 1];
            const std::uint64_t metaheuristic = field.metaheuristic[problem_class - 1];
            print_comparison_row(kClassNames[problem_class - 1], c, best, metaheuristic, whole_class);
            all.instances += c.instances;
            all.failures += c.failures;
            all.calls.greedy_sheets += c.calls.greedy_sheets;
            all.calls.greedy_s += c.calls.greedy_s;
            all.calls.colgen_sheets += c.calls.colgen_sheets;
            all.calls.colgen_s += c.calls.colgen_s;
            all.runs.resize(per_budget.size());
            for (std::size_t b = 0; b < per_budget.size(); ++b) {
                all.runs[b].first_sheets += c.runs[b].first_sheets;
                all.runs[b].first_s += c.runs[b].first_s;
                all.runs[b].sheets += c.runs[b].sheets;
                all.runs[b].run_s += c.runs[b].run_s;
            }
            // Added for incomplete classes too; print_comparison_row shows these totals only when
            // every class is whole and nothing failed.
            all_best += best;
            all_metaheuristic += metaheuristic;
        }
        print_comparison_row("all", all, all_best, all_metaheuristic, every_class_whole);
    }
    fmt::print("  greedy, colgen: one packer call, without and with column generation; 1st: the whole run's first\n"
               "  plan (every item packed once, column generation included), run: its answer; saved: colgen - run\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse_options(argc, argv);
    if (!parsed) return kExitUsage;
    const Options& o = *parsed;

    std::error_code ec;
    // Checked only when 2BP jobs are wanted, so walls and floors run without the data. The
    // overload with an error code does not throw: a path that cannot be examined is treated as no
    // folder.
    if (o.two_bp && !fs::is_directory(o.data, ec)) {
        fmt::print(stderr, "no instance folder at {}\n", o.data.string());
        return kExitNoData;
    }
    const std::optional<Selection> selection = collect_jobs(o);
    if (!selection) return kExitFailures;
    const std::vector<Job>* jobs = &selection->jobs;
    // Reached for instance when --job names a job that the other options do not produce.
    if (jobs->empty()) {
        fmt::print(stderr, "no jobs selected\n");
        return kExitUsage;
    }
    // Done before any job runs, so an unusable results folder is noticed at once and not after the
    // whole benchmark. A folder that already exists is no error.
    fs::create_directories(o.out, ec);
    if (ec) {
        fmt::print(stderr, "cannot create {}: {}\n", o.out.string(), ec.message());
        return kExitFailures;
    }
    // Also written ahead of the runs; one failed request ends the program.
    if (o.requests && !write_requests(*o.requests, *jobs, o.budgets_ms.front())) return kExitFailures;

    // Set up before the thread count is printed and the first job runs. getenv needs a terminated
    // string, so the name goes through a std::string, which lives until the end of this full
    // expression.
    const solver::SearchThreadLimit pool(solver::choose_search_threads(
        o.threads, std::getenv(std::string(solver::kSearchThreadsVariable).c_str())));
    fmt::print("{} jobs x {} budgets, search pool of {} threads\n", jobs->size(),
               o.budgets_ms.size(), solver::search_thread_count());

    // Taken before the busy threads start, so it shows the machine's load without them.
    fmt::print("before: {}\n", load_line(o.busy));
    std::optional<BusyLoad> busy;
    if (o.busy > 0) busy.emplace(o.busy);
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    unsigned failures = 0;
    std::vector<std::pair<std::uint64_t, std::vector<Run>>> per_budget;
    // One budget is finished for all jobs before the next begins, and its CSV is written straight
    // away, so stopping a long benchmark keeps the budgets already done.
    for (const std::uint64_t budget : o.budgets_ms) {
        std::vector<Run> runs;
        for (const Job& job : *jobs) {
            // The address stays valid because the selection is const and outlives the stored runs.
            Run r{&job, budget, area_bound(job), run_job(job, budget)};
            if (!r.outcome.rechecked_ok()) {
                // The failed run is still stored below, so it appears in the CSV and in the
                // summary's error columns.
                ++failures;
                fmt::print(stderr, "FAILED {} at {}: {}\n", job.name, budget_label(budget),
                           r.outcome.has_plan() ? r.outcome.recheck_error : r.outcome.engine_error);
            }
            runs.push_back(std::move(r));
        }
        const fs::path csv = o.out / fmt::format("optimize_{}.csv", budget_label(budget));
        if (!write_csv(csv, runs)) {
            fmt::print(stderr, "cannot write {}\n", csv.string());
            // A failed write does not end the benchmark; the remaining budgets still run and the
            // exit code reports it.
            written = false;
        }
        fmt::print(stderr, "budget {} done\n", budget_label(budget));
        // The runs are moved, so this has to follow the CSV; the summaries and the comparison read
        // them from here.
        per_budget.emplace_back(budget, std::move(runs));
    }
    // The packer calls run after the whole runs, one at a time, as the runs do.
    std::map<std::string, PackerCalls> calls;
    for (const Job& job : *jobs) {
        // The map is empty unless items are packed whole, so in the other cases no packer call is
        // made.
        const auto it = selection->instance_of.find(job.name);
        if (it == selection->instance_of.end()) continue;
        // The name's suffix tells whether turning is locked and selects the matching variant, the
        // same test print_field_comparison uses to sort the results.
        PackerCalls c = pack_once(it->second, o.two_bp_mode, !job.name.ends_with("-locked"));
        if (!c.error.empty()) {
            ++failures;
            fmt::print(stderr, "FAILED packer call of {}: {}\n", job.name, c.error);
        }
        calls.emplace(job.name, std::move(c));
    }
    // Ends the extra load before the second load line is taken; the packer calls above still ran
    // beside it, as the jobs did.
    busy.reset();
    fmt::print("after: {}\n", load_line(o.busy));
    for (const auto& [budget, runs] : per_budget) {
        print_summary(budget, runs, o.out / fmt::format("optimize_{}.csv", budget_label(budget)));
    }
    if (!selection->instance_of.empty()) print_field_comparison(o, *selection, calls, per_budget);
    // Measured from before the first run, so it includes the packer calls and the printing of the
    // tables.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("\n{} runs: {} without a re-checked plan, {:.1f} s wall time\n",
               jobs->size() * o.budgets_ms.size(), failures, wall);
    // A failed run, a failed packer call or an unwritten CSV each makes the exit code non-zero, so
    // a script can rely on it.
    return failures > 0 || !written ? kExitFailures : 0;
}
