// korva-probe invoke: stdin is the command's argument object (empty stdin: {}); the call goes
// through the command bridge as the interface's would, a task command is waited for, and every
// event emitted meanwhile is written to the --events file as one JSON line.

#include "invoke.hpp"

#include <fstream>
#include <mutex>
#include <string_view>

#include "json/command_args.hpp"
#include "main/command_bridge.hpp"
#include "main/startup_options.hpp"
#include "platform/autostart.hpp"
#include "storage/data_folder.hpp"
#include "storage/station.hpp"
#include "storage/own_host.hpp"
#include "storage/station_lifecycle.hpp"

namespace korva::probe {

Result<std::string> run_invoke(int argc, char** argv, const std::string& input) {
    // Two forms are accepted: three arguments, or five with --events in fourth place. argv[3] is
    // read only once argc is known to be 5.
    if (argc != 3 && !(argc == 5 && std::string_view(argv[3]) == "--events")) {
        return json::failure("usage: korva-probe invoke <command> [--events FILE]");
    }
    const std::string_view text = input.find_first_not_of(" \t\r\n") == std::string::npos
                                      ? std::string_view("{}")
                                      : std::string_view(input);
    auto args = json::parse_command_arguments(text);
    if (!args) return json::failure(args.error());

    // The stream and the lock are declared before the bridge because locals are destroyed in
    // reverse order. The event callback holds references to both, so they must outlive the bridge
    // that may call it.
    std::ofstream events;
    std::mutex events_lock;
    main::CommandBridge bridge;
    std::optional<main::CommandBridge::SubscriptionId> subscription;
    if (argc == 5) {
        events.open(argv[4], std::ios::binary | std::ios::trunc);
        if (!events) return json::failure(fmt::format("cannot write the events file {}", argv[4]));
        subscription = bridge.subscribe([&](const main::Event& event) {
            // The guard keeps each JSON line whole if events arrive on different threads. Flushing
            // after each one leaves the earlier events in the file even if the process ends
            // abruptly.
            std::lock_guard guard(events_lock);
            events << main::event_json(event) << '\n';
            events.flush();
        });
    }
    auto answer = bridge.invoke(argv[2], std::move(*args));
    // Unsubscribing waits until the command has returned, so events emitted during it are
    // captured. It comes before the error check, so a failed command is unsubscribed too.
    if (subscription) bridge.unsubscribe(*subscription);
    if (!answer) return json::failure(answer.error());
    return *answer;
}

// If the path of the running program cannot be found, the station's setting is left untouched.
void use_self_as_daemon() {
    if (auto self = platform::running_executable()) storage::process_station().set_daemon_executable(*self);
}

// An empty return means that this is not a daemon start and the caller should carry on. Arguments
// the scan rejects are treated the same way, so no scan error is reported from here.
std::optional<int> run_as_daemon(int argc, char** argv) {
    const std::vector<std::string_view> args(argv, argv + argc);
    auto options = main::scan_arguments(args);
    if (!options || options->mode == main::ProcessMode::windowed) return std::nullopt;
    std::optional<std::filesystem::path> folder;
    if (options->data_dir) {
        folder = std::filesystem::path(*options->data_dir);
        // The station must know the folder before either daemon starts below. Without a data_dir
        // the station is not changed and the daemon receives an empty folder.
        storage::process_station().set_data_dir(folder);
    }
    // Only the shop server reports success or failure, so kExitDaemonFailed can come from that
    // branch alone; the client sync branch ends with kExitDaemonEnded once it returns.
    if (options->mode == main::ProcessMode::shop_server_daemon) {
        if (!storage::run_shop_server_daemon(folder)) return main::kExitDaemonFailed;
    } else {
        storage::run_client_sync_daemon(storage::process_station(), folder);
    }
    return main::kExitDaemonEnded;
}

}  // namespace korva::probe
