#pragma once

// What the window process does for storage when it starts and when its main window closes.

#include <chrono>
#include <filesystem>
#include <optional>

namespace korva::storage {

// Converts "workspace-vault.kavvault.json" into "workspace.kavdb" once, when no vault exists
// yet, and renames the old file to "workspace-vault.kavvault.migrated.bak". Silent.
void migrate_legacy_vault(const std::filesystem::path& data_dir);

// The setup hook's storage steps: the legacy migration, then the station's LAN role.
void run_storage_setup();

// The window-close hook: the heartbeat goes; a client with queued commits hands them to the
// client sync daemon. May run twice for one close.
void on_main_window_closed();

// The station's LAN role brought back at start-up: a host ensures its host, a client with queued
// commits hands them to the client sync daemon.
void restore_lan_on_startup();

inline constexpr int kDaemonWaits = 12;
inline constexpr std::chrono::milliseconds kDaemonWait{250};
// A host that keeps failing is tried at most every 3 s × 2^4 = 48 s.
inline constexpr int kDaemonMaxBackoffSteps = 4;

// The --client-sync-daemon process: sends the outbox while no window is open, ends when it is
// empty, when the station leaves LAN_CLIENT, or on "STOP" in its lease.
void run_client_sync_daemon(const std::optional<std::filesystem::path>& data_dir);

}  // namespace korva::storage
