#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "kavdb/document.hpp"

namespace korva::storage {

// The host's document: the vault as read, or, when there is none, a new empty document
// ("db-host-{ms}", revision 1) written with backups first.
Result<kavdb::KavDbDocument> prepare_host_vault(const std::filesystem::path& vault,
                                                                   const std::filesystem::path& backups_dir,
                                                                   std::string_view label);

}  // namespace korva::storage
