/*
 * Builds the one answer that tells where the active vault is and how the station stands in its LAN
 * role. The configuration is resolved to paths first, then file facts, the host's view and a
 * client's cache and outbox are gathered. That order matters: reachability reads file_exists and
 * host_running, and the error text reads reachability. A status call also has effects: a client's
 * writes the UI heartbeat, and a vault that had to be read is noted in the station's glances for
 * later calls.
 */
#include "storage/storage_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.hpp"
#include "shop_server/endpoints.hpp"
#include "storage/data_folder.hpp"
#include "storage/daemon_control.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(StorageStatus)

namespace {

namespace fs = std::filesystem;

void read_file_metadata(const fs::path& path, StorageStatus& status) {
    struct stat info{};
    // On failure the defaults stay: file_exists is false, and size and time are absent rather than
    // zero.
    if (stat(path.c_str(), &info) != 0) return;
    status.file_exists = S_ISREG(info.st_mode);
    status.file_size_bytes = static_cast<std::uint64_t>(info.st_size);
    // A time before 1970 would wrap to a huge unsigned number, so it stays absent. 1700 s and
    // 250,000,000 ns give 1,700,250 ms.
    if (info.st_mtim.tv_sec >= 0) {
        status.last_modified_unix_ms = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000u +
                                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000u;
    }
}

bool shared_path_reachable(const fs::path& vault, bool file_exists) {
    const fs::path parent = vault.parent_path();
    if (parent.empty()) return false;
    // The error_code forms keep a share that fails in mid-question from throwing; a failed check
    // counts as not reachable.
    std::error_code error;
    if (!fs::exists(parent, error)) return false;
    return file_exists || fs::is_directory(parent, error);
}

// Whether a save could replace the vault: its folder takes new files (a rename then replaces
// the file whatever its own mode).
bool vault_writable(const fs::path& vault) {
    const fs::path parent = vault.parent_path();
    // AT_EACCESS asks with the effective user and group, the ones a real write is judged by; plain
    // access rules use the real ones.
    return !parent.empty() && faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) == 0;
}

std::uint64_t vault_revision(ShopServerManagedState& station, const fs::path& vault) {
    if (auto meta = station.vault_glances.unchanged(vault)) return meta->revision;
    // Stamped before the read: if the file is replaced in between, the noted stamp is the older
    // one and the new file does not pass as unchanged.
    const auto stamp = stamp_of(vault);
    auto read = read_vault_file(vault);
    if (!read || !*read) return 1;
    if (stamp) station.vault_glances.note(vault, *stamp, (*read)->meta);
    return (*read)->meta.revision;
}

}  // namespace

StorageStatus build_storage_status(const fs::path& data_dir, const StorageConfig& config,
                                   ShopServerManagedState& station, std::optional<std::string> error) {
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    const bool client = config.mode == StorageMode::LAN_CLIENT;
    if (client) write_ui_heartbeat(data_dir);

    StorageStatus status;
    read_file_metadata(paths.active_vault, status);
    status.vault_limit_bytes = station.vault_file_limit;
    if (status.file_exists && status.file_size_bytes) {
        const std::uint64_t size = *status.file_size_bytes;
        status.vault_too_large = size > status.vault_limit_bytes;
        // Compared in whole bytes times a hundred: no rounding puts a vault on the wrong side.
        status.vault_near_full = size * 100 >= status.vault_limit_bytes * kVaultNearFullPercent;
    }

    const HostView host = view_station_host(config, station);
    status.host_running = host.running;
    status.connected_clients = host.connected_clients;
    status.host_endpoints = host.endpoints;
    // A running host's revision goes before the file's; one that is absent or 0 falls back to the
    // vault.
    status.current_revision =
        host.revision && *host.revision != 0 ? *host.revision : vault_revision(station, paths.active_vault);

    if (client) {
        std::error_code ignored;
        status.offline_cache_available = fs::is_regular_file(paths.remote_cache, ignored);
        status.pending_offline_count = queued_commit_count(data_dir / kOutboxFileName);
    }

    switch (config.mode) {
    case StorageMode::APP_DATA_DEFAULT: status.reachable = true; break;
    case StorageMode::CUSTOM_FILE_PATH:
        status.reachable = shared_path_reachable(paths.active_vault, status.file_exists);
        // An empty folder where the share was mounted is not the share.
        if (!status.file_exists && shared_vault_seen(data_dir, paths.active_vault)) status.reachable = false;
        break;
    case StorageMode::LAN_HOST: status.reachable = status.host_running; break;
    // Left false for now: a client's reachability follows from its error, settled below.
    case StorageMode::LAN_CLIENT: break;
    }

    if (client) {
        // The caller's error, from the operation it just tried, wins over the station's own
        // offline reason.
        status.error = error ? std::move(error) : offline_reason(station);
        status.reachable = !status.error;
        // The flag alone is not enough: without an error the client counts as online, even while
        // the flag is still set.
        status.offline_mode_active = status.error && station.offline_mode_active.load();
    } else if (error) {
        // Outside client mode a caller's error changes the text only; reachable keeps what the
        // switch decided.
        status.error = std::move(error);
    } else if (config.mode == StorageMode::CUSTOM_FILE_PATH && !status.reachable) {
        // A vault seen before and now gone gets its own text; one never seen, or still present,
        // points to the folder.
        status.error = std::string(status.file_exists || !shared_vault_seen(data_dir, paths.active_vault)
                                       ? kSharedPathUnreachable
                                       : kSharedVaultNotReachable);
    } else if ((config.mode == StorageMode::CUSTOM_FILE_PATH || config.mode == StorageMode::APP_DATA_DEFAULT) &&
               !vault_writable(paths.active_vault)) {
        // Only a warning about saving: reachable stays true, since the vault can still be read.
        status.error = std::string(kVaultFolderReadOnly);
    } else if (config.mode == StorageMode::LAN_HOST && !status.host_running) {
        status.error = std::string(kHostNotRunning);
    }

    status.mode = config.mode;
    // A client shows the host it works with, not the local cache file that its active path
    // resolves to.
    status.active_vault_path =
        client && config.remote_host ? *config.remote_host : platform::path_text(paths.active_vault);
    status.default_vault_path = platform::path_text(paths.default_vault);
    status.backups_dir = platform::path_text(paths.backups_dir);
    status.machine_label = config.machine_label;
    status.host_port = config.host_port;
    status.host_pin = config.host_pin;
    status.remote_host = config.remote_host;
    const std::vector<KeptAside> kept = list_kept_aside(data_dir, paths.active_vault);
    status.kept_aside = kept_aside_for_status(kept, config.machine_label);
    status.kept_aside_count = kept.size();
    return status;
}

StorageStatus get_storage_status(ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    return build_storage_status(data_dir, load_storage_config(data_dir), station);
}

std::vector<KeptAside> get_kept_aside(ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    // Needs only the resolved path, so unlike a status call it writes no heartbeat and looks at no
    // host.
    return list_kept_aside(data_dir, resolve_vault_paths(data_dir, load_storage_config(data_dir)).active_vault);
}

}  // namespace korva::storage
