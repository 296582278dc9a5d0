#pragma once

// What the window process does for storage when it starts and when its main window closes.

#include <chrono>
#include <filesystem>
#include <optional>

#include "base/app_handle.hpp"
#include "storage/station.hpp"

namespace korva::storage {

// Converts "workspace-vault.kavvault.json" into "workspace.kavdb" once, when no vault exists
// yet, and renames the old file to "workspace-vault.kavvault.migrated.bak". Silent.
void migrate_legacy_vault(const std::filesystem::path& data_dir);

// The setup hook's storage steps: the legacy migration, then the station's LAN role. `app` is
// the window's own handle: an in-process host started here tells that window of every commit. It
// must outlive the station's storage work (the bridge's handle does).
void run_storage_setup(ShopServerManagedState& station, const main::AppHandle& app);

// The window-close hook: the heartbeat goes; a client with queued commits hands them to the
// client sync daemon. May run twice for one close.
void on_main_window_closed(ShopServerManagedState& station);

// The station's LAN role brought back at start-up: a host ensures its host, a client with queued
// commits hands them to the client sync daemon. Bounded: a port held by a program that does not
// answer is reported within seconds.
void restore_lan_on_startup(ShopServerManagedState& station, const main::AppHandle& app);
// The same with the handle of the station's storage set-up (after an update stopped the daemons).
void restore_lan_on_startup(ShopServerManagedState& station);

inline constexpr int kDaemonWaits = 12;
inline constexpr std::chrono::milliseconds kDaemonWait{250};
// A host that keeps failing is tried at most every 3 s × 2^4 = 48 s.
inline constexpr int kDaemonMaxBackoffSteps = 4;

// The --client-sync-daemon process (its data folder: the one given, else the window's): sends the outbox while no window is open, ends when it is
// empty, when the station leaves LAN_CLIENT, or on "STOP" in its lease.
void run_client_sync_daemon(ShopServerManagedState& station, const std::optional<std::filesystem::path>& data_dir);

}  // namespace korva::storage
