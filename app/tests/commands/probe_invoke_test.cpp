// korva-probe invoke runs a command through the real dispatcher.

#include <gtest/gtest.h>

#include "../../../core-engine/tests/probe/probe_runner.hpp"
#include "support/temp_folders.hpp"

namespace korva {
namespace {

using test::run_probe;

TEST(ProbeInvoke, AnswersAndErrors) {
    // The folder has to exist before the table is built, since its path goes into both the JSON
    // input and the expected answers.
    test::TempFolders temp;
    struct Case {
        std::string arguments;
        std::string input;
        int status;
        std::string output;
    };
    // Command names match by exact case, so `Get_engine_info` is not found. In the save that
    // succeeds, `:` and `?` in the file name each become `_`, so `a:b?.pdf` is answered as
    // `a_b_.pdf`.
    const Case cases[] = {
        {"invoke get_current_app_version", "", 0, "\"0.1.1\""},
        {"invoke cancel_optimization", "{}", 0, "null"},
        {"invoke Get_engine_info", "{}", 1, "error: Command Get_engine_info not found"},
        {"invoke save_export_file", "{\"directory\":\"/x\",\"bytes\":[]}", 1,
         "error: invalid args `fileName` for command `save_export_file`: command save_export_file "
         "missing required key fileName"},
        {"invoke save_export_file",
         "{\"directory\":\"" + (temp.root() / "out").string() +
             "\",\"fileName\":\"a:b?.pdf\",\"bytes\":[37,80,68,70]}",
         0, "\"" + (temp.root() / "out/a_b_.pdf").string() + "\""},
        {"invoke get_diagnostic_logs", "{\"x\":1}", 0, "[]"},
        {"invoke get_current_app_version --event", "", 1,
         "error: usage: korva-probe invoke <command> [--events FILE]"},
    };
    for (const auto& c : cases) {
        const auto run = run_probe(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
    // Bytes 37, 80, 68, 70 are the characters `%PDF`. This can only be read after the loop,
    // because the successful save case writes the file.
    EXPECT_EQ(test::read_file(temp.root() / "out/a_b_.pdf"), "%PDF");
}

TEST(ProbeInvoke, EventsFileIsEmptyWithoutEvents) {
    test::TempFolders temp;
    const auto events = temp.root() / "events.jsonl";
    const auto run = run_probe("invoke get_engine_info --events " + events.string(), "{}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with("{\"engine_version\":")) << run.output;
    // A run that emits nothing must still create the file it was given, and leave it empty.
    EXPECT_TRUE(std::filesystem::exists(events));
    EXPECT_EQ(test::read_file(events), "");
}

}  // namespace
}  // namespace korva
