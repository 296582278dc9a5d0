#pragma once

// What the LAN host needs of the station it runs on. The station's storage implements it over its
// vault file and backups and hands it to the host, which opens no file of the vault itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "json/result.hpp"
#include "kavdb/container.hpp"

namespace korva::shop_server {

class HostStation {
public:
    virtual ~HostStation() = default;
    // Replaces the vault's content with a sealed document, keeping the old content as a backup;
    // refused as refuse_unloadable refuses.
    virtual Result<void> write_vault(kavdb::ByteView sealed) = 0;
    // The refusal of a vault of `sealed_bytes` that no station could load again; none if it fits.
    virtual std::optional<std::string> refuse_unloadable(std::uint64_t sealed_bytes) const = 0;
    // The station's private folder, where the host leaves the key of its own window.
    virtual std::filesystem::path data_dir() const = 0;
    // Milliseconds since the Unix epoch: the registry's and the commits' times.
    virtual std::uint64_t now_ms() const = 0;
};

}  // namespace korva::shop_server
