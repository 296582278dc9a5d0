// The interface's copy of the command contract is what the back end's rows say it is.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "probe_runner.hpp"

namespace {

TEST(ProbeContract, InterfaceCopyMatchesTheRows) {
    const std::string path = std::string(KORVA_SOURCE_DIR) + "/ui/src/ipc/backendContract.ts";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::string copy{std::istreambuf_iterator<char>(file), {}};
    if (!copy.empty() && copy.back() == '\n') copy.pop_back();
    const auto run = korva::test::run_probe("contract", "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, copy) << "the rows changed: write the copy again with\n"
                                   "  korva-probe contract > ui/src/ipc/backendContract.ts";
}

}  // namespace
