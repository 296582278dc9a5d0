#pragma once

// The station's LAN roles as the storage commands see them: the host that answers for this
// station, the client sync daemon's lease, the window's heartbeat and the autostart entries.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavdb/wire.hpp"
#include "storage/managed_state.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

inline constexpr std::string_view kHostAutostartName = "KorvaShopServer";
inline constexpr std::string_view kClientSyncAutostartName = "KorvaClientOutboxSync";
inline constexpr std::string_view kShopServerDaemonSwitch = "--shop-server-daemon";
inline constexpr std::string_view kClientSyncDaemonSwitch = "--client-sync-daemon";
inline constexpr std::string_view kDataDirSwitch = "--data-dir";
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
HostView view_station_host(const StorageConfig& config, ShopServerManagedState& state);

// Housekeeping: every failure is ignored.
void write_ui_heartbeat(const std::filesystem::path& data_dir);
bool client_sync_lease_is_fresh(const std::filesystem::path& data_dir);
// A decimal time, trimmed, with an optional leading '+'; nothing otherwise.
std::optional<std::uint64_t> read_decimal_ms(std::string_view text);
void stop_client_sync_daemon(const std::filesystem::path& data_dir);
void unregister_host_autostart();
void unregister_client_sync_autostart();
void register_host_autostart(const std::filesystem::path& executable, const std::filesystem::path& data_dir);

// Everything a station does for a LAN role, stopped: the offline state, the client sync daemon
// and its entry, the host's entry, the in-process host and, when `was_host`, the host daemon.
void leave_lan_roles(const std::filesystem::path& data_dir, const StorageConfig& loaded,
                     ShopServerManagedState& state);

}  // namespace korva::storage
