#pragma once

// The updater's process-wide state: the update the last check found, the flag of an installation
// under way, and what an installation does to the rest of the station (its daemons, the installed
// program, the restart), replaceable by tests along with the clock.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "updater/package_install.hpp"
#include "updater/release.hpp"

namespace korva::updater {

using SteadyTime = std::chrono::steady_clock::time_point;

struct PendingUpdate {
    UpdateOffer update;
    std::string channel;  // normalised
    SteadyTime checked_at;
};

// The station around an installation.
struct StationHooks {
    // The client outbox-sync daemon always, the LAN host daemon on a host station.
    std::function<void()> stop_daemons;
    // What start-up would start again for the station's role.
    std::function<void()> start_daemons_again;
    // Ends this process and starts the installed program again with the same arguments.
    std::function<void(const std::filesystem::path& program)> restart;
};

class UpdaterManagedState {
public:
    UpdaterManagedState();

    // Replaces the slot's content, dropping what it held.
    void store_pending(std::optional<PendingUpdate> pending);
    // Empties the slot and returns what it held.
    std::optional<PendingUpdate> take_pending();

    std::atomic<bool> install_in_progress{false};
    std::function<SteadyTime()> clock = [] { return std::chrono::steady_clock::now(); };
    // The program an installation replaces; none in a process that is not the installed program.
    std::optional<std::filesystem::path> installed_executable;
    // dpkg's list of each installed package's files.
    std::filesystem::path package_database{kDpkgInfoFolder};
    StationHooks hooks;

private:
    std::mutex lock_;
    std::optional<PendingUpdate> pending_;
};

// The process's one state, built on first use with the station's own hooks.
UpdaterManagedState& updater_state();

// How the windowed application restarts itself; unset, a successful installation leaves the
// process running the old program until it ends.
void set_restart_handler(std::function<void(const std::filesystem::path& program)> handler);

}  // namespace korva::updater
