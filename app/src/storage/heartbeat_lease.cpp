/*
 * Writes the window's heartbeat as a bare time in milliseconds and judges the daemon's lease by
 * the time written in it. An unreadable, stopped or malformed lease counts as not fresh, which
 * lets the autostart code start a daemon.
 */
#include "storage/heartbeat_lease.hpp"

#include <string>

#include <fmt/format.h>

#include "json/decimal.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

void write_ui_heartbeat(const fs::path& data_dir) {
    (void)platform::write_file_atomically(data_dir / kHeartbeatFileName, fmt::format("{}", platform::now_unix_ms()),
                                          kVaultFileMode);
}

bool client_sync_lease_is_fresh(const fs::path& data_dir) {
    auto lease = platform::read_whole_file(data_dir / kLeaseFileName);
    if (!lease) return false;
    std::string_view text = platform::trim_unicode_whitespace(*lease);
    if (!text.starts_with(kLeaseRunningPrefix)) return false;
    text.remove_prefix(kLeaseRunningPrefix.size());
    const auto written = json::parse_decimal<std::uint64_t>(text);
    // For "RUNNING:5000" the number left is 5000, the time of writing, which must lie within
    // kLeaseFreshMs.
    return written && platform::stamp_is_fresh(*written, kLeaseFreshMs);
}

}  // namespace korva::storage
