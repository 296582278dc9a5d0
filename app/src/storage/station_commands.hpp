#pragma once

// The commands that change the station's storage role and name.

#include <optional>
#include <string>

#include "commands/command_io.hpp"
#include "kavdb/document.hpp"
#include "main/app_handle.hpp"
#include "storage/storage_status.hpp"

namespace korva::storage {

inline constexpr std::string_view kEmptyStationName = "Station name cannot be empty.";
inline constexpr std::string_view kInvalidPath = "Invalid path.";

commands::BodyResult<StorageStatus> set_machine_label(const main::AppHandle& app, ShopServerManagedState& state,
                                                      const std::string& machine_label);

// Links a shared vault file (a folder gets "workshop-shared.kavdb"), or with no path returns the
// station to its own vault. A missing target is created from the seed document when one is given.
commands::BodyResult<StorageStatus> set_custom_vault_path(const main::AppHandle& app, ShopServerManagedState& state,
                                                          const std::optional<std::string>& custom_path,
                                                          const std::optional<kavdb::KavDbDocument>& seed_document);

}  // namespace korva::storage
