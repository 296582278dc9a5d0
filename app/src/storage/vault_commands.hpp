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

// None on a first start: there is no vault yet.
Result<std::optional<VaultLoadResult>> load_workspace_vault(const main::AppHandle& app,
                                                                         ShopServerManagedState& station);
Result<VaultLoadResult> save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                                           const kavdb::KavDbDocument& document,
                                                           const std::optional<kavdb::StockTransactionDelta>& delta);
Result<VaultSyncResult> check_vault_sync(const main::AppHandle& app, ShopServerManagedState& station,
                                                       std::uint64_t known_revision);

// The lock file beside a shared vault: ".{name}.lock".
std::filesystem::path shared_vault_lock_path(const std::filesystem::path& vault);

}  // namespace korva::storage
