/*
 * Checks how the program's argument list is turned into start options: the process mode, a data
 * folder, the self-check flags and an optional loopback address. `scan_arguments` takes the whole
 * list, program path included, and returns either the options or an error text. In these cases
 * unknown arguments are ignored, while a malformed loopback address is refused.
 */
#include "main/startup_options.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korva::main {
namespace {

struct Case {
    std::string_view name;
    std::vector<std::string_view> args;  // after the program path
    ProcessMode mode;
    std::optional<std::string> data_dir;
};

TEST(ScanArguments, ModesAndDataFolder) {
    // The search for mode switches also covers arguments used as values. In `--data-dir
    // --shop-server-daemon` the second word becomes the folder and selects the mode as well. If
    // both daemon switches are present, the shop server wins in either order. A repeated
    // `--data-dir` keeps its first value, and one without a value sets nothing.
    const Case cases[] = {
        {"nothing", {}, ProcessMode::windowed, std::nullopt},
        {"first_data_dir_wins", {"--data-dir", "A", "--data-dir", "B", "--client-sync-daemon"},
         ProcessMode::client_sync_daemon, "A"},
        {"data_dir_takes_a_switch_verbatim", {"--data-dir", "--shop-server-daemon"},
         ProcessMode::shop_server_daemon, "--shop-server-daemon"},
        {"host_wins_over_sync", {"--client-sync-daemon", "--shop-server-daemon"}, ProcessMode::shop_server_daemon,
         std::nullopt},
        {"host_wins_either_order", {"--shop-server-daemon", "--client-sync-daemon"},
         ProcessMode::shop_server_daemon, std::nullopt},
        {"lone_host_switch", {"--shop-server-daemon"}, ProcessMode::shop_server_daemon, std::nullopt},
        {"data_dir_last_has_no_partner", {"--client-sync-daemon", "--data-dir"}, ProcessMode::client_sync_daemon,
         std::nullopt},
        {"equals_form_is_no_option", {"--data-dir=/srv/korva", "--client-sync-daemon"},
         ProcessMode::client_sync_daemon, std::nullopt},
        {"capital_letters_are_no_switch", {"--SHOP-SERVER-DAEMON"}, ProcessMode::windowed, std::nullopt},
        {"fewer_dashes_are_no_switch", {"-shop-server-daemon", "client-sync-daemon"}, ProcessMode::windowed,
         std::nullopt},
        {"data_dir_kept_verbatim", {"--data-dir", "  /tmp/with space/ "}, ProcessMode::windowed,
         "  /tmp/with space/ "},
        {"unknown_arguments_ignored", {"--verbose", "file.json"}, ProcessMode::windowed, std::nullopt},
    };
    for (const Case& c : cases) {
        // The table leaves out the program path, so it is put in front here to give the list its
        // real shape.
        std::vector<std::string_view> args{"korva"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto options = scan_arguments(args);
        ASSERT_TRUE(options.has_value()) << c.name;
        EXPECT_EQ(options->mode, c.mode) << c.name;
        EXPECT_EQ(options->data_dir, c.data_dir) << c.name;
        EXPECT_FALSE(options->ipc_http.has_value()) << c.name;
    }
}

TEST(ScanArguments, SelfCheck) {
    const std::vector<std::string_view> asked{"korva", "--self-check"};
    EXPECT_TRUE(scan_arguments(asked)->self_check);
    // A switch must match as a whole word; an attached value makes it an unknown argument.
    const std::vector<std::string_view> not_asked{"korva", "--self-check=1"};
    EXPECT_FALSE(scan_arguments(not_asked)->self_check);
    EXPECT_FALSE(scan_arguments(asked)->self_check_close);
    const std::array<std::string_view, 2> close = {"korva", "--self-check-close"};
    EXPECT_TRUE(scan_arguments(close)->self_check_close);
    // The two switches are independent, although one name is the beginning of the other.
    EXPECT_FALSE(scan_arguments(close)->self_check);
}

TEST(ScanArguments, ProgramPathCountsForTheSwitches) {
    // The switch stands where the program path normally is, which shows that the scan for modes
    // starts at the first element.
    const std::vector<std::string_view> args{"--shop-server-daemon"};
    EXPECT_EQ(scan_arguments(args)->mode, ProcessMode::shop_server_daemon);
}

TEST(ScanArguments, LoopbackTransport) {
    const std::vector<std::string_view> picked{"korva", "--ipc-http", "127.0.0.1:0"};
    ASSERT_TRUE(scan_arguments(picked)->ipc_http.has_value());
    // Port 0 is kept as given, as the request for a free port.
    EXPECT_EQ(scan_arguments(picked)->ipc_http->port, 0);
    const std::vector<std::string_view> fixed{"korva", "--ipc-http", "127.0.0.1:65535"};
    EXPECT_EQ(scan_arguments(fixed)->ipc_http->port, 65535);

    for (std::string_view bad : {"0.0.0.0:8080", "localhost:8080", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:80x",
                                 "127.0.0.1", "127.0.0.10:80", ""}) {
        std::vector<std::string_view> args{"korva", "--ipc-http"};
        // The empty entry stands for `--ipc-http` as the last argument, with no value after it.
        // The error then shows an empty pair of quotes.
        if (!bad.empty()) args.push_back(bad);
        const auto options = scan_arguments(args);
        ASSERT_FALSE(options.has_value()) << bad;
        EXPECT_EQ(options.error(), "--ipc-http takes 127.0.0.1:PORT with PORT from 0 to 65535 (0 picks a free port), "
                                   "not \"" + std::string(bad) + "\"");
    }
}

}  // namespace
}  // namespace korva::main
