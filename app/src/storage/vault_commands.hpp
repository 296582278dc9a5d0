#pragma once

// The three commands through which the interface loads, saves and syncs the workspace document.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "storage/storage_status.hpp"

namespace korva::storage {

inline constexpr std::string_view kLocalFallbackLoaded = "Shared vault not reachable yet; loaded local fallback.";
inline constexpr std::string_view kSharedVaultBusy =
    "Shared vault is busy: another station is saving it. Please try again.";
// The lock file's path, the system's error text.
inline constexpr std::string_view kSharedLockUnopenable = "Cannot open the shared vault's lock file ({}): {}";
// Another account of the group made the lock file without write access for the others.
inline constexpr std::string_view kSharedLockNotWritable = "The shared vault's lock file is not writable for this user ({}): {}";
// The found file's revision, the revision this station last saw there (the diagnostic log's
// line; the page tells it from the kept copy in the status).
inline constexpr std::string_view kSharedVaultRestored =
    "The shared vault was restored from an older copy (revision {}; this station had seen revision {}).";
inline constexpr std::string_view kNoDocumentForChanges =
    "This save carries only its changes and the vault holds no document to apply them to; save the whole "
    "workspace.";
// The vault that did not open and was put aside, beside it as "{name}.unopened-{ms}".
inline constexpr std::string_view kUnopenedVaultSuffix = "unopened";
inline constexpr std::string_view kVaultOpensAlready =
    "The workspace file opens as it is, or is not there: no backup was put in its place.";
inline constexpr std::string_view kBackupOnTheHost =
    "This station works on its LAN host's workspace: open a backup at the host station.";
// The backups folder.
inline constexpr std::string_view kNoBackupOpens =
    "No backup of the workspace file opens ({}): the workspace file was left as it is.";
// The backup's number, its revision, the path of the file put aside.
inline constexpr std::string_view kBackupOpened =
    "Opened backup {} of the workspace file (revision {}). The file that did not open is kept beside it as {}.";
// Two stations' saves of one shared file wait for each other at most this long.
inline constexpr std::chrono::milliseconds kSharedLockWait{10'000};

struct VaultLoadResult {
    kavdb::KavDbDocument document;
    StorageStatus status;
    std::uint64_t migrated_offline_count = 0;

    static constexpr std::string_view json_name = "VaultLoadResult";
    static constexpr auto json_fields() {
        using S = VaultLoadResult;
        return std::tuple{
            json::field("document", &S::document),
            json::field("status", &S::status),
            json::field("migrated_offline_count", &S::migrated_offline_count),
        };
    }
    KORVA_JSON_RECORD(VaultLoadResult)
};

struct VaultSyncResult {
    bool updated = false;
    std::optional<kavdb::KavDbDocument> document;
    StorageStatus status;
    std::uint64_t migrated_offline_count = 0;

    static constexpr std::string_view json_name = "VaultSyncResult";
    static constexpr auto json_fields() {
        using S = VaultSyncResult;
        return std::tuple{
            json::field("updated", &S::updated),
            json::field("document", &S::document, json::optional),
            json::field("status", &S::status),
            json::field("migrated_offline_count", &S::migrated_offline_count),
        };
    }
    KORVA_JSON_RECORD(VaultSyncResult)
};

// What a save did: the revision now held, whether other stations' changes were merged in, the
// fields that kept another station's later edit, or the stock it was refused for (then nothing
// of it was written). The document travels only where the page lacks it: always for a save that
// carried no changes, else only where the holder wrote something other than what was sent (null
// otherwise).
struct VaultSaveResult {
    std::optional<kavdb::KavDbDocument> document;
    StorageStatus status;
    std::uint64_t migrated_offline_count = 0;
    std::uint64_t revision = 0;
    std::uint64_t updated_at_ms = 0;
    std::string write_id;
    bool merged = false;
    std::vector<kavdb::ChangeConflict> conflicts;
    std::optional<kavdb::SaveRefusal> refused;

    static constexpr std::string_view json_name = "VaultSaveResult";
    static constexpr auto json_fields() {
        using S = VaultSaveResult;
        return std::tuple{
            json::field("document", &S::document, json::optional),
            json::field("status", &S::status),
            json::field("migrated_offline_count", &S::migrated_offline_count),
            json::field("revision", &S::revision),
            json::field("updated_at_ms", &S::updated_at_ms),
            json::field("write_id", &S::write_id, json::defaulted, json::omit_when_empty),
            json::field("merged", &S::merged),
            json::field("conflicts", &S::conflicts, json::defaulted, json::omit_when_empty),
            json::field("refused", &S::refused, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(VaultSaveResult)
};

// One save as a station receives it: the whole document, its changes, or both.
struct VaultSave {
    const kavdb::KavDbDocument* document = nullptr;
    const std::optional<kavdb::StockTransactionDelta>& delta;
    const kavdb::Changeset* changes = nullptr;
};

// None on a first start: there is no vault yet.
Result<std::optional<VaultLoadResult>> load_workspace_vault(const main::AppHandle& app,
                                                                         ShopServerManagedState& station);
// A save without changes, answered with the document written (a stock refusal is its error).
Result<VaultLoadResult> save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                                           const kavdb::KavDbDocument& document,
                                                           const std::optional<kavdb::StockTransactionDelta>& delta);
Result<VaultSaveResult> save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                             const VaultSave& save);
Result<VaultSyncResult> check_vault_sync(const main::AppHandle& app, ShopServerManagedState& station,
                                                       std::uint64_t known_revision);

// Puts the newest backup that opens in the place of a vault file that does not (too large, or
// damaged), which is renamed beside it and never deleted; then loads the workspace as the
// load does, the status telling which backup it was.
Result<std::optional<VaultLoadResult>> open_newest_backup(const main::AppHandle& app, ShopServerManagedState& station);

// The lock file beside a shared vault: ".{name}.lock".
std::filesystem::path shared_vault_lock_path(const std::filesystem::path& vault);

}  // namespace korva::storage
