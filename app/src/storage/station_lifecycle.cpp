/*
 * Takes a station through start-up, the closing of its window and the background sending of queued
 * commits. Start-up converts an old vault, then brings back the LAN role named in the config.
 * Window and sync daemon share no memory: they meet through files in the data folder, where the
 * heartbeat says the window is open, the lease says a daemon runs or must stop, and the outbox
 * holds what is unsent.
 */
#include "storage/station_lifecycle.hpp"

#include <thread>

#include <fmt/format.h>

#include "base/app_handle.hpp"
#include "json/decimal.hpp"
#include "kavdb/legacy.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "shop_server/endpoints.hpp"
#include "shop_server/lan_client.hpp"
#include "storage/data_folder.hpp"
#include "storage/host_vault.hpp"
#include "storage/daemon_autostart.hpp"
#include "storage/daemon_control.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_files.hpp"
#include "storage/station_identity.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

namespace {

// The conversion's stamp when the clock reads before 1970: the old format's own choice.
constexpr std::uint64_t kMigrationTimeBeforeEpoch = 5573589319906;

}  // namespace

// Each failure returns silently with the old file still in place, so the next start tries again.
void migrate_legacy_vault(const fs::path& data_dir) {
    const fs::path target = data_dir / kVaultFileName;
    const fs::path legacy = data_dir / kLegacyVaultFileName;
    std::error_code error;
    // The link itself is examined, so even a dangling link at the vault's name blocks the
    // conversion.
    if (fs::exists(fs::symlink_status(target, error))) return;
    if (!fs::exists(legacy, error)) return;
    // Far larger than any real old vault: refused unread, as the converter would refuse it.
    if (fs::file_size(legacy, error) > kavdb::kMaxLegacyVaultBytes) return;
    auto content = platform::read_whole_file(legacy);
    if (!content) return;
    const std::uint64_t clock = platform::now_unix_ms();
    const std::uint64_t now = clock == 0 ? kMigrationTimeBeforeEpoch : clock;
    auto document = kavdb::migrate_legacy_vault(*content, now);
    if (!document) return;
    auto sealed = seal_document(*document);
    if (!sealed) return;
    if (!write_vault_with_backups(target, *sealed, data_dir / kBackupsFolderName)) return;
    // Renamed only after the new vault is written. If this step is lost, the vault now present
    // stops a second conversion.
    fs::rename(legacy, data_dir / kLegacyMigratedFileName, error);
}

void run_storage_setup(ShopServerManagedState& station, const main::AppHandle& app) {
    station.set_window_app(&app);
    const fs::path data_dir = station.data_dir();
    // Must precede the restoring: a host started first would not find the converted vault.
    migrate_legacy_vault(data_dir);
    restore_lan_on_startup(station, app);
}

void restore_lan_on_startup(ShopServerManagedState& station) { restore_lan_on_startup(station, station.window_app()); }

void restore_lan_on_startup(ShopServerManagedState& station, const main::AppHandle& app) {
    const fs::path data_dir = station.data_dir();
    const StorageConfig config = load_storage_config(data_dir);
    if (config.mode == StorageMode::LAN_HOST) {
        // Without a usable vault no host daemon is started.
        if (!prepare_host_vault(data_dir / kVaultFileName, data_dir / kBackupsFolderName, config.machine_label)) return;
        if (auto ensured = ensure_host_daemon(&app, station, config); !ensured) {
            station.log(diagnostics::LogLevel::ERROR,
                        fmt::format("LAN Atölye Sunucusu arka plan servisi başlatılamadı (port {})", config.host_port),
                        ensured.error());
            return;
        }
        std::string endpoints;
        for (const auto& endpoint : shop_server::probe_local_endpoints(config.host_port)) {
            endpoints += (endpoints.empty() ? "" : ", ") + endpoint;
        }
        station.log(diagnostics::LogLevel::INFO, fmt::format("LAN Atölye Sunucusu arka plan servisi hazır (port {})", config.host_port),
                    fmt::format("endpoints={}", endpoints));
    } else if (config.mode == StorageMode::LAN_CLIENT) {
        // Tells a running sync daemon that the window is open, so it leaves the queue alone.
        write_ui_heartbeat(data_dir);
        if (queued_commit_count(data_dir / kOutboxFileName) > 0) register_client_sync_autostart(station, data_dir);
    }
}

void on_main_window_closed(ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    std::error_code ignored;
    // Removed at once, so that the daemon need not wait for the last beat to grow old before it
    // sends.
    fs::remove(data_dir / kHeartbeatFileName, ignored);
    const StorageConfig config = load_storage_config(data_dir);
    if (config.mode == StorageMode::LAN_CLIENT && queued_commit_count(data_dir / kOutboxFileName) > 0) {
        register_client_sync_autostart(station, data_dir);
    }
}

namespace {

// A heartbeat that is missing, unreadable or not a number counts as a closed window, as does one
// too old.
bool window_is_open(const fs::path& data_dir) {
    auto text = platform::read_whole_file(data_dir / kHeartbeatFileName);
    if (!text) return false;
    const auto beat = json::parse_decimal<std::uint64_t>(platform::trim_unicode_whitespace(*text));
    return beat && platform::stamp_is_fresh(*beat, kHeartbeatFreshMs);
}

bool lease_says_stop(const fs::path& lease) {
    auto text = platform::read_whole_file(lease);
    return text && platform::trim_unicode_whitespace(*text) == kLeaseStop;
}

// For a daemon with no work left: the autostart goes too. A daemon told to stop leaves without
// this, and its autostart stays as it was.
void end_daemon(ShopServerManagedState& station, const fs::path& lease) {
    unregister_client_sync_autostart(station);
    std::error_code ignored;
    fs::remove(lease, ignored);
}

}  // namespace

void run_client_sync_daemon(ShopServerManagedState& station, const std::optional<fs::path>& data_dir_option) {
    const fs::path data_dir = data_dir_option ? *data_dir_option : station.data_dir();
    (void)platform::create_folders(data_dir, kDataFolderMode);
    // A fresh lease belongs to another daemon, so this one leaves without touching it; two would
    // send the same queue.
    if (client_sync_lease_is_fresh(data_dir)) return;
    const fs::path lease = data_dir / kLeaseFileName;
    const fs::path outbox = data_dir / kOutboxFileName;
    const auto renew_lease = [&] {
        (void)platform::write_file_atomically(lease, fmt::format("{}{}", kLeaseRunningPrefix, platform::now_unix_ms()),
                                              kVaultFileMode);
    };
    // Tries in a row that the host did not take: each one doubles the pause before the next.
    int failed_tries = 0;
    while (true) {
        std::error_code ignored;
        // Read before the renewal, which would overwrite the word to stop.
        if (lease_says_stop(lease)) {
            fs::remove(lease, ignored);
            return;
        }
        renew_lease();
        const StorageConfig config = load_storage_config(data_dir);
        if (config.mode != StorageMode::LAN_CLIENT) return end_daemon(station, lease);
        auto queued = read_outbox(outbox);
        if (!queued) {
            // Unreadable is not empty: kept aside for whoever can still read it.
            set_outbox_aside(outbox, kDamagedOutboxSuffix, queued.error());
            return end_daemon(station, lease);
        }
        if (!*queued || (*queued)->items.empty()) {
            fs::remove(outbox, ignored);
            return end_daemon(station, lease);
        }
        // Frees the loaded commits before the long pause; the flush gets the outbox by its path.
        queued->reset();
        bool failed = false;
        // With the window open the round is idle, not failed, so the pause stays short.
        if (!window_is_open(data_dir) && config.remote_host && config.remote_pin) {
            // Assumed until something gets through: a host that does not answer leaves it set.
            failed = true;
            if (auto head = shop_server::fetch_head(*config.remote_host, *config.remote_pin, config.machine_label)) {
                const VaultPaths paths = resolve_vault_paths(data_dir, config);
                const FlushOutcome flushed =
                    flush_outbox({.host = *config.remote_host, .pin = *config.remote_pin, .label = config.machine_label,
                                  .outbox = outbox, .remote_cache = paths.remote_cache,
                                  .backups_dir = paths.backups_dir, .skip_head = true,
                                  .known_revision = head->revision,
                                  .when_emptied = [&station] { unregister_client_sync_autostart(station); },
                                  .station = station_identity(data_dir)});
                if (queued_commit_count(outbox) == 0) return end_daemon(station, lease);
                // One commit sent or set aside is progress and resets the pause, even if others
                // remain.
                failed = flushed.sent == 0 && flushed.set_aside == 0;
            }
        }
        failed_tries = failed ? std::min(failed_tries + 1, kDaemonMaxBackoffSteps) : 0;
        // The shift doubles the count for each failure: after 0, 1, 2 and 3 it is 1, 2, 4 and 8
        // times `kDaemonWaits`, until the cap on `failed_tries` holds it. Short sleeps keep the
        // daemon quick to notice a stop.
        const int waits = kDaemonWaits << failed_tries;
        for (int i = 1; i <= waits; ++i) {
            std::this_thread::sleep_for(kDaemonWait);
            if (lease_says_stop(lease)) {
                fs::remove(lease, ignored);
                return;
            }
            // A lengthened pause would outlast the lease's freshness, so it is renewed after each
            // basic pause within it.
            if (i % kDaemonWaits == 0) renew_lease();
        }
    }
}

}  // namespace korva::storage
