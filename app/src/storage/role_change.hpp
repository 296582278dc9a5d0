#pragma once

// Changing a station's LAN role: what the change keeps of the roles it leaves, and the leaving.

#include <filesystem>

#include "storage/station.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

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
void leave_lan_roles(const std::filesystem::path& data_dir, const StorageConfig& loaded, ShopServerManagedState& station,
                     RoleChange change = {});

}  // namespace korva::storage
