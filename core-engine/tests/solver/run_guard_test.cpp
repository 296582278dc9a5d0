// Whole runs give exactly the plans they gave when the expected files were written, with one
// search thread and with four: generated walls and floors and a sample of 2BP jobs. Each run
// reads a clock that never moves, so no share of its budget ends a phase and the plan depends
// on the code alone, on a sanitized build and a busy machine too. Speed work on the driver, the
// search, the cascade or the packers must keep this guard green.
//
// The jobs come from `korva-bench-optimize --requests DIR --budgets 2.999` (the 2BP ones then set
// to 7999 ms); an expected file is `korva-probe optimize --threads 1` of its arguments, written
// when every one of these runs finished well within its budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "probe/probe_runner.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kGuardFolder = fs::path(KORVA_SOURCE_DIR) / "core-engine/tests/solver/golden/run_guard";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> job_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGuardFolder)) {
        const std::string file = entry.path().filename().string();
        const std::string suffix = ".args.json";
        if (file.size() > suffix.size() && file.ends_with(suffix))
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct GuardRun {
    std::string job;
    int threads = 1;
};

void PrintTo(const GuardRun& run, std::ostream* out) { *out << run.job << ", " << run.threads << " threads"; }

class WholeRunGuard : public testing::TestWithParam<GuardRun> {};

TEST_P(WholeRunGuard, PlanStaysByteIdentical) {
    const GuardRun& run = GetParam();
    const std::string command = "optimize --clock-step-us 0 --threads " + std::to_string(run.threads);
    const auto result = korva::test::run_probe(command, read_file(kGuardFolder / (run.job + ".args.json")));
    std::string expected = read_file(kGuardFolder / (run.job + ".expected.json"));
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output == expected) << "the plan differs from " << run.job << ".expected.json";
}

// One test per job and pool size, so that CTest spreads them over its workers.
std::vector<GuardRun> guard_runs() {
    std::vector<GuardRun> runs;
    for (const std::string& job : job_names()) {
        for (const int threads : {1, 4}) runs.push_back({job, threads});
    }
    return runs;
}

std::string guard_run_name(const testing::TestParamInfo<GuardRun>& info) {
    std::string name = info.param.job + "_threads" + std::to_string(info.param.threads);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Jobs, WholeRunGuard, testing::ValuesIn(guard_runs()), guard_run_name);

}  // namespace
