/*
 * Holds the state that the storage commands share: data folder, daemon program, window handle,
 * save queues and offline state. The paths, the handle and the queue table are guarded by `lock_`,
 * the offline reason by its own `reason_lock`. The offline flag and anchor revision are stored
 * outside both locks.
 */
#include "storage/station.hpp"

#include "json/result.hpp"
#include "storage/data_folder.hpp"
#include "storage/storage_log.hpp"

namespace korva::storage {

// An empty `station_log` falls back to `log_storage_event`, so `log` has a target to call.
ShopServerManagedState::ShopServerManagedState(platform::SystemCalls system_calls, StationLog station_log)
    : system(std::move(system_calls)), log_(station_log ? std::move(station_log) : StationLog(log_storage_event)) {}

void ShopServerManagedState::log(diagnostics::LogLevel level, std::string summary, std::string details) const {
    log_(level, std::move(summary), std::move(details));
}

void ShopServerManagedState::set_data_dir(std::optional<std::filesystem::path> folder) {
    std::lock_guard guard(lock_);
    data_dir_ = std::move(folder);
}

// Only the copy is made under `lock_`; resolving the folder runs after it is released and so holds
// up no other user of the state.
std::filesystem::path ShopServerManagedState::data_dir() const {
    std::optional<std::filesystem::path> chosen;
    {
        std::lock_guard guard(lock_);
        chosen = data_dir_;
    }
    return resolve_data_dir(chosen, system.environment);
}

void ShopServerManagedState::set_daemon_executable(std::optional<std::filesystem::path> executable) {
    std::lock_guard guard(lock_);
    daemon_executable_ = std::move(executable);
}

Result<std::filesystem::path> ShopServerManagedState::daemon_executable() const {
    std::lock_guard guard(lock_);
    if (!daemon_executable_) return std::unexpected(std::string("this program does not run the daemons"));
    return *daemon_executable_;
}

void ShopServerManagedState::set_window_app(const main::AppHandle* app) {
    std::lock_guard guard(lock_);
    window_app_ = app;
}

// Without a window this gives the station's own `no_events_`, so callers need no null check.
const main::AppHandle& ShopServerManagedState::window_app() const {
    std::lock_guard guard(lock_);
    return window_app_ != nullptr ? *window_app_ : no_events_;
}

// The normalized path is the key, so `a/./vault` and `a/vault` share one queue; links are not
// resolved. Each queue is held by pointer, so the returned reference stays good when further
// queues are added.
VaultQueue& ShopServerManagedState::save_queue(const std::filesystem::path& vault) {
    std::lock_guard guard(lock_);
    auto& queue = save_queues_[vault.lexically_normal()];
    if (!queue) queue = std::make_unique<VaultQueue>();
    return *queue;
}

ShopServerManagedState& process_station() {
    static ShopServerManagedState station;
    return station;
}

// A revision of 0 leaves the anchor as it was, while 42 makes 42 the new anchor.
void end_offline_mode(ShopServerManagedState& station, std::uint64_t revision) {
    station.offline_mode_active.store(false);
    if (revision != 0) station.offline_anchor_revision.store(revision);
    std::lock_guard guard(station.reason_lock);
    station.offline_reason_text.reset();
}

void set_offline_reason(ShopServerManagedState& station, std::string reason) {
    std::lock_guard guard(station.reason_lock);
    station.offline_reason_text = std::move(reason);
}

std::optional<std::string> offline_reason(ShopServerManagedState& station) {
    std::lock_guard guard(station.reason_lock);
    return station.offline_reason_text;
}

// Unlike `end_offline_mode`, this also resets the anchor to 0.
void clear_offline_state(ShopServerManagedState& station) {
    station.offline_mode_active.store(false);
    station.offline_anchor_revision.store(0);
    std::lock_guard guard(station.reason_lock);
    station.offline_reason_text.reset();
}

}  // namespace korva::storage
