#include "storage/data_folder.hpp"

#include "base/app_config.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

namespace korva::storage {
std::filesystem::path fallback_data_dir() {
    auto folder = platform::private_temp_folder(kFallbackFolderName);
    if (!folder) return std::filesystem::path("/dev/null") / kFallbackFolderName;
    return *folder;
}

std::filesystem::path resolve_data_dir(const std::optional<std::filesystem::path>& chosen,
                                       const platform::EnvironmentReader& environment) {
    std::filesystem::path folder = chosen.value_or(std::filesystem::path());
    if (folder.empty()) {
        auto base = platform::user_base_folder(platform::UserFolder::data, environment);
        if (!base) return fallback_data_dir();
        folder = *base / main::kAppIdentifier;
    }
    (void)platform::create_folders(folder, kDataFolderMode);
    return folder;
}

VaultPaths resolve_vault_paths(const std::filesystem::path& data_dir, const StorageConfig& config) {
    VaultPaths paths{
        .active_vault = data_dir / kVaultFileName,
        .default_vault = data_dir / kVaultFileName,
        .remote_cache = data_dir / kRemoteCacheFileName,
        .backups_dir = data_dir / kBackupsFolderName,
    };
    if (config.mode == StorageMode::CUSTOM_FILE_PATH && config.custom_vault_path) {
        const std::string_view trimmed = platform::trim_unicode_whitespace(*config.custom_vault_path);
        if (!trimmed.empty()) paths.active_vault = std::filesystem::path(trimmed);
    } else if (config.mode == StorageMode::LAN_CLIENT) {
        paths.active_vault = paths.remote_cache;
    }
    return paths;
}

namespace {

std::string seen_line(const std::filesystem::path& vault) {
    return platform::path_text(vault.lexically_normal()) + "\n";
}

}  // namespace

bool shared_vault_seen(const std::filesystem::path& data_dir, const std::filesystem::path& vault) {
    auto held = platform::read_whole_file(data_dir / kSharedSeenFileName);
    return held && *held == seen_line(vault);
}

void remember_shared_vault(const std::filesystem::path& data_dir, const std::filesystem::path& vault) {
    if (shared_vault_seen(data_dir, vault)) return;
    (void)platform::write_file_atomically(data_dir / kSharedSeenFileName, seen_line(vault),
                                          platform::kOwnerOnlyFileMode);
}

void forget_shared_vault(const std::filesystem::path& data_dir) {
    std::error_code ignored;
    std::filesystem::remove(data_dir / kSharedSeenFileName, ignored);
}

}  // namespace korva::storage
