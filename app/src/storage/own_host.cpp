/*
 * Runs a LAN host over this station's own vault file and lets the station talk to it.
 * VaultHostStation is the storage side given to the server: it writes the sealed vault with
 * backups and supplies the data folder and the clock. The daemon entry reads the configuration,
 * prepares the vault and hands the document over; the in-process start builds the same kind of
 * station from its caller's paths. The local requests each look up the host key and pass it on
 * with port and pin.
 */
#include "storage/own_host.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/clock.hpp"
#include "platform/folders.hpp"
#include "storage/data_folder.hpp"
#include "storage/host_vault.hpp"
#include "storage/station.hpp"
#include "storage/storage_log.hpp"
#include "storage/storage_config.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

VaultHostStation::VaultHostStation(std::filesystem::path vault_path, std::filesystem::path backups_dir,
                                   std::uint64_t limit)
    : vault_path_(std::move(vault_path)), backups_dir_(std::move(backups_dir)), limit_(limit) {}

Result<void> VaultHostStation::write_vault(kavdb::ByteView sealed) {
    // Takes the limit that refuse_unloadable also uses, so a document is measured against the same
    // size when it is checked and when it is written.
    return write_vault_with_backups(vault_path_, sealed, backups_dir_, {.limit = limit_});
}

std::optional<std::string> VaultHostStation::refuse_unloadable(std::uint64_t sealed_bytes) const {
    return refuse_unloadable_vault(sealed_bytes, limit_);
}

// The vault must lie directly in the data folder, as its parent is reported as that folder.
std::filesystem::path VaultHostStation::data_dir() const { return vault_path_.parent_path(); }

std::uint64_t VaultHostStation::now_ms() const { return platform::now_unix_ms(); }

Result<void> run_shop_server_daemon(const std::optional<std::filesystem::path>& data_dir_option) {
    const std::filesystem::path data_dir = resolve_data_dir(data_dir_option);
    (void)platform::create_folders(data_dir, kDataFolderMode);
    const StorageConfig config = load_storage_config(data_dir);
    // A station in another mode is no error: the call ends in success before the vault is touched.
    if (config.mode != StorageMode::LAN_HOST) return {};
    const auto vault = data_dir / kVaultFileName;
    const auto backups = data_dir / kBackupsFolderName;
    auto document = prepare_host_vault(vault, backups, config.machine_label);
    // Without a document nothing is served. The same text goes to stderr, to the storage log and
    // to the caller, and the log entry adds the vault path.
    if (!document) {
        // A host that ends in silence looks to its stations like a host that is away.
        const std::string why = fmt::format(fmt::runtime(kHostVaultNotLoaded), document.error());
        std::fprintf(stderr, "korva: %s\n", why.c_str());
        log_storage_event(diagnostics::LogLevel::ERROR, why, fmt::format("vault={}", platform::path_text(vault)));
        return std::unexpected(why);
    }
    // No limit is passed to the station here, so the constructor's default applies, while the
    // in-process start forwards the one from its caller. The document is moved in and must not be
    // used afterwards.
    shop_server::serve_as_daemon({
        .port = config.host_port,
        .pin = config.host_pin,
        .label = config.machine_label,
        .station = std::make_shared<VaultHostStation>(vault, backups),
        .document = std::move(*document),
    });
    return {};
}

}  // namespace korva::storage

namespace korva::shop_server {
namespace {

// The key of this station's own host, read again for every request: a host that started since
// the last one has made a new key.
std::string own_host_key(const storage::ShopServerManagedState& station) {
    return read_host_key(station.data_dir());
}

}  // namespace

// Naming HostStart in the call picks the other overload, not this one again. The start is taken by
// value, so its texts, paths and document can be moved on without touching the caller's own.
Result<std::shared_ptr<HostShared>> start_in_process_host(const main::AppHandle* app, VaultHostStart start) {
    return start_in_process_host(
        app, HostStart{
                 .port = start.port,
                 .pin = std::move(start.pin),
                 .label = std::move(start.label),
                 .station = std::make_shared<storage::VaultHostStation>(std::move(start.vault_path),
                                                                        std::move(start.backups_dir), start.limit),
                 .document = std::move(start.document),
             });
}

Result<kavdb::KavDbDocument> post_transaction_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                                    std::string_view pin, std::string_view label,
                                                    const Transaction& transaction) {
    // The key stays in a local until the inner call returns, so the endpoint may refer to it
    // without outliving it. The braces around port, pin and key select the overload that takes an
    // endpoint.
    const std::string key = own_host_key(station);
    return post_transaction_local({.port = port, .pin = pin, .key = key}, label, transaction);
}

Result<kavdb::ShopTxAnswer> post_commit_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                              std::string_view pin, std::string_view label,
                                              const Transaction& transaction) {
    // Looked up for this call like the others; what differs from post_transaction_local is the
    // result, the whole answer in place of a document.
    const std::string key = own_host_key(station);
    return post_commit_local({.port = port, .pin = pin, .key = key}, label, transaction);
}

Result<kavdb::KavDbDocument> fetch_document_local(const storage::ShopServerManagedState& station,
                                                     std::uint16_t port, std::string_view pin) {
    const std::string key = own_host_key(station);
    return fetch_document_local({.port = port, .pin = pin, .key = key});
}

Result<kavdb::ShopHeadResponse> fetch_head_local(const storage::ShopServerManagedState& station,
                                                    std::uint16_t port, std::string_view pin) {
    const std::string key = own_host_key(station);
    return fetch_head_local({.port = port, .pin = pin, .key = key});
}

Result<void> request_shutdown_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                       std::string_view pin) {
    // Stopping the host goes through the same key lookup as reading from it.
    const std::string key = own_host_key(station);
    return request_shutdown_local({.port = port, .pin = pin, .key = key});
}

}  // namespace korva::shop_server
