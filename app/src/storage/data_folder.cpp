/*
 * Chooses the data folder, derives the vault paths from the storage mode, and keeps a small text
 * record of the shared vault last seen. The record holds one vault at a time:
 * remember_shared_vault replaces it, the two readers accept it only if its first line names the
 * vault asked for, and forget_shared_vault deletes it. Writer and readers build that line with the
 * same helper, so they agree on how a path is spelled.
 */
#include "storage/data_folder.hpp"

#include <charconv>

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
    // An empty chosen path counts as none given.
    if (folder.empty()) {
        auto base = platform::user_base_folder(platform::UserFolder::data, environment);
        if (!base) return fallback_data_dir();
        folder = *base / main::kAppIdentifier;
    }
    (void)platform::create_folders(folder, kDataFolderMode);
    // A failed create is not reported here; it shows when a file in the folder is first used.
    return folder;
}

VaultPaths resolve_vault_paths(const std::filesystem::path& data_dir, const StorageConfig& config) {
    VaultPaths paths{
        .active_vault = data_dir / kVaultFileName,
        .default_vault = data_dir / kVaultFileName,
        .remote_cache = data_dir / kRemoteCacheFileName,
        .backups_dir = data_dir / kBackupsFolderName,
    };
    // Surrounding whitespace is cut, so " /mnt/a.kavdb " opens /mnt/a.kavdb. A path that is
    // missing or blank keeps the default vault.
    if (config.mode == StorageMode::CUSTOM_FILE_PATH && config.custom_vault_path) {
        const std::string_view trimmed = platform::trim_unicode_whitespace(*config.custom_vault_path);
        if (!trimmed.empty()) paths.active_vault = std::filesystem::path(trimmed);
    } else if (config.mode == StorageMode::LAN_CLIENT) {
        // A LAN client works on its cached copy of the host's document, never on the station's own
        // vault.
        paths.active_vault = paths.remote_cache;
    }
    return paths;
}

namespace {

// The path on the first line; the revision, database id and write id on the next three, once a
// document was seen there (no write id line for a file written before writes had ids).
std::string seen_line(const std::filesystem::path& vault) {
    // Normalising works on the text alone, so /mnt/x/../a.kavdb matches /mnt/a.kavdb even while
    // the share is away. The line break keeps /mnt/a from matching a record for /mnt/ab.
    return platform::path_text(vault.lexically_normal()) + "\n";
}

std::string seen_text(const std::filesystem::path& vault, const std::optional<SharedVaultSeen>& seen) {
    std::string text = seen_line(vault);
    if (!seen) return text;
    text += std::to_string(seen->revision) + "\n" + seen->db_id + "\n";
    if (!seen->write_id.empty()) text += seen->write_id + "\n";
    return text;
}

}  // namespace

bool shared_vault_seen(const std::filesystem::path& data_dir, const std::filesystem::path& vault) {
    auto held = platform::read_whole_file(data_dir / kSharedSeenFileName);
    return held && held->starts_with(seen_line(vault));
}

std::optional<SharedVaultSeen> last_seen_shared_vault(const std::filesystem::path& data_dir,
                                                      const std::filesystem::path& vault) {
    auto held = platform::read_whole_file(data_dir / kSharedSeenFileName);
    const std::string first = seen_line(vault);
    if (!held || !held->starts_with(first)) return std::nullopt;
    const std::string_view rest = std::string_view(*held).substr(first.size());
    const auto end_of_revision = rest.find('\n');
    // A record with only the path has no revision line and yields nothing. A missing final line
    // break marks an incomplete record, which is refused too.
    if (end_of_revision == std::string_view::npos || !rest.ends_with('\n')) return std::nullopt;
    SharedVaultSeen seen;
    const std::string_view number = rest.substr(0, end_of_revision);
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), seen.revision);
    // The whole line must be a number: for "12x" parsing stops before the end, and a value beyond
    // 64 bits sets the error.
    if (error != std::errc() || last != number.data() + number.size() || number.empty()) return std::nullopt;
    // The 2 leaves out the line break after the revision and the final one. For "7\ndb\nw1\n" the
    // size is 8 and the first break is at 1, so 5 characters from position 2 give "db\nw1".
    const std::string_view ids = rest.substr(end_of_revision + 1, rest.size() - end_of_revision - 2);
    const auto end_of_db_id = ids.find('\n');
    // Without a second id the search gives npos, so the whole rest becomes the database id and the
    // write id stays empty.
    seen.db_id = std::string(ids.substr(0, end_of_db_id));
    if (end_of_db_id != std::string_view::npos) seen.write_id = std::string(ids.substr(end_of_db_id + 1));
    return seen;
}

void remember_shared_vault(const std::filesystem::path& data_dir, const std::filesystem::path& vault,
                           const std::optional<SharedVaultSeen>& seen) {
    const std::string text = seen_text(vault, seen);
    auto held = platform::read_whole_file(data_dir / kSharedSeenFileName);
    // Without a seen document the text is just the path line. A fuller record for the same path is
    // then kept, so its revision and ids are not lost.
    if (held && (*held == text || (!seen && held->starts_with(text)))) return;
    (void)platform::write_file_atomically(data_dir / kSharedSeenFileName, text, platform::kOwnerOnlyFileMode);
}

void forget_shared_vault(const std::filesystem::path& data_dir) {
    // With an error code the removal does not throw for a file system error, and a missing record
    // is no error at all.
    std::error_code ignored;
    std::filesystem::remove(data_dir / kSharedSeenFileName, ignored);
}

}  // namespace korva::storage
