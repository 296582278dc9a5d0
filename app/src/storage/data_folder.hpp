#pragma once

// Where a station keeps its files, and which vault file a storage mode uses.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

inline constexpr std::string_view kConfigFileName = "storage-config.json";
inline constexpr std::string_view kVaultFileName = "workspace.kavdb";
inline constexpr std::string_view kRemoteCacheFileName = "remote-cache.kavdb";
inline constexpr std::string_view kBackupsFolderName = "backups";
inline constexpr std::string_view kBackupFileNamePattern = "vault-backup-{}.kavdb";
inline constexpr int kBackupCount = 5;
inline constexpr std::string_view kOutboxFileName = "offline-outbox.kavtx";
inline constexpr std::string_view kOutboxLockFileName = "offline-outbox.lock";
inline constexpr std::string_view kLeaseFileName = "client-sync-daemon.lease";
inline constexpr std::string_view kHeartbeatFileName = "client-ui-heartbeat.ts";
inline constexpr std::string_view kLegacyVaultFileName = "workspace-vault.kavvault.json";
inline constexpr std::string_view kLegacyMigratedFileName = "workspace-vault.kavvault.migrated.bak";
inline constexpr std::string_view kSharedVaultFileName = "workshop-shared.kavdb";
inline constexpr std::string_view kFallbackFolderName = "kavrell-opt-vault";
// The shared vault this station has read or written since it was linked (its path, one line).
inline constexpr std::string_view kSharedSeenFileName = "shared-vault-seen.txt";

// Folders of the station's data are private to its user.
inline constexpr mode_t kDataFolderMode = 0700;

// The data folder, created when missing: `chosen` (the command line's --data-dir), else
// "$XDG_DATA_HOME/com.tornexa.kavrellopt" by `environment`, else the fallback folder. Never fails.
std::filesystem::path resolve_data_dir(const std::optional<std::filesystem::path>& chosen = std::nullopt,
                                       const platform::EnvironmentReader& environment = platform::environment_value);

// "<TMPDIR or /tmp>/kavrell-opt-vault-<uid>", created 0700. A name that is a link or belongs to
// another user is refused: then a path under /dev/null, where every later file operation fails
// with the system's text instead of writing into someone else's folder.
std::filesystem::path fallback_data_dir();

struct VaultPaths {
    std::filesystem::path active_vault;
    std::filesystem::path default_vault;
    std::filesystem::path remote_cache;
    std::filesystem::path backups_dir;
};

VaultPaths resolve_vault_paths(const std::filesystem::path& data_dir, const StorageConfig& config);

// Whether this station has read or written the shared vault at `vault` since it was linked: a
// missing file then means a share that went away, not a first start.
bool shared_vault_seen(const std::filesystem::path& data_dir, const std::filesystem::path& vault);
// The revision, database id and write id of the shared file this station last read or wrote.
struct SharedVaultSeen {
    std::uint64_t revision = 0;
    std::string db_id;
    // Empty for a file written before writes had ids.
    std::string write_id;
};
// What this station last saw of the shared vault at `vault`; nothing when it saw no document
// there (or only before it kept revisions).
std::optional<SharedVaultSeen> last_seen_shared_vault(const std::filesystem::path& data_dir,
                                                      const std::filesystem::path& vault);
// Written only when it names another path or document, so a save costs no extra write.
void remember_shared_vault(const std::filesystem::path& data_dir, const std::filesystem::path& vault,
                           const std::optional<SharedVaultSeen>& seen = std::nullopt);
// Linking a path again lets the person start a new file there.
void forget_shared_vault(const std::filesystem::path& data_dir);

}  // namespace korva::storage
