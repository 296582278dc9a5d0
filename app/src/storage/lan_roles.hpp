#pragma once

// The station's LAN roles as the storage commands see them: the host that answers for this
// station, the client sync daemon's lease, the window's heartbeat and the autostart entries.

#include <cstdint>
#include <expected>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

inline constexpr std::string_view kHostAutostartName = "KorvaShopServer";
inline constexpr std::string_view kClientSyncAutostartName = "KorvaClientOutboxSync";
inline constexpr std::uint64_t kLeaseFreshMs = 10'000;
inline constexpr std::uint64_t kHeartbeatFreshMs = 8'000;
inline constexpr std::string_view kLeaseRunningPrefix = "RUNNING:";
inline constexpr std::string_view kLeaseStop = "STOP";

// What the status shows of a host answering for this station.
struct HostView {
    bool running = false;
    std::vector<kavdb::ConnectedClientInfo> connected_clients;
    std::optional<std::uint64_t> revision;
    std::vector<std::string> endpoints;
};
HostView view_station_host(const StorageConfig& config, Station& station);

// Housekeeping: every failure is ignored.
void write_ui_heartbeat(const std::filesystem::path& data_dir);
bool client_sync_lease_is_fresh(const std::filesystem::path& data_dir);
void stop_client_sync_daemon(Station& station, const std::filesystem::path& data_dir);
void unregister_host_autostart(Station& station);
void unregister_client_sync_autostart(Station& station);
void register_host_autostart(Station& station, const std::filesystem::path& executable,
                             const std::filesystem::path& data_dir);

// Ensures a host answers for this station on 127.0.0.1: reuses a daemon of this build and label,
// else replaces or starts one, else runs the host inside this process.
Result<kavdb::ShopHeadResponse> ensure_host_daemon(const main::AppHandle* app,
                                                                        Station& station,
                                                                        const StorageConfig& config);
// Asks whatever answers on the port with the PIN to shut down, and waits a little for it.
void stop_host_daemon(const Station& station, const StorageConfig& config);
std::shared_ptr<shop_server::HostShared> in_process_host(Station& station);
void stop_in_process_host(Station& station);
Result<void> spawn_background_daemon(Station& station, const std::filesystem::path& executable,
                                                         std::string_view daemon_switch,
                                                         const std::filesystem::path& data_dir);
// Writes the client sync daemon's entry and starts it unless its lease is fresh.
void register_client_sync_autostart(Station& station, const std::filesystem::path& data_dir);

// The blocking tasks of the vault commands on a host station.
Result<kavdb::KavDbDocument> host_load_task(const main::AppHandle* app, Station& station,
                                                                const StorageConfig& config);
Result<kavdb::KavDbDocument> host_save_task(const main::AppHandle* app, Station& station,
                                                                const StorageConfig& config, std::uint64_t base_revision,
                                                                const kavdb::KavDbDocument& document,
                                                                const std::optional<kavdb::StockTransactionDelta>& delta);
// Nothing when the host's revision equals a known revision that is not 0.
Result<std::optional<kavdb::KavDbDocument>> client_host_sync_task(
    const main::AppHandle* app, Station& station, const StorageConfig& config, std::uint64_t known_revision);

// What a change of role keeps of the roles it leaves.
struct RoleChange {
    // Connecting as a client again: the offline state and the client sync daemon stay.
    bool keeps_client = false;
    // Starting the host again: its autostart entry stays until the host writes it afresh.
    bool keeps_host_autostart = false;
    // Stopping the host: whatever answers on the host's port is asked to stop, whatever the mode.
    bool stops_any_host_daemon = false;
};

// Everything a station does for a LAN role, stopped, but for what `change` keeps: the offline
// state, the client sync daemon and its entry, the host's entry, the in-process host and, when
// `loaded` is a host's configuration, the host daemon.
void leave_lan_roles(const std::filesystem::path& data_dir, const StorageConfig& loaded, Station& station,
                     RoleChange change = {});

}  // namespace korva::storage
