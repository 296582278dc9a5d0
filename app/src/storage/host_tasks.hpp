#pragma once

// The blocking tasks of the vault commands on a host station: each asks this station's host, and
// when nothing answers ensures one and asks again.

#include <cstdint>
#include <optional>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "shop_server/transaction.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"

namespace korva::storage {

Result<kavdb::KavDbDocument> host_load_task(const main::AppHandle* app, ShopServerManagedState& station,
                                                                const StorageConfig& config);
// The transaction goes to the host under this station's label.
Result<kavdb::ShopTxAnswer> host_save_task(const main::AppHandle* app, ShopServerManagedState& station,
                                           const StorageConfig& config, const shop_server::Transaction& transaction);
// Nothing when the host's revision equals a known revision that is not 0.
Result<std::optional<kavdb::KavDbDocument>> client_host_sync_task(
    const main::AppHandle* app, ShopServerManagedState& station, const StorageConfig& config, std::uint64_t known_revision);

}  // namespace korva::storage
