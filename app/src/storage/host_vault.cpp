/*
 * Gives a host the document it starts with: the one in the vault file, or a new one that is first
 * sealed and written there.
 */
#include "storage/host_vault.hpp"

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/clock.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

Result<kavdb::KavDbDocument> prepare_host_vault(const std::filesystem::path& vault,
                                                                   const std::filesystem::path& backups_dir,
                                                                   std::string_view label) {
    auto read = read_vault_file(vault);
    // A read error ends the call, so a vault that exists but cannot be read is not replaced by an
    // empty one. Only a read that succeeds without a document goes on to create one.
    if (!read) return std::unexpected(read.error());
    if (*read) return std::move(**read);
    kavdb::KavDbDocument document;
    document.meta.schema_version = kavdb::kDocumentSchemaVersion;
    document.meta.db_id = fmt::format("db-host-{}", platform::now_unix_ms());
    // Starts at 1 because client_host_sync_task takes a known revision of 0 as none.
    document.meta.revision = 1;
    document.meta.updated_at_ms = platform::now_unix_ms();
    document.meta.updated_by = std::string(label);
    document.meta.auth_enabled = true;
    auto sealed = seal_document(document);
    if (!sealed) return std::unexpected(sealed.error());
    if (auto written = write_vault_with_backups(vault, *sealed, backups_dir); !written) {
        return std::unexpected(written.error());
    }
    return document;
}

}  // namespace korva::storage
