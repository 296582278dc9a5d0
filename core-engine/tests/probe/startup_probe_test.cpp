// korva-probe's calls of the executable's start-up rules.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// Checks how the probe reports command-line scanning and the fitted minimum window size, comparing
// the printed text of each call.
TEST(ProbeStartup, Calls) {
    struct Case {
        std::string function;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"scan_arguments", R"({"args":["korva","--data-dir","A","--data-dir","B","--client-sync-daemon"]})",
         R"({"mode":"client_sync_daemon","data_dir":"A","ipc_http_port":null,"self_check":false})"},
        {"scan_arguments", R"({"args":["korva","--ipc-http","127.0.0.1:0"]})",
         R"({"mode":"windowed","data_dir":null,"ipc_http_port":0,"self_check":false})"},
        {"scan_arguments", R"({"args":["korva","--ipc-http","0.0.0.0:80"]})",
         R"(error: --ipc-http takes 127.0.0.1:PORT with PORT from 0 to 65535 (0 picks a free port), not "0.0.0.0:80")"},
        {"fitted_minimum_size", R"({"work_area":[1366,728],"scale":1.25})", R"({"width":1040,"height":566})"},
        {"fitted_minimum_size", "{}", R"({"width":1040,"height":680})"},
    };
    for (const auto& c : cases) {
        const auto run = korva::test::run_probe("call " + c.function, c.input);
        EXPECT_EQ(run.output, c.expected) << c.function << " " << c.input;
    }
}

}  // namespace
