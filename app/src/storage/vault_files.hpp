#pragma once

// Reading a vault file, and replacing vault and outbox files so that no reader ever finds a
// half-written one in their place. A vault keeps five rotating backups of its previous content.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "kavdb/container.hpp"
#include "kavdb/document.hpp"

namespace korva::storage {

// Files holding the workspace are private to the station's user.
inline constexpr mode_t kVaultFileMode = 0600;

// Nothing when no file is there; else the document, or "Cannot read encrypted vault ({}): {}"
// and the decoder's texts.
std::expected<std::optional<kavdb::KavDbDocument>, std::string> read_vault_file(
    const std::filesystem::path& path);

// "vault-backup-{n}.kavdb" in the backups folder, n from 1 (newest) to 5.
std::filesystem::path backup_path(const std::filesystem::path& backups_dir, int n);

// Rotates the backups (when the target exists and does not equal backup 1 already), then
// replaces the target through ".{name}.tmp-{ms}" beside it.
std::expected<void, std::string> write_vault_with_backups(const std::filesystem::path& target,
                                                          kavdb::ByteView bytes,
                                                          const std::filesystem::path& backups_dir);

// The same replacement without backups, with its own texts (the outbox).
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, kavdb::ByteView bytes);

// Seals the document with a fresh nonce and writes it with backups; failures are dropped.
void seal_and_write_vault(const std::filesystem::path& target, const std::filesystem::path& backups_dir,
                          const kavdb::KavDbDocument& document);

// Seals with a fresh nonce.
json::Result<kavdb::Bytes> seal_document(const kavdb::KavDbDocument& document);

}  // namespace korva::storage
