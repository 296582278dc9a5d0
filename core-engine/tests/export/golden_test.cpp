// Byte-exact outputs of the writers, compared with reviewed files. A deliberate change of a
// writer is followed by golden/regenerate.sh and a review of the diff, never by a blind update.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "export_fixtures.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Names not listed count as PDF writers, so a new writer of another format needs its own line
// here.
std::string extension_of(std::string_view call) {
    if (call == "write_template_dxf") return "dxf";
    if (call == "write_template_svg") return "svg";
    if (call == "write_labels_csv") return "csv";
    return "pdf";
}

TEST(ExportGolden, WritersMatchReviewedFiles) {
    const fs::path folder = fs::path(KORVA_SOURCE_DIR) / "core-engine/tests/export/golden";
    test::ScratchDir dir;
    std::size_t cases = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".json")) continue;
        // The file name carries the call: "t1.write_template_dxf.json" gives the name "t1" and,
        // from 26 - 2 - 6 = 18 characters after the first dot, "write_template_dxf". The 6 is that
        // dot plus ".json"; the name itself can hold no dot.
        const std::string name = file.substr(0, file.find('.'));
        const std::string call = file.substr(name.size() + 1, file.size() - name.size() - 6);
        const fs::path expected = folder / (name + "." + extension_of(call));
        const fs::path written = dir / file;
        const auto run = test::run_command(fmt::format("{} call {} --out {} < {}", KORVA_PROBE_PATH,
                                                       call, written.string(), entry.path().string()));
        ASSERT_EQ(run.status, 0) << file << ": " << run.output;
        ASSERT_TRUE(fs::exists(expected)) << expected;
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files in full. A
        // difference lets the other cases go on, while a failed probe call ends the test.
        EXPECT_TRUE(test::read_file(written) == test::read_file(expected))
            << expected.filename() << " differs from the writer's output; after a deliberate change "
            << "run golden/regenerate.sh and review the diff";
        ++cases;
    }
    // Without this, an empty folder would pass.
    EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace korva
