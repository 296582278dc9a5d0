#pragma once

// The files by which the window and the client sync daemon see each other: the window's
// heartbeat and the daemon's lease. Housekeeping: every failure is ignored.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korva::storage {

inline constexpr std::uint64_t kLeaseFreshMs = 10'000;
inline constexpr std::uint64_t kHeartbeatFreshMs = 8'000;
inline constexpr std::string_view kLeaseRunningPrefix = "RUNNING:";
inline constexpr std::string_view kLeaseStop = "STOP";

void write_ui_heartbeat(const std::filesystem::path& data_dir);
bool client_sync_lease_is_fresh(const std::filesystem::path& data_dir);

}  // namespace korva::storage
