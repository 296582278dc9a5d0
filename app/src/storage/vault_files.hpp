#pragma once

// Reading a vault file, and replacing vault and outbox files so that no reader ever finds a
// half-written one in their place. A vault keeps five rotating backups of its previous content.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "json/result.hpp"
#include "kavdb/container.hpp"
#include "kavdb/document.hpp"
#include "shop_server/socket_io.hpp"

namespace korva::storage {

// Files holding the workspace are private to the station's user; a shared vault's files take
// their folder's group access instead (platform::shared_file_mode).
inline constexpr mode_t kVaultFileMode = 0600;

// The largest vault a station loads: no LAN host can hand its stations a larger one. Anything
// bigger at a vault's path is refused before a byte of it is read, so a file grown by another
// member of a shared folder cannot hold the station on every load, save and poll.
inline constexpr std::uint64_t kMaxVaultFileBytes = shop_server::kMaxBodyBytes;
// From this share of the limit on, the person is told how much room is left.
inline constexpr std::uint64_t kVaultNearFullPercent = 75;

// The one check of every write of a vault: the refusal of sealed bytes no station could load
// again (`limit`, lowered by tests), naming the size, the limit and what to do; none when they fit.
std::optional<std::string> refuse_unloadable_vault(std::uint64_t sealed_bytes,
                                                   std::uint64_t limit = kMaxVaultFileBytes);

// Nothing when no file is there; else the document, or "Cannot read encrypted vault ({}): {}"
// (a file that is there but cannot be looked at or read counts as there), "Cannot read encrypted
// vault ({}): the file holds {} bytes, more than the {} a station loads." and the decoder's texts.
Result<std::optional<kavdb::KavDbDocument>> read_vault_file(
    const std::filesystem::path& path);

// "vault-backup-{n}.kavdb" in the backups folder, n from 1 (newest) to 5.
std::filesystem::path backup_path(const std::filesystem::path& backups_dir, int n);

struct VaultWrite {
    mode_t mode = kVaultFileMode;
    std::uint64_t limit = kMaxVaultFileBytes;
    // Off for a second copy of a save whose first target has just rotated them: one save, one
    // rotation.
    bool rotate_backups = true;
};

// Refuses bytes beyond `how.limit` before touching anything (refuse_unloadable_vault); then rotates the backups (when the target exists and does not equal backup 1 already), then
// replaces the target through ".{name}.tmp-{ms}" beside it, removing the temporary files that
// crashed writes left there. Where the folder refuses the rename, the target is written in
// place only when backup 1 is a flushed, complete copy of its content; else the write fails.
Result<void> write_vault_with_backups(const std::filesystem::path& target,
                                                          kavdb::ByteView bytes,
                                                          const std::filesystem::path& backups_dir,
                                                          const VaultWrite& how = {});

// The same replacement without backups, with its own texts (the outbox); with no copy of the old
// content to fall back on, a refused rename fails the write.
Result<void> write_file_atomic(const std::filesystem::path& target, kavdb::ByteView bytes);

// Seals the document with a fresh nonce and writes it with backups; failures are dropped.
void seal_and_write_vault(const std::filesystem::path& target, const std::filesystem::path& backups_dir,
                          const kavdb::KavDbDocument& document, std::uint64_t limit = kMaxVaultFileBytes);

// Seals with a fresh nonce.
Result<kavdb::Bytes> seal_document(const kavdb::KavDbDocument& document);

}  // namespace korva::storage
