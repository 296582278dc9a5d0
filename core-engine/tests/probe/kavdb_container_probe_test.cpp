// korva-probe's container calls with files: seal, open, and a tampered container refused.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "probe_runner.hpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

TEST(ProbeContainer, SealOpenAndTamper) {
    const std::string dir = testing::TempDir();
    const std::string payload = dir + "korva-payload.json";
    const std::string sealed = dir + "korva-sealed.bin";
    const std::string opened = dir + "korva-opened.json";
    write_file(payload, R"({"meta":[2,"db",1,0,"PC"]})");

    const auto seal = korva::test::run_probe("call seal_container --in " + payload + " --out " + sealed,
                                             R"({"magic":"KAVDB001"})");
    ASSERT_EQ(seal.status, 0) << seal.output;
    const std::string container = read_file(sealed);
    EXPECT_EQ(seal.output, "{\"bytes\":" + std::to_string(container.size()) + "}");
    EXPECT_EQ(container.find("\"meta\""), std::string::npos) << "the payload is not in the clear";

    const auto open = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                             R"({"magic":"KAVDB001"})");
    ASSERT_EQ(open.status, 0) << open.output;
    EXPECT_EQ(read_file(opened), read_file(payload));

    const auto wrong_magic = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                                    R"({"magic":"KAVOBX01"})");
    EXPECT_EQ(wrong_magic.status, 1) << wrong_magic.output;

    std::string tampered = container;
    tampered.back() = static_cast<char>(tampered.back() ^ 0x01);
    write_file(sealed, tampered);
    std::remove(opened.c_str());
    const auto refused = korva::test::run_probe("call open_container --in " + sealed + " --out " + opened,
                                                R"({"magic":"KAVDB001"})");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(refused.output.starts_with("error: ")) << refused.output;
    EXPECT_TRUE(read_file(opened).empty()) << "nothing is written for a refused container";

    for (const std::string& path : {payload, sealed, opened}) std::remove(path.c_str());
}

}  // namespace
