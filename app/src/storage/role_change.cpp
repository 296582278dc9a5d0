/*
 * Takes a station out of its LAN roles in a fixed order: client side, autostart entry, in-process
 * host, host daemon.
 */
#include "storage/role_change.hpp"

#include "storage/daemon_autostart.hpp"
#include "storage/daemon_control.hpp"
#include "storage/in_process_host.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

void leave_lan_roles(const fs::path& data_dir, const StorageConfig& loaded, ShopServerManagedState& station, RoleChange change) {
    if (!change.keeps_client) {
        clear_offline_state(station);
        stop_client_sync_daemon(station, data_dir);
    }
    if (!change.keeps_host_autostart) unregister_host_autostart(station);
    stop_in_process_host(station);
    // With a default `change`, a station whose loaded mode is not LAN_HOST skips this stop.
    if (change.stops_any_host_daemon || loaded.mode == StorageMode::LAN_HOST) stop_host_daemon(station, loaded);
}

}  // namespace korva::storage
