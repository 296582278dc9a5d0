#include "storage/station_lifecycle.hpp"

#include "kavdb/legacy.hpp"
#include "platform/files.hpp"
#include "storage/data_folder.hpp"
#include "storage/lan_roles.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

namespace {

// The conversion's stamp when the clock reads before 1970: the old format's own choice.
constexpr std::uint64_t kMigrationTimeBeforeEpoch = 5573589319906;

}  // namespace

void migrate_legacy_vault(const fs::path& data_dir) {
    const fs::path target = data_dir / kVaultFileName;
    const fs::path legacy = data_dir / kLegacyVaultFileName;
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) return;
    if (!fs::exists(legacy, error)) return;
    // Far larger than any real old vault: refused unread, as the converter would refuse it.
    if (fs::file_size(legacy, error) > kavdb::kMaxLegacyVaultBytes) return;
    auto content = platform::read_whole_file(legacy);
    if (!content) return;
    const std::uint64_t now = now_unix_ms() == 0 ? kMigrationTimeBeforeEpoch : now_unix_ms();
    auto document = kavdb::migrate_legacy_vault(*content, now);
    if (!document) return;
    auto sealed = seal_document(*document);
    if (!sealed) return;
    if (!write_vault_with_backups(target, *sealed, data_dir / kBackupsFolderName)) return;
    fs::rename(legacy, data_dir / kLegacyMigratedFileName, error);
}

void run_storage_setup() {
    const fs::path data_dir = resolve_data_dir();
    migrate_legacy_vault(data_dir);
}

void on_main_window_closed() {
    const fs::path data_dir = resolve_data_dir();
    std::error_code ignored;
    fs::remove(data_dir / kHeartbeatFileName, ignored);
}

}  // namespace korva::storage
