#include "storage/vault_commands.hpp"

#include "kavdb/commit.hpp"
#include "platform/file_lock.hpp"
#include "platform/folders.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(VaultLoadResult)
KORVA_JSON_RECORD_DEFINE(VaultSyncResult)

namespace {

namespace fs = std::filesystem;
using commands::BodyResult;

// What one command works on: the data folder, the configuration read afresh, its paths.
struct Station {
    fs::path data_dir;
    StorageConfig config;
    VaultPaths paths;
};

Station read_station() {
    Station station;
    station.data_dir = resolve_data_dir();
    station.config = load_storage_config(station.data_dir);
    station.paths = resolve_vault_paths(station.data_dir, station.config);
    return station;
}

StorageStatus status_of(const Station& station, ShopServerManagedState& state,
                        std::optional<std::string> error = std::nullopt) {
    return build_storage_status(station.data_dir, station.config, state, std::move(error));
}

bool something_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool same_path(const fs::path& a, const fs::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

BodyResult<std::optional<VaultLoadResult>> load_local(const Station& station, ShopServerManagedState& state) {
    using Answer = std::optional<VaultLoadResult>;
    if (something_at(station.paths.active_vault)) {
        auto read = read_vault_file(station.paths.active_vault);
        if (!read) return std::unexpected(std::move(read.error()));
        if (*read) return Answer(VaultLoadResult{std::move(**read), status_of(station, state), 0});
    }
    if (station.config.mode == StorageMode::CUSTOM_FILE_PATH && something_at(station.paths.default_vault)) {
        auto read = read_vault_file(station.paths.default_vault);
        if (!read) return std::unexpected(std::move(read.error()));
        if (*read) {
            return Answer(VaultLoadResult{std::move(**read),
                                          status_of(station, state, std::string(kLocalFallbackLoaded)), 0});
        }
    }
    return Answer();
}

// Another station may have written the shared file since this one read it: the file's
// document is the holder, and a save that is not newer is committed into it.
kavdb::KavDbDocument document_to_share(const Station& station, const kavdb::KavDbDocument& document,
                                       const std::optional<kavdb::StockTransactionDelta>& delta) {
    auto read = read_vault_file(station.paths.active_vault);
    if (!read || !*read || (*read)->meta.revision < document.meta.revision) return document;
    const std::uint64_t revision = document.meta.revision;
    return kavdb::apply_transaction_delta({
        .held = **read,
        .base_revision = revision == 0 ? 0 : revision - 1,
        .sent = document,
        .delta = delta ? &*delta : nullptr,
        .machine_label = station.config.machine_label,
        .now_ms = now_unix_ms(),
    });
}

BodyResult<VaultLoadResult> save_local(const Station& station, ShopServerManagedState& state,
                                       const kavdb::KavDbDocument& document,
                                       const std::optional<kavdb::StockTransactionDelta>& delta) {
    const bool shared = station.config.mode == StorageMode::CUSTOM_FILE_PATH;
    // Held from the re-read to the rename, so two stations cannot both commit onto the same
    // revision. A share where no lock file can be made is still written: its readers never
    // needed the lock.
    std::optional<platform::FileLock> lock;
    if (shared) {
        // The lock file needs the folder; a failure here comes back from the write below.
        (void)platform::create_folders(station.paths.active_vault.parent_path(), kDataFolderMode);
        auto taken = platform::FileLock::acquire(shared_vault_lock_path(station.paths.active_vault), kSharedLockWait);
        if (taken) {
            lock.emplace(std::move(*taken));
        } else if (taken.error().failure == platform::LockFailure::timed_out) {
            return std::unexpected(std::string(kSharedVaultBusy));
        }
    }
    kavdb::KavDbDocument written = shared ? document_to_share(station, document, delta) : document;
    auto sealed = seal_document(written);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    auto stored = write_vault_with_backups(station.paths.active_vault, *sealed, station.paths.backups_dir);
    lock.reset();
    if (!stored) {
        if (!same_path(station.paths.active_vault, station.paths.default_vault)) {
            (void)write_vault_with_backups(station.paths.default_vault, *sealed, station.paths.backups_dir);
        }
        return std::unexpected(std::move(stored.error()));
    }
    return VaultLoadResult{std::move(written), status_of(station, state), 0};
}

}  // namespace

fs::path shared_vault_lock_path(const fs::path& vault) {
    return vault.parent_path() / ("." + vault.filename().native() + ".lock");
}

BodyResult<std::optional<VaultLoadResult>> load_workspace_vault(const main::AppHandle&, ShopServerManagedState& state) {
    const Station station = read_station();
    return load_local(station, state);
}

BodyResult<VaultLoadResult> save_workspace_vault(const main::AppHandle&, ShopServerManagedState& state,
                                                 const kavdb::KavDbDocument& document,
                                                 const std::optional<kavdb::StockTransactionDelta>& delta) {
    const Station station = read_station();
    return save_local(station, state, document, delta);
}

BodyResult<VaultSyncResult> check_vault_sync(const main::AppHandle&, ShopServerManagedState& state,
                                             std::uint64_t known_revision) {
    const Station station = read_station();
    VaultSyncResult result;
    if (station.config.mode == StorageMode::CUSTOM_FILE_PATH) {
        auto read = read_vault_file(station.paths.active_vault);
        if (read && *read && (*read)->meta.revision > known_revision) {
            result.updated = true;
            result.document = std::move(**read);
        }
    }
    result.status = status_of(station, state);
    return result;
}

}  // namespace korva::storage
