// The client sync daemon's lease, the window's heartbeat and the autostart entries.

#include <gtest/gtest.h>

#include "platform/autostart.hpp"
#include "platform/clock.hpp"
#include "storage/daemon_autostart.hpp"
#include "storage/daemon_control.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/station_lifecycle.hpp"
#include "storage_fixture.hpp"
#include "support/fake_system.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Drives the client sync daemon's lease, the daemon itself and the autostart entries on the
// fixture's own folders. The lease tests write the lease text by hand and check how it is judged,
// marked or deleted. The daemon runs inside the test process, so each run has to meet one of its
// ending conditions or the test would hang. Autostart entries are registered through the fake
// system or the fixture's state and then looked up where they should have landed.
class LanRoles : public test::StationTest {};

TEST_F(LanRoles, LeaseFreshness) {
    // The cases put the age limit between 9 s and 10.5 s. Time runs on while the loop writes
    // files, so the 9,000 ms case leaves some room for a slow disk. A time ahead of the clock
    // still counts as fresh.
    const std::uint64_t now = platform::now_unix_ms();
    struct Case {
        std::string lease;
        bool fresh;
    } cases[] = {
        {"RUNNING:" + std::to_string(now - 9'000), true},
        {" RUNNING:+" + std::to_string(now - 1'000) + " ", true},
        {"RUNNING:" + std::to_string(now + 60'000), true},
        {"RUNNING:" + std::to_string(now - 10'500), false},
        {"RUNNING:", false},
        {"RUNNING:-5", false},
        {"RUNNING:12 34", false},
        {"STOP", false},
    };
    for (const auto& c : cases) {
        write_file(data_dir() / "client-sync-daemon.lease", c.lease);
        EXPECT_EQ(storage::client_sync_lease_is_fresh(data_dir()), c.fresh) << c.lease;
    }
    // A missing lease reads as not fresh, the same answer as for malformed text.
    fs::remove(data_dir() / "client-sync-daemon.lease");
    EXPECT_FALSE(storage::client_sync_lease_is_fresh(data_dir()));
}

TEST_F(LanRoles, StopMarksAnExistingLeaseOnly) {
    // With no lease there is nothing to stop, and none may be created: a new "STOP" would end the
    // next daemon that starts.
    storage::stop_client_sync_daemon(state(), data_dir());
    EXPECT_FALSE(fs::exists(data_dir() / "client-sync-daemon.lease"));
    write_file(data_dir() / "client-sync-daemon.lease", "RUNNING:1");
    storage::stop_client_sync_daemon(state(), data_dir());
    EXPECT_EQ(test::read_file(data_dir() / "client-sync-daemon.lease"), "STOP");
}

TEST_F(LanRoles, DaemonEndsOnStopAndOutsideTheClientMode) {
    test::FakeSystem system(environment());
    storage::ShopServerManagedState station(system.calls());
    // A "STOP" left behind: the next daemon deletes it and ends at once.
    write_file(data_dir() / "client-sync-daemon.lease", "STOP");
    storage::run_client_sync_daemon(station, data_dir());
    EXPECT_FALSE(fs::exists(data_dir() / "client-sync-daemon.lease"));
    // Not a client: the daemon removes its entry and lease and ends. The entry is registered while
    // a fresh lease stands, so the registration starts no daemon of its own.
    const fs::path lease = data_dir() / "client-sync-daemon.lease";
    station.set_daemon_executable(fs::path("/opt/korva/bin/korva"));
    write_file(lease, "RUNNING:" + std::to_string(platform::now_unix_ms()));
    storage::register_client_sync_autostart(station, data_dir());
    ASSERT_TRUE(system.autostart_entry("KorvaClientOutboxSync"));
    EXPECT_TRUE(system.starts().empty());
    write_file(lease, "RUNNING:1");  // gone stale: the next daemon takes over
    storage::run_client_sync_daemon(station, data_dir());
    EXPECT_FALSE(fs::exists(lease));
    EXPECT_FALSE(system.autostart_entry("KorvaClientOutboxSync"));
}

TEST_F(LanRoles, AutostartEntries) {
    const platform::AutostartEntry entry{
        .name = "KorvaShopServer",
        .title = "Korva LAN host",
        .executable = "/opt/korva/bin/korva",
        .arguments = {"--shop-server-daemon", "--data-dir", "/home/saw/.local/share/com.tornexa.kavrellopt"},
    };
    EXPECT_EQ(platform::autostart_file_text(entry),
              test::read_file(fs::path(KORVA_SOURCE_DIR) / "app/tests/storage/golden/KorvaShopServer.desktop"));
    // A quote or a dollar sign gets two backslashes in the file: the desktop entry's string rules
    // halve them, and the quoting rules of Exec use up the one that is left. A percent sign is
    // doubled, as a single one would begin a field code.
    EXPECT_EQ(platform::autostart_file_text({.name = "x", .title = "t", .executable = "/a b/k\"$%", .arguments = {}}),
              "[Desktop Entry]\nType=Application\nName=t\nExec=\"/a b/k\\\\\"\\\\$%%\"\nTerminal=false\n"
              "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
    storage::register_host_autostart(state(), "/opt/korva/bin/korva", data_dir());
    // The entry belongs to the session's config folder, so it is looked for there although the
    // data folder was handed in.
    const fs::path file = root() / "config" / "autostart" / "KorvaShopServer.desktop";
    EXPECT_NE(test::read_file(file).find("--shop-server-daemon"), std::string::npos);
    storage::unregister_host_autostart(state());
    EXPECT_FALSE(fs::exists(file));
    storage::unregister_host_autostart(state());  // a missing entry is fine
}

}  // namespace
}  // namespace korva
