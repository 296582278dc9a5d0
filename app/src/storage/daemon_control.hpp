#pragma once

// Starting and stopping the station's daemons, and what answers for this station on the host's
// port: a host daemon of this build, else a host inside this process.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "kavdb/wire.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

// What the status shows of a host answering for this station.
struct HostView {
    bool running = false;
    std::vector<kavdb::ConnectedClientInfo> connected_clients;
    std::optional<std::uint64_t> revision;
    std::vector<std::string> endpoints;
};
HostView view_station_host(const StorageConfig& config, ShopServerManagedState& station);

// Ensures a host answers for this station on 127.0.0.1: reuses a daemon of this build and label,
// else replaces or starts one, else runs the host inside this process.
Result<kavdb::ShopHeadResponse> ensure_host_daemon(const main::AppHandle* app,
                                                                        ShopServerManagedState& station,
                                                                        const StorageConfig& config);
// Asks whatever answers on the port with the PIN to shut down, and waits a little for it.
void stop_host_daemon(const ShopServerManagedState& station, const StorageConfig& config);
Result<void> spawn_background_daemon(ShopServerManagedState& station, const std::filesystem::path& executable,
                                                         std::string_view daemon_switch,
                                                         const std::filesystem::path& data_dir);
// Removes the daemon's entry and tells a running one by its lease to stop; failures are ignored.
void stop_client_sync_daemon(ShopServerManagedState& station, const std::filesystem::path& data_dir);

}  // namespace korva::storage
