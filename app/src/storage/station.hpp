#pragma once

// The storage and LAN state of one station process, handed to everything that needs it: the
// program the daemons run as, the in-process host while one runs, the offline state of a LAN
// client, the order of this process's saves and outbox writes, and what the station asks of the
// operating system and writes to its log. The window and each daemon have one; a test builds its
// own with fakes.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/log_level.hpp"
#include "json/result.hpp"
#include "platform/system_calls.hpp"
#include "storage/vault_files.hpp"
#include "storage/vault_glance.hpp"
#include "storage/vault_queue.hpp"

namespace korva::shop_server {
struct HostShared;
}

namespace korva::storage {

// One entry of the station's log: its level, summary and details.
using StationLog = std::function<void(diagnostics::LogLevel level, std::string summary, std::string details)>;

class ShopServerManagedState {
public:
    // The system's own calls and the station's log file unless a test hands in others.
    explicit ShopServerManagedState(platform::SystemCalls system = platform::linux_system_calls(), StationLog log = {});
    ShopServerManagedState(const ShopServerManagedState&) = delete;
    ShopServerManagedState& operator=(const ShopServerManagedState&) = delete;

    // The program started as a daemon: a process that understands the daemon switches (korva,
    // korva-probe) names its own executable at start-up. Unnamed (a test binary, say), no daemon
    // is ever started and the host runs inside the process.
    void set_daemon_executable(std::optional<std::filesystem::path> executable);
    Result<std::filesystem::path> daemon_executable() const;

    // The data folder named at start-up (--data-dir); unnamed, the user's data folder by the
    // station's environment.
    void set_data_dir(std::optional<std::filesystem::path> folder);
    // The station's data folder, created when missing.
    std::filesystem::path data_dir() const;

    // The window's handle from the storage set-up: a host that the start-up or an update starts
    // inside this process tells that window of every commit. It must outlive the station's work.
    void set_window_app(const main::AppHandle* app);
    // A handle that sends no events when no set-up named one.
    const main::AppHandle& window_app() const;

    // The turns of this process's saves of `vault` (by its normal form).
    VaultQueue& save_queue(const std::filesystem::path& vault);

    // An entry of the station's log.
    void log(diagnostics::LogLevel level, std::string summary, std::string details = {}) const;

    platform::SystemCalls system;

    // Guards no data: orders every outbox reader and writer of this process.
    std::shared_ptr<std::mutex> outbox_lock = std::make_shared<std::mutex>();

    std::mutex host_lock;
    std::shared_ptr<shop_server::HostShared> in_process_host;
    // One ensuring at a time: the start-up's and a vault task's must not both start a host.
    std::mutex ensure_lock;

    std::atomic<std::uint64_t> offline_anchor_revision{0};
    std::mutex reason_lock;
    std::optional<std::string> offline_reason_text;
    std::atomic<bool> offline_mode_active{false};

    // The vault files this process read, so that polls and statuses unseal only a changed file.
    VaultGlances vault_glances;

    // The largest vault this station writes and measures its room against; tests lower it so
    // that a full workspace stays small.
    std::uint64_t vault_file_limit = kMaxVaultFileBytes;

private:
    StationLog log_;
    mutable std::mutex lock_;
    std::optional<std::filesystem::path> daemon_executable_;
    std::optional<std::filesystem::path> data_dir_;
    const main::AppHandle* window_app_ = nullptr;
    std::map<std::filesystem::path, std::unique_ptr<VaultQueue>> save_queues_;
    const main::AppHandle no_events_{nullptr};
};

// The process's one station, built on first use with the system's own calls. Only start-up, the
// command table, the updater and the daemons' entry reach it; everything below is handed it.
ShopServerManagedState& process_station();

// Emergency offline mode off, the anchor moved to `revision` (when not 0), the reason cleared.
void end_offline_mode(ShopServerManagedState& station, std::uint64_t revision);
void set_offline_reason(ShopServerManagedState& station, std::string reason);
std::optional<std::string> offline_reason(ShopServerManagedState& station);
// Everything back to its initial value.
void clear_offline_state(ShopServerManagedState& station);

}  // namespace korva::storage
