#pragma once

// The commands that change the station's storage role and name.

#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"
#include "kavdb/document.hpp"
#include "storage/storage_status.hpp"
#include "storage/vault_commands.hpp"

namespace korva::storage {

inline constexpr std::string_view kEmptyStationName = "Station name cannot be empty.";
inline constexpr std::string_view kInvalidPath = "Invalid path.";

// A set-aside commit or kept copy the status lists, deleted with its summary (the page asks first).
Result<StorageStatus> delete_kept_aside_file(const main::AppHandle& app, ShopServerManagedState& station,
                                             const std::string& path);
Result<StorageStatus> set_machine_label(const main::AppHandle& app, ShopServerManagedState& station,
                                                      const std::string& machine_label);

// Links a shared vault file (a folder gets "workshop-shared.kavdb"), or with no path returns the
// station to its own vault. A missing target is created from the seed document when one is given.
Result<StorageStatus> set_custom_vault_path(const main::AppHandle& app, ShopServerManagedState& station,
                                                          const std::optional<std::string>& custom_path,
                                                          const std::optional<kavdb::KavDbDocument>& seed_document);

inline constexpr std::uint16_t kLowestHostPort = 1024;
inline constexpr std::string_view kNoHostVault = "Cannot initialize LAN Host without an initial workspace vault.";
inline constexpr std::string_view kInvalidShopPin = "Please enter a valid 6-digit Shop PIN.";
inline constexpr std::string_view kOfflineOnlyForClients =
    "Çevrimdışı (Standalone) mod yalnızca LAN İstemci istasyonları içindir.";
inline constexpr std::string_view kNoOfflineCache =
    "Bu istasyonda henüz yerel veritabanı önbelleği bulunmuyor. İlk kurulum için ana sunucuya en az bir kez canlı "
    "bağlanılmalıdır.";
inline constexpr std::string_view kOfflineReason = "Ana sunucuya ulaşılamıyor (Acil Durum Çevrimdışı Modu).";

Result<StorageStatus> start_lan_host_server(const main::AppHandle& app, ShopServerManagedState& station,
                                                          std::optional<std::uint16_t> port,
                                                          std::optional<bool> regenerate_pin,
                                                          const std::optional<kavdb::KavDbDocument>& seed_document);
Result<StorageStatus> stop_lan_host_server(const main::AppHandle& app, ShopServerManagedState& station);
Result<VaultLoadResult> connect_lan_client(const main::AppHandle& app, ShopServerManagedState& station,
                                                         const std::string& host_addr, const std::string& pin);
Result<StorageStatus> disconnect_lan_client(const main::AppHandle& app, ShopServerManagedState& station);
Result<VaultLoadResult> enable_lan_offline_mode(const main::AppHandle& app, ShopServerManagedState& station);

}  // namespace korva::storage
