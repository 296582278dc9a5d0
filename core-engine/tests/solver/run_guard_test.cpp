// Whole runs give exactly the plans they gave when the expected files were written, with one
// search thread and with four: generated walls and floors and a sample of 2BP jobs, each at a
// budget its run finishes well within, so no clock decides anything. Speed work on the driver,
// the search, the cascade or the packers must keep this guard green.
//
// The jobs come from `korva-bench-optimize --requests DIR --budgets 2.999` (the 2BP ones then set
// to 7999 ms); an expected file is `korva-probe optimize --threads 1` of its arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

class WholeRunGuard : public testing::TestWithParam<int> {};

TEST_P(WholeRunGuard, PlansStayByteIdentical) {
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers a run is several times slower, so the budgets' phase shares cut these
    // jobs and the clock, not the code, decides the plan. The release test build runs the guard.
    GTEST_SKIP() << "the guard needs a build whose runs finish well within their budgets";
#endif
    const std::vector<std::string> names = job_names();
    ASSERT_FALSE(names.empty());
    const std::string command = "optimize --threads " + std::to_string(GetParam());
    for (const std::string& name : names) {
        const auto run = korva::test::run_probe(command, read_file(kGuardFolder / (name + ".args.json")));
        std::string expected = read_file(kGuardFolder / (name + ".expected.json"));
        if (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_TRUE(run.output == expected) << name << ": the plan differs from "
                                            << name << ".expected.json";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, WholeRunGuard, testing::Values(1, 4));

}  // namespace
