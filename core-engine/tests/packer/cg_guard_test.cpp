// Column generation and the portfolio give exactly the plans they gave when the expected files
// were written: every template of every job, byte for byte. Speed work on the DP, the simplex or
// column generation must keep this guard green.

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

const fs::path kGuardFolder = fs::path(KORVA_SOURCE_DIR) / "core-engine/tests/packer/golden/cg_guard";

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

TEST(ColumnGenerationGuard, PlansStayByteIdentical) {
    const std::vector<std::string> names = job_names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const std::string call =
            name.ends_with("_cg") ? "solve_with_column_generation" : "pack_portfolio";
        const auto run =
            korva::test::run_probe("call " + call, read_file(kGuardFolder / (name + ".args.json")));
        std::string expected = read_file(kGuardFolder / (name + ".expected.json"));
        if (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_TRUE(run.output == expected) << name << ": the plan differs from "
                                            << name << ".expected.json";
    }
}

}  // namespace
