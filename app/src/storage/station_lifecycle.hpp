#pragma once

// What the window process does for storage when it starts and when its main window closes.

#include <filesystem>

namespace korva::storage {

// Converts "workspace-vault.kavvault.json" into "workspace.kavdb" once, when no vault exists
// yet, and renames the old file to "workspace-vault.kavvault.migrated.bak". Silent.
void migrate_legacy_vault(const std::filesystem::path& data_dir);

// The setup hook's storage steps: the legacy migration, then the station's LAN role.
void run_storage_setup();

// The window-close hook: the heartbeat goes; a client with queued commits hands them to the
// client sync daemon. May run twice for one close.
void on_main_window_closed();

}  // namespace korva::storage
