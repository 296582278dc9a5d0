/*
 * Builds the login entries of the two daemons and passes them to the station's system object,
 * which writes or removes them by name. Both command lines carry a daemon switch followed by the
 * data folder switch and its path, so a daemon started at login works on the folder it was
 * registered for. Results are dropped, so a caller goes on whether or not an entry was written.
 */
#include "storage/daemon_autostart.hpp"

#include <string>

#include "base/app_config.hpp"
#include "storage/daemon_control.hpp"
#include "storage/heartbeat_lease.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

void register_host_autostart(ShopServerManagedState& station, const fs::path& executable, const fs::path& data_dir) {
    (void)station.system.write_autostart_entry({
        .name = std::string(kHostAutostartName),
        .title = "Korva LAN host",
        .executable = executable,
        .arguments = {std::string(main::kShopServerDaemonSwitch), std::string(main::kDataDirSwitch), data_dir.native()},
    });
}

void unregister_host_autostart(ShopServerManagedState& station) { (void)station.system.remove_autostart_entry(kHostAutostartName); }

void register_client_sync_autostart(ShopServerManagedState& station, const fs::path& data_dir) {
    // Without the executable's path there is nothing to register or start, so the call ends here.
    auto executable = station.daemon_executable();
    if (!executable) return;
    (void)station.system.write_autostart_entry({
        .name = std::string(kClientSyncAutostartName),
        .title = "Korva offline outbox sync",
        .executable = *executable,
        .arguments = {std::string(main::kClientSyncDaemonSwitch), std::string(main::kDataDirSwitch), data_dir.native()},
    });
    // The entry only acts at a login, so a daemon is also started now, unless a lease younger than
    // 10 seconds shows one running.
    if (!client_sync_lease_is_fresh(data_dir)) {
        (void)spawn_background_daemon(station, *executable, main::kClientSyncDaemonSwitch, data_dir);
    }
}

void unregister_client_sync_autostart(ShopServerManagedState& station) {
    (void)station.system.remove_autostart_entry(kClientSyncAutostartName);
}

}  // namespace korva::storage
