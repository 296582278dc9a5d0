// The packing benchmark: every two-dimensional bin packing instance packed by the packer entry
// in each cutting mode, with pieces rotatable and locked; every layout checked; bins and times
// written per variant and summed per class next to the area bound.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "command_line.hpp"
#include "instances.hpp"
#include "run_instance.hpp"

namespace fs = std::filesystem;
using namespace korva::bench;

namespace {

// For a packing or check that failed, a class file that could not be read, or results that could
// not be written; kept apart from the usage and no-data codes.
constexpr int kExitErrors = 1;

// The settings of one benchmark call, with their defaults. `variants` points into kVariants, and
// an unset optional means no restriction.
struct Options {
    fs::path data = fs::path(KORVA_SOURCE_DIR) / ".." / "shared" / "bench-data" / "2bp";
    fs::path out = fs::path(KORVA_SOURCE_DIR) / "bench" / "results";
    std::vector<const Variant*> variants;
    std::optional<unsigned> problem_class;
    std::optional<unsigned> limit;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::optional<double> time_limit;
    RunOptions run;
};

constexpr std::string_view kUsage =
    "usage: korva-bench-packing [options]\n"
    "  --data DIR          instance folder (default: ../shared/bench-data/2bp beside the repository)\n"
    "  --out DIR           results folder (default: bench/results)\n"
    "  --variant NAME      guillotine_rotatable, guillotine_locked, free_cut_rotatable,\n"
    "                      free_cut_locked or all (default: all)\n"
    "  --class N           only class N (1 to 10)\n"
    "  --limit N           only the first N instances of each class\n"
    "  --threads N         instances packed in parallel (default: one per core)\n"
    "  --time-limit S      start no instance after S seconds; the rest are reported as skipped\n"
    "  --no-column-generation   pack without column generation\n";

// Reads the arguments from left to right; where an option with a single value is repeated, the
// last one wins. On bad input it prints the reason with the usage text and returns nothing, while
// --help ends the process here with code 0.
std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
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
        // Handled before the check for a following value, because this flag takes none.
        if (arg == "--no-column-generation") {
            o.run.allow_column_generation = false;
            continue;
        }
        if (i + 1 >= argc) return fail(fmt::format("unknown or incomplete option {}", arg));
        const std::string_view value = argv[++i];
        if (arg == "--data") {
            o.data = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--variant") {
            if (value == "all") continue;
            const auto it = std::find_if(kVariants.begin(), kVariants.end(),
                                         [&](const Variant& v) { return v.name == value; });
            if (it == kVariants.end()) return fail(fmt::format("unknown variant {}", value));
            // A variant named twice is kept once; otherwise its instances would be packed twice
            // and its CSV would hold double rows.
            if (std::find(o.variants.begin(), o.variants.end(), &*it) == o.variants.end()) {
                o.variants.push_back(&*it);
            }
        } else if (arg == "--class") {
            unsigned c = 0;
            if (!parse_number(value, c) || c < 1 || c > kClassCount) return fail("bad --class");
            o.problem_class = c;
        } else if (arg == "--limit") {
            unsigned n = 0;
            if (!parse_number(value, n) || n == 0) return fail("bad --limit");
            o.limit = n;
        } else if (arg == "--threads") {
            unsigned n = 0;
            if (!parse_number(value, n) || n == 0) return fail("bad --threads");
            o.threads = n;
        } else if (arg == "--time-limit") {
            double s = 0.0;
            // Written as !(s > 0.0) so that "nan", which from_chars accepts for a double, is
            // refused along with zero and negative values.
            if (!parse_number(value, s) || !(s > 0.0)) return fail("bad --time-limit");
            o.time_limit = s;
        } else {
            return fail(fmt::format("unknown option {}", arg));
        }
    }
    // An empty list means no single variant was asked for, so all of them run, in the order of
    // kVariants.
    if (o.variants.empty()) {
        for (const Variant& v : kVariants) o.variants.push_back(&v);
    }
    return o;
}

// One instance to pack in one variant, with room for its result. Both pointers are borrowed, so
// the instance lists must outlive the jobs. While `ran` is false the job counts as skipped and its
// outcome is not used.
struct Job {
    const Instance* instance;
    const Variant* variant;
    InstanceOutcome outcome;
    bool ran = false;
};

// The name of an instance in the CSV and in messages, for example "Class_01.2bp#7".
std::string instance_path(const Instance& inst) {
    return fmt::format("{}#{}", class_file_name(inst.problem_class), inst.absolute_number);
}

// Instances in parallel, one per thread; each packing runs single-threaded.
void run_jobs(std::vector<Job>& jobs, const Options& o) {
    // `next` hands out job indexes; `done` counts finished runs only, so skipped jobs do not show
    // in the progress.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    const auto start = std::chrono::steady_clock::now();
    auto worker = [&] {
        for (;;) {
            // Each index goes to exactly one thread, so workers write to different jobs and need
            // no lock. The joins below make the results visible to the caller.
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            if (o.time_limit) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // The limit only stops new starts: a packing under way runs to its end. Past the
                // limit the workers go through the remaining indexes quickly, leaving `ran` false
                // on them.
                if (elapsed >= *o.time_limit) continue;
            }
            Job& job = jobs[i];
            job.outcome = run_instance(*job.instance, *job.variant, o.run);
            job.ran = true;
            const std::size_t n = done.fetch_add(1) + 1;
            if (!job.outcome.error.empty()) {
                fmt::print(stderr, "error: {} {}: {}\n", job.variant->name,
                           instance_path(*job.instance), job.outcome.error);
            }
            // Each finished run gets its own n, so every hundredth line is printed once even with
            // many threads.
            if (n % 100 == 0) fmt::print(stderr, "{} of {} done\n", n, jobs.size());
        }
    };
    std::vector<std::thread> pool;
    // No more threads than jobs. With no jobs, one thread starts and returns at once.
    const std::size_t threads = std::min<std::size_t>(o.threads, std::max<std::size_t>(jobs.size(), 1));
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
}

// Totals for one class or for a whole variant. `instances`, `bins` and `bound` cover only runs
// without an error, so that bins and bound compare the same instances; `seconds` includes failed
// runs as well.
struct ClassSum {
    unsigned instances = 0;
    unsigned errors = 0;
    unsigned skipped = 0;
    std::uint64_t bins = 0;
    std::uint64_t bound = 0;
    double seconds = 0.0;
};

// Takes a copy because it sorts. An even count averages the two middle values: 1, 2, 4, 9 gives 3.
// An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// The gap column is bins minus bound, held at 0 because the unsigned subtraction would wrap if
// bins were the smaller.
void print_class_row(std::string_view label, const ClassSum& s) {
    fmt::print("  {:<6} {:>9} {:>8} {:>11} {:>7} {:>7} {:>8} {:>10.3f}\n", label, s.instances,
               s.bins, s.bound, s.bins >= s.bound ? s.bins - s.bound : 0, s.errors, s.skipped,
               s.seconds);
}

// Writes the CSV of one variant and prints its summary; false when the file cannot be written.
bool report_variant(const Variant& v, const std::vector<Job>& jobs, const Options& o) {
    const fs::path csv_path = o.out / fmt::format("packing_{}.csv", v.name);
    std::ofstream csv(csv_path, std::ios::binary | std::ios::trunc);
    if (!csv) {
        fmt::print(stderr, "cannot write {}\n", csv_path.string());
        return false;
    }
    csv << "Path,bins,seconds\n";

    // Indexed by the class number itself. That number comes from the file's text, so one above 10
    // falls into slot 0, which prints no row of its own but still counts under "all".
    ClassSum per_class[kClassCount + 1];
    ClassSum all;
    std::vector<double> times;
    const Job* worst = nullptr;
    for (const Job& job : jobs) {
        // Variants are told apart by address, which works because both pointers lead to entries of
        // kVariants.
        if (job.variant != &v) continue;
        const unsigned c = job.instance->problem_class;
        ClassSum& s = per_class[c <= kClassCount ? c : 0];
        if (!job.ran) {
            ++s.skipped;
            ++all.skipped;
            continue;
        }
        // Failed runs count in the times, the median and the worst case, but get no CSV row below.
        times.push_back(job.outcome.seconds);
        if (!worst || job.outcome.seconds > worst->outcome.seconds) worst = &job;
        for (ClassSum* t : {&s, &all}) t->seconds += job.outcome.seconds;
        if (!job.outcome.error.empty()) {
            ++s.errors;
            ++all.errors;
            continue;
        }
        const std::uint64_t bound = area_bound(*job.instance);
        for (ClassSum* t : {&s, &all}) {
            ++t->instances;
            t->bins += job.outcome.bins;
            t->bound += bound;
        }
        csv << fmt::format("{},{},{:.6f}\n", instance_path(*job.instance), job.outcome.bins,
                           job.outcome.seconds);
    }

    fmt::print("\n{} ({}, pieces {})  -> {}\n", v.name,
               v.cutting_mode == korva::CuttingMode::GUILLOTINE ? "GUILLOTINE" : "FREE_CUT",
               v.rotatable ? "rotatable" : "locked", csv_path.string());
    fmt::print("  {:<6} {:>9} {:>8} {:>11} {:>7} {:>7} {:>8} {:>10}\n", "class", "instances",
               "bins", "area_bound", "gap", "errors", "skipped", "seconds");
    for (unsigned c = 1; c <= kClassCount; ++c) {
        const ClassSum& s = per_class[c];
        // A class without a job in this variant, such as those left out by --class, gets no row.
        if (s.instances + s.errors + s.skipped == 0) continue;
        print_class_row(fmt::format("{:02}", c), s);
    }
    print_class_row("all", all);
    if (worst) {
        fmt::print("  time per instance: median {:.3f} s, worst {:.3f} s ({})\n", median(times),
                   worst->outcome.seconds, instance_path(*worst->instance));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse_options(argc, argv);
    if (!parsed) return kExitUsage;
    const Options& o = *parsed;

    std::error_code ec;
    // A missing folder exits with the skip code, but a class file missing from an existing folder
    // is an error further down. The error_code overload keeps a failed lookup from throwing.
    if (!fs::is_directory(o.data, ec)) {
        fmt::print(stderr, "no instance folder at {}\n", o.data.string());
        return kExitNoData;
    }
    std::vector<std::vector<Instance>> classes;
    for (unsigned c = 1; c <= kClassCount; ++c) {
        if (o.problem_class && *o.problem_class != c) continue;
        auto read = read_class_file(o.data, c);
        if (!read) {
            fmt::print(stderr, "{}\n", read.error());
            return kExitErrors;
        }
        // The size test matters: resize on a shorter list would add empty instances with no bin
        // size.
        if (o.limit && read->size() > *o.limit) read->resize(*o.limit);
        classes.push_back(std::move(*read));
    }
    // Done before the packing, so a results folder that cannot be created ends the program before
    // the long work, not after it. A folder that already exists is no error.
    fs::create_directories(o.out, ec);
    if (ec) {
        fmt::print(stderr, "cannot create {}: {}\n", o.out.string(), ec.message());
        return kExitErrors;
    }

    // The jobs point into `classes`, which must not change from here on. Sorting the jobs moves
    // only the pointers, not the instances.
    std::vector<Job> jobs;
    for (const Variant* v : o.variants) {
        for (const auto& instances : classes) {
            for (const Instance& inst : instances) jobs.push_back(Job{&inst, v, {}, false});
        }
    }
    // Larger instances first, so the pool does not end waiting on one long run.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return a.instance->items.size() > b.instance->items.size();
    });

    const auto start = std::chrono::steady_clock::now();
    run_jobs(jobs, o);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Reports in instance order, whatever order the pool ran them in.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return std::pair{a.instance->problem_class, a.instance->absolute_number} <
               std::pair{b.instance->problem_class, b.instance->absolute_number};
    });
    bool written = true;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    for (const Job& job : jobs) {
        errors += job.ran && !job.outcome.error.empty();
        skipped += !job.ran;
    }
    // The call stands left of && so that the remaining variants are still reported after one file
    // could not be written.
    for (const Variant* v : o.variants) written = report_variant(*v, jobs, o) && written;
    fmt::print("\n{} runs on {} threads: {} errors, {} skipped, {:.2f} s wall time\n", jobs.size(),
               o.threads, errors, skipped, wall);
    return errors > 0 || !written ? kExitErrors : 0;
}
