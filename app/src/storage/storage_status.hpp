#pragma once

// Where the active vault is, whether it can be reached, and the state of the station's LAN role:
// the answer of every storage command.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "kavdb/wire.hpp"
#include "storage/kept_aside.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

inline constexpr std::string_view kSharedPathUnreachable = "Shared folder or USB path is currently unreachable.";
// A shared file this station has worked on is gone: an unmounted or deleted share.
inline constexpr std::string_view kSharedVaultNotReachable = "The shared vault is not reachable.";
inline constexpr std::string_view kVaultFolderReadOnly = "The vault's folder is read-only: changes cannot be saved.";
inline constexpr std::string_view kHostNotRunning = "LAN Shop Server is configured but not running.";

struct StorageStatus {
    StorageMode mode = StorageMode::APP_DATA_DEFAULT;
    std::string active_vault_path;
    std::string default_vault_path;
    std::string backups_dir;
    std::string machine_label;
    bool reachable = false;
    bool file_exists = false;
    std::optional<std::uint64_t> last_modified_unix_ms;
    std::optional<std::uint64_t> file_size_bytes;
    std::uint64_t current_revision = 1;
    std::optional<std::string> error;
    bool host_running = false;
    std::uint16_t host_port = shop_server::kDefaultPort;
    std::string host_pin;
    std::vector<std::string> host_endpoints;
    std::optional<std::string> remote_host;
    std::vector<kavdb::ConnectedClientInfo> connected_clients;
    bool offline_mode_active = false;
    bool offline_cache_available = false;
    std::uint64_t pending_offline_count = 0;
    // What the status line tells: the newest few set-aside commits and copies this station kept,
    // oldest first, until someone deals with them (kept_aside_for_status).
    std::vector<KeptAside> kept_aside;
    // Everything set aside and kept, as the storage dialog lists it (get_kept_aside).
    std::uint64_t kept_aside_count = 0;
    // The most a station loads; `file_size_bytes` is the sealed workspace measured against it.
    // Near full from kVaultNearFullPercent of it on; too large, the vault opens nowhere.
    std::uint64_t vault_limit_bytes = kMaxVaultFileBytes;
    bool vault_near_full = false;
    bool vault_too_large = false;

    friend bool operator==(const StorageStatus&, const StorageStatus&) = default;

    static constexpr std::string_view json_name = "StorageStatus";
    static constexpr auto json_fields() {
        using S = StorageStatus;
        return std::tuple{
            json::field("mode", &S::mode),
            json::field("active_vault_path", &S::active_vault_path),
            json::field("default_vault_path", &S::default_vault_path),
            json::field("backups_dir", &S::backups_dir),
            json::field("machine_label", &S::machine_label),
            json::field("reachable", &S::reachable),
            json::field("file_exists", &S::file_exists),
            json::field("last_modified_unix_ms", &S::last_modified_unix_ms, json::optional),
            json::field("file_size_bytes", &S::file_size_bytes, json::optional),
            json::field("current_revision", &S::current_revision),
            json::field("error", &S::error, json::optional),
            json::field("host_running", &S::host_running),
            json::field("host_port", &S::host_port),
            json::field("host_pin", &S::host_pin),
            json::field("host_endpoints", &S::host_endpoints),
            json::field("remote_host", &S::remote_host, json::optional),
            json::field("connected_clients", &S::connected_clients),
            json::field("offline_mode_active", &S::offline_mode_active),
            json::field("offline_cache_available", &S::offline_cache_available),
            json::field("pending_offline_count", &S::pending_offline_count),
            json::field("kept_aside", &S::kept_aside, json::defaulted),
            json::field("kept_aside_count", &S::kept_aside_count, json::defaulted),
            json::field("vault_limit_bytes", &S::vault_limit_bytes, json::defaulted),
            json::field("vault_near_full", &S::vault_near_full, json::defaulted),
            json::field("vault_too_large", &S::vault_too_large, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(StorageStatus)
};

// Never fails: a host that does not answer counts as none, an unreadable vault gives
// revision 1, an unreadable outbox 0 queued commits.
StorageStatus build_storage_status(const std::filesystem::path& data_dir, const StorageConfig& config,
                                   ShopServerManagedState& station, std::optional<std::string> error = std::nullopt);

// get_storage_status: the status of the data folder's configuration.
StorageStatus get_storage_status(ShopServerManagedState& station);

// list_kept_aside: everything set aside and kept for the vault in use, oldest first; only the
// storage dialog asks, never a poll.
std::vector<KeptAside> get_kept_aside(ShopServerManagedState& station);

}  // namespace korva::storage
