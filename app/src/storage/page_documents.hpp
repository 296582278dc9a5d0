#pragma once

// The vault commands as a page calls them: every document a page is handed carries no user's
// `pin_hash` (user_pins.hpp), and every document a page sends gets the station's held ones back
// before it is saved, seeded or sent on. Probes and tests call the commands beneath directly.

#include <optional>
#include <string>

#include "storage/station_commands.hpp"
#include "storage/vault_commands.hpp"

namespace korva::storage {

Result<std::optional<VaultLoadResult>> page_load_workspace_vault(const main::AppHandle& app,
                                                                 ShopServerManagedState& station);
// `document` may be left out where `changes` carry the save.
Result<VaultSaveResult> page_save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                                  const std::optional<kavdb::KavDbDocument>& document,
                                                  const std::optional<kavdb::StockTransactionDelta>& delta,
                                                  const std::optional<kavdb::Changeset>& changes = std::nullopt);
Result<std::optional<VaultLoadResult>> page_open_newest_backup(const main::AppHandle& app,
                                                               ShopServerManagedState& station);
Result<VaultSyncResult> page_check_vault_sync(const main::AppHandle& app, ShopServerManagedState& station,
                                              std::uint64_t known_revision);
Result<StorageStatus> page_set_custom_vault_path(const main::AppHandle& app, ShopServerManagedState& station,
                                                 const std::optional<std::string>& custom_path,
                                                 const std::optional<kavdb::KavDbDocument>& seed_document);
Result<StorageStatus> page_start_lan_host_server(const main::AppHandle& app, ShopServerManagedState& station,
                                                 std::optional<std::uint16_t> port, std::optional<bool> regenerate_pin,
                                                 const std::optional<kavdb::KavDbDocument>& seed_document);
Result<VaultLoadResult> page_connect_lan_client(const main::AppHandle& app, ShopServerManagedState& station,
                                                const std::string& host_addr, const std::string& pin);
Result<VaultLoadResult> page_enable_lan_offline_mode(const main::AppHandle& app, ShopServerManagedState& station);

}  // namespace korva::storage
