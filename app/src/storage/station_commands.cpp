#include "storage/station_commands.hpp"

#include <fmt/format.h>

#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "storage/data_folder.hpp"
#include "storage/lan_roles.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;
using commands::BodyResult;

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_vault_extension(const fs::path& path) {
    const std::string extension = path.extension().native();
    return extension.size() == 6 && platform::lowercase_utf8(extension) == ".kavdb";
}

// A folder, existing or not, holds the shared file; a name ending in ".kavdb" is the file.
fs::path shared_target(const fs::path& chosen) {
    if (is_folder(chosen)) return chosen / kSharedVaultFileName;
    if (has_vault_extension(chosen)) return chosen;
    return chosen / kSharedVaultFileName;
}

BodyResult<void> write_seed(const fs::path& target, const fs::path& backups_dir, const kavdb::KavDbDocument& seed) {
    auto sealed = seal_document(seed);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    return write_vault_with_backups(target, *sealed, backups_dir);
}

}  // namespace

BodyResult<StorageStatus> set_machine_label(const main::AppHandle&, ShopServerManagedState& state,
                                            const std::string& machine_label) {
    const std::string_view trimmed = platform::trim_unicode_whitespace(machine_label);
    if (trimmed.empty()) return std::unexpected(std::string(kEmptyStationName));
    const fs::path data_dir = resolve_data_dir();
    StorageConfig config = load_storage_config(data_dir);
    config.machine_label = std::string(trimmed);
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    return build_storage_status(data_dir, config, state);
}

BodyResult<StorageStatus> set_custom_vault_path(const main::AppHandle&, ShopServerManagedState& state,
                                                const std::optional<std::string>& custom_path,
                                                const std::optional<kavdb::KavDbDocument>& seed_document) {
    const fs::path data_dir = resolve_data_dir();
    StorageConfig config = load_storage_config(data_dir);
    leave_lan_roles(data_dir, config, state);
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    const std::string_view trimmed =
        custom_path ? platform::trim_unicode_whitespace(*custom_path) : std::string_view();

    config.remote_host.reset();
    config.remote_pin.reset();
    if (trimmed.empty()) {
        config.mode = StorageMode::APP_DATA_DEFAULT;
        config.custom_vault_path.reset();
        if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
        if (seed_document && !is_file(paths.default_vault)) {
            if (auto written = write_seed(paths.default_vault, paths.backups_dir, *seed_document); !written) {
                return std::unexpected(written.error());
            }
        }
        return build_storage_status(data_dir, config, state);
    }

    // A relative path would name a different file for every working folder.
    if (!fs::path(trimmed).is_absolute()) return std::unexpected(std::string(kInvalidPath));
    const fs::path target = shared_target(fs::path(trimmed));
    if (!is_file(target)) {
        if (seed_document) {
            if (auto written = write_seed(target, paths.backups_dir, *seed_document); !written) {
                return std::unexpected(written.error());
            }
        } else {
            if (!target.has_parent_path() || target.parent_path().empty()) {
                return std::unexpected(std::string(kInvalidPath));
            }
            if (auto created = platform::create_folders(target.parent_path(), 0777); !created) {
                return std::unexpected(fmt::format("Cannot create folder ({}): {}",
                                                   platform::path_text(target.parent_path()), created.error()));
            }
        }
    }
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = platform::path_text(target);
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    return build_storage_status(data_dir, config, state);
}

}  // namespace korva::storage
