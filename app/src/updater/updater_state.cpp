/*
 * Keeps the updater's process-wide state and ties an installation to the running station. The
 * state is built on first use with hooks that stop the daemons, start them again and restart the
 * program. The restart hook looks its handler up when called, so the handler may be set before or
 * after that.
 */
#include "updater/updater_state.hpp"

#include "storage/data_folder.hpp"
#include "storage/daemon_control.hpp"
#include "storage/station_lifecycle.hpp"
#include "storage/storage_config.hpp"

namespace korva::updater {
namespace {

std::mutex restart_lock;
std::function<void(const std::filesystem::path&)> restart_handler;

void stop_station_daemons() {
    storage::ShopServerManagedState& station = storage::process_station();
    const auto data_dir = station.data_dir();
    storage::stop_client_sync_daemon(station, data_dir);
    const auto config = storage::load_storage_config(data_dir);
    if (config.mode == storage::StorageMode::LAN_HOST) storage::stop_host_daemon(station, config);
}

void restart_program(const std::filesystem::path& program) {
    std::function<void(const std::filesystem::path&)> handler;
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // set_restart_handler without deadlocking.
        const std::lock_guard guard(restart_lock);
        handler = restart_handler;
    }
    if (handler) handler(program);
}

}  // namespace

UpdaterManagedState::UpdaterManagedState()
    : hooks{.stop_daemons = stop_station_daemons,
            .start_daemons_again = [] { storage::restore_lan_on_startup(storage::process_station()); },
            .restart = restart_program} {}

void UpdaterManagedState::store_pending(std::optional<PendingUpdate> pending) {
    const std::lock_guard guard(lock_);
    pending_ = std::move(pending);
}

std::optional<PendingUpdate> UpdaterManagedState::take_pending() {
    const std::lock_guard guard(lock_);
    // Reading and emptying under one lock gives the update to just one of two concurrent callers.
    return std::exchange(pending_, std::nullopt);
}

UpdaterManagedState& updater_state() {
    static UpdaterManagedState state;
    return state;
}

void set_restart_handler(std::function<void(const std::filesystem::path& program)> handler) {
    const std::lock_guard guard(restart_lock);
    restart_handler = std::move(handler);
}

}  // namespace korva::updater
