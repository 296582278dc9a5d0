#pragma once

// The offline outbox of a LAN client: saves queued while its host could not be reached.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "kavdb/outbox.hpp"

namespace korva::storage {

// Nothing when no outbox file is there; else its envelope or the decoder's text.
std::expected<std::optional<kavdb::OfflineOutboxEnvelope>, std::string> read_outbox(
    const std::filesystem::path& path);

// The number of queued commits; 0 for a missing or unreadable outbox.
std::uint64_t queued_commit_count(const std::filesystem::path& path);

}  // namespace korva::storage
