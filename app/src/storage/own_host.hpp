#pragma once

// The station's own LAN host: the host over this station's vault file and backups, and the
// window's requests to it with the key from the station's data folder. These forms keep the
// host's names; the host itself (shop_server/) knows nothing of where the station keeps its files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "kavdb/document.hpp"
#include "shop_server/host_station.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

class ShopServerManagedState;

// Why the host daemon ended at once: the vault's own reading error.
inline constexpr std::string_view kHostVaultNotLoaded = "The LAN host did not start: its vault cannot be loaded. {}";

// The vault file and its backups folder as the host writes them; the host's key lies beside the
// vault.
class VaultHostStation final : public shop_server::HostStation {
public:
    VaultHostStation(std::filesystem::path vault_path, std::filesystem::path backups_dir,
                     std::uint64_t limit = kMaxVaultFileBytes);
    Result<void> write_vault(kavdb::ByteView sealed) override;
    std::optional<std::string> refuse_unloadable(std::uint64_t sealed_bytes) const override;
    std::filesystem::path data_dir() const override;
    std::uint64_t now_ms() const override;

private:
    std::filesystem::path vault_path_;
    std::filesystem::path backups_dir_;
    std::uint64_t limit_;
};

// The --shop-server-daemon process (its data folder: the one given, else the window's): serves
// the vault while the configuration says LAN_HOST. A vault it cannot load ends it with the
// reason, told on standard error and in the station's log.
Result<void> run_shop_server_daemon(const std::optional<std::filesystem::path>& data_dir);

}  // namespace korva::storage

namespace korva::shop_server {

// A host over a vault file and its backups folder: its port (0: any), PIN and label, and the
// document it starts from.
struct VaultHostStart {
    std::uint16_t port = 0;
    std::string pin;
    std::string label;
    std::filesystem::path vault_path;
    std::filesystem::path backups_dir;
    kavdb::KavDbDocument document;
    std::uint64_t limit = storage::kMaxVaultFileBytes;
};
Result<std::shared_ptr<HostShared>> start_in_process_host(const main::AppHandle* app, VaultHostStart start);

Result<kavdb::KavDbDocument> post_transaction_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                                    std::string_view pin, std::string_view label,
                                                    const Transaction& transaction);
Result<kavdb::ShopTxAnswer> post_commit_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                              std::string_view pin, std::string_view label,
                                              const Transaction& transaction);
Result<kavdb::KavDbDocument> fetch_document_local(const storage::ShopServerManagedState& station,
                                                     std::uint16_t port, std::string_view pin);
Result<kavdb::ShopHeadResponse> fetch_head_local(const storage::ShopServerManagedState& station,
                                                    std::uint16_t port, std::string_view pin);
Result<void> request_shutdown_local(const storage::ShopServerManagedState& station, std::uint16_t port,
                                       std::string_view pin);

}  // namespace korva::shop_server
