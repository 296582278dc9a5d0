#pragma once

// The autostart entries that start the station's daemons when the user logs in: the LAN host's
// and the client sync daemon's. Housekeeping: every failure is ignored.

#include <filesystem>
#include <string_view>

#include "storage/station.hpp"

namespace korva::storage {

inline constexpr std::string_view kHostAutostartName = "KorvaShopServer";
inline constexpr std::string_view kClientSyncAutostartName = "KorvaClientOutboxSync";

void register_host_autostart(ShopServerManagedState& station, const std::filesystem::path& executable,
                             const std::filesystem::path& data_dir);
void unregister_host_autostart(ShopServerManagedState& station);
// Writes the client sync daemon's entry and starts it unless its lease is fresh.
void register_client_sync_autostart(ShopServerManagedState& station, const std::filesystem::path& data_dir);
void unregister_client_sync_autostart(ShopServerManagedState& station);

}  // namespace korva::storage
