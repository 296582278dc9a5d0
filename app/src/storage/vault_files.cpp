/*
 * Reads sealed vault files, and replaces vault and outbox files on disk. A vault write goes
 * through the size check, the folder preparation and an optional backup rotation, then ends in the
 * replacement step it shares with the outbox write. That step writes a temporary file beside the
 * target and renames it. If the rename is refused, the target is written directly only when
 * nothing is there or backup 1 holds the same content, which is why rotation has to come before
 * replacement. No state is kept between calls: what is on disk decides each step.
 */
#include "storage/vault_files.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/data_folder.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

// Earlier versions wrote backup 1 through a randomly named temporary file.
constexpr std::string_view kEarlierBackupTemporaries = ".korva-";
// Takes the place of the direct-write error in `write_failed` when no direct write was tried.
constexpr std::string_view kNoCopyKept = "no complete copy of the previous content could be kept";

// The view borrows the caller's buffer, so it must not outlive those bytes.
std::string_view as_text(kavdb::ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The texts of one kind of replacement.
struct ReplaceTexts {
    // Returned as it stands. The three texts after it are formatted through fmt::runtime, so their
    // placeholders are not checked at compile time: a changed text must still fit the arguments
    // noted beside it.
    std::string_view invalid_target;
    std::string_view folder_failed;     // folder, error
    std::string_view temporary_failed;  // temporary path, error
    std::string_view write_failed;      // target, rename error, direct error
    // Used in the temporary file's name when the target's own name is not valid UTF-8.
    std::string_view fallback_name;
};

constexpr ReplaceTexts kVaultTexts{
    .invalid_target = "Invalid vault target path.",
    .folder_failed = "Failed to create vault directory ({}): {}",
    .temporary_failed = "Failed to write temporary vault ({}): {}",
    .write_failed = "Failed to write vault ({}): rename={}, direct={}",
    .fallback_name = "vault",
};

constexpr ReplaceTexts kFileTexts{
    .invalid_target = "Invalid file target path.",
    .folder_failed = "Failed to create directory ({}): {}",
    .temporary_failed = "Failed to write temporary file ({}): {}",
    .write_failed = "Failed to write file ({}): rename={}, direct={}",
    .fallback_name = "outbox",
};

// The target needs both a folder and a file name: a bare "a.kavdb" has no parent path and
// "folder/" has no file name, so both are refused before a folder is created.
Result<void> prepare_folder(const fs::path& target, const ReplaceTexts& texts) {
    if (!target.has_parent_path() || !target.has_filename()) return std::unexpected(std::string(texts.invalid_target));
    if (auto created = platform::create_folders(target.parent_path(), kDataFolderMode); !created) {
        return std::unexpected(fmt::format(fmt::runtime(texts.folder_failed),
                                           platform::path_text(target.parent_path()), created.error()));
    }
    return {};
}

// A file that is unreadable or over the limit makes the answer false. That is the careful answer
// for the in-place write, which then does not happen. Both files are held in memory for the
// comparison.
bool same_content(const fs::path& a, const fs::path& b) {
    auto first = platform::read_file_within(a, kMaxVaultFileBytes);
    if (!first) return false;
    auto second = platform::read_file_within(b, kMaxVaultFileBytes);
    return second && *first == *second;
}

// True only when the name is certainly free. lstat does not follow links, so a dangling link
// counts as something there, and so does any other error, such as a folder that may not be
// searched.
bool nothing_at(const fs::path& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// The name of a replacement's temporary files, without the milliseconds.
std::string temporary_prefix(const fs::path& target, const ReplaceTexts& texts) {
    // For "main.kavdb" the prefix is ".main.kavdb.tmp-", and `replace` appends the milliseconds to
    // it.
    const std::string name = target.filename().native();
    return fmt::format(".{}.tmp-", platform::is_valid_utf8(name) ? name : std::string(texts.fallback_name));
}

// `old_content_kept`: whether a complete, flushed copy of the target's content is safe elsewhere,
// the condition for writing over the target in place.
template <class Kept>
Result<void> replace(const fs::path& target, kavdb::ByteView bytes, const ReplaceTexts& texts,
                                         mode_t mode, Kept old_content_kept) {
    // Cleanup and the new temporary file share this prefix, so what a crashed write left behind
    // can be found by the next write to the same target.
    const std::string prefix = temporary_prefix(target, texts);
    platform::remove_abandoned_temporaries(target.parent_path(), prefix);
    const std::string_view content = as_text(bytes);
    auto replaced = platform::replace_file({
        .path = target,
        .content = content,
        .mode = mode,
        .temporary_name = fmt::format("{}{}", prefix, platform::now_unix_ms()),
        .exact_mode = true,
    });
    if (replaced) return {};
    const platform::ReplaceError& error = replaced.error();
    // The temporary file itself failed, not the rename, so writing over the target is not
    // considered and the message names the temporary path.
    if (error.stage == platform::ReplaceStage::temporary) {
        return std::unexpected(fmt::format(fmt::runtime(texts.temporary_failed),
                                           platform::path_text(error.temporary), error.text));
    }
    // Some shared folders refuse a rename over an existing file. Writing in place puts the only
    // good copy at risk, so it is done only when another complete copy is on disk.
    if (!nothing_at(target) && !old_content_kept()) {
        // Reached when the target may hold content and no equal copy was found. With nothing at
        // the target there is nothing to lose, so the copy is not even asked for.
        return std::unexpected(fmt::format(fmt::runtime(texts.write_failed), platform::path_text(target),
                                           error.text, kNoCopyKept));
    }
    auto direct = platform::write_file_in_place(target, content, mode);
    if (direct) return {};
    return std::unexpected(fmt::format(fmt::runtime(texts.write_failed), platform::path_text(target),
                                       error.text, direct.error()));
}

// Backup errors never stop the write they belong to.
void rotate_backups(const fs::path& target, const fs::path& backups_dir) {
    // Without a backups folder there is no rotation, and the write still goes on. It then loses
    // its in-place fallback for an existing target, since backup 1 cannot be compared.
    if (!platform::create_folders(backups_dir, kDataFolderMode)) return;
    const fs::path newest = backup_path(backups_dir, 1);
    platform::remove_abandoned_temporaries(backups_dir, temporary_prefix(newest, kVaultTexts));
    platform::remove_abandoned_temporaries(backups_dir, kEarlierBackupTemporaries);
    // Failed writes retry with the same content: rotating for each would push real history out.
    if (same_content(target, newest)) return;
    // A file no station could load is no backup worth pushing a real one out for.
    auto content = platform::read_file_within(target, kMaxVaultFileBytes);
    // The content is in memory before any backup moves, so an unreadable target leaves the
    // existing backups untouched. Backup 1 is written from this copy, and the target stays at its
    // path throughout.
    if (!content) return;
    std::error_code ignored;
    // The oldest goes first and the rest move up from the highest number down, so that none lands
    // on one still to be moved: with five backups, 5 is removed, then 4 becomes 5, 3 becomes 4, 2
    // becomes 3 and 1 becomes 2.
    fs::remove(backup_path(backups_dir, kBackupCount), ignored);
    for (int n = kBackupCount - 1; n >= 1; --n) {
        const fs::path from = backup_path(backups_dir, n);
        // Gaps in the numbering are skipped. symlink_status looks at the entry itself, so a link
        // is moved as a link.
        if (fs::exists(fs::symlink_status(from, ignored))) fs::rename(from, backup_path(backups_dir, n + 1), ignored);
    }
    // Flushed like the vault: it is what an in-place write falls back on.
    (void)platform::replace_file({.path = newest, .content = *content, .mode = kVaultFileMode,
                                  .temporary_name = fmt::format("{}{}", temporary_prefix(newest, kVaultTexts),
                                                                platform::now_unix_ms())});
}

}  // namespace

// An empty optional means no file, an error means a file that could not be loaded; callers must
// keep the two apart. stat follows links, so a dangling link counts as missing here, unlike in
// `nothing_at`.
Result<std::optional<kavdb::KavDbDocument>> read_vault_file(const fs::path& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        // Only a name that is not there is missing; an error of the share is not.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<kavdb::KavDbDocument>{};
        return std::unexpected(fmt::format("Cannot read encrypted vault ({}): {}", platform::path_text(path),
                                           platform::system_error_text(errno)));
    }
    auto content = platform::read_file_within(path, kMaxVaultFileBytes);
    if (!content && content.error().too_large) {
        return std::unexpected(fmt::format("Cannot read encrypted vault ({}): the file holds {} bytes, more than the {} a station loads.",
                                           platform::path_text(path), content.error().too_large->size, kMaxVaultFileBytes));
    }
    if (!content) {
        return std::unexpected(
            fmt::format("Cannot read encrypted vault ({}): {}", platform::path_text(path), content.error().text));
    }
    auto document = kavdb::decode_workspace_document(kavdb::bytes_of(*content));
    if (!document) return std::unexpected(std::move(document.error()));
    return std::optional<kavdb::KavDbDocument>(std::move(*document));
}

// `n` is not checked here; the callers in this file stay within 1 and kBackupCount.
fs::path backup_path(const fs::path& backups_dir, int n) {
    return backups_dir / fmt::format(fmt::runtime(kBackupFileNamePattern), n);
}

// A returned text is the refusal; an empty optional means the write may go on.
std::optional<std::string> refuse_unloadable_vault(std::uint64_t sealed_bytes, std::uint64_t limit) {
    return shop_server::too_large_for_stations(sealed_bytes, limit);
}

Result<void> write_vault_with_backups(const fs::path& target, kavdb::ByteView bytes,
                                                          const fs::path& backups_dir, const VaultWrite& how) {
    // Checked first, so that a refused write neither creates folders nor pushes out a backup.
    if (auto refused = refuse_unloadable_vault(bytes.size(), how.limit)) return std::unexpected(std::move(*refused));
    if (auto ready = prepare_folder(target, kVaultTexts); !ready) return ready;
    if (how.rotate_backups && !nothing_at(target)) rotate_backups(target, backups_dir);
    // Say the target holds A and B is to be written: rotation puts A into backup 1, the rename is
    // refused, the target still equals backup 1, and B is written in place. The comparison runs
    // even with rotation off, and then relies on a backup made by an earlier write.
    return replace(target, bytes, kVaultTexts, how.mode,
                   [&] { return same_content(target, backup_path(backups_dir, 1)); });
}

Result<void> write_file_atomic(const fs::path& target, kavdb::ByteView bytes) {
    if (auto ready = prepare_folder(target, kFileTexts); !ready) return ready;
    // The predicate is constant, so an in-place write can only happen when nothing is at the
    // target yet.
    return replace(target, bytes, kFileTexts, kVaultFileMode, [] { return false; });
}

Result<kavdb::Bytes> seal_document(const kavdb::KavDbDocument& document) {
    return kavdb::encode_workspace_document(document, kavdb::generate_nonce());
}

void seal_and_write_vault(const fs::path& target, const fs::path& backups_dir, const kavdb::KavDbDocument& document,
                          std::uint64_t limit) {
    // A document that cannot be sealed leaves the disk untouched. Callers that need to know the
    // outcome have to use `seal_document` and `write_vault_with_backups` themselves.
    auto sealed = seal_document(document);
    if (!sealed) return;
    (void)write_vault_with_backups(target, *sealed, backups_dir, {.limit = limit});
}

}  // namespace korva::storage
