// The korva executable: the argument scan, then one of the two daemons or the windowed
// application.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "main/startup_options.hpp"
#include "shell/app_context.hpp"
#include "shell/desktop_run.hpp"
#include "platform/autostart.hpp"
#include "platform/program_restart.hpp"
#include "storage/data_folder.hpp"
#include "storage/station.hpp"
#include "storage/own_host.hpp"
#include "storage/station_lifecycle.hpp"
#include "updater/updater_state.hpp"

namespace {

using namespace korva;

// 8u << 20 is 8 * 1,048,576 = 8,388,608 bytes, the 8MiB that main's error message names; change
// both together.
constexpr std::size_t kContextThreadStack = 8u << 20;

// Shared by main and the context thread without a lock: the thread writes it, and main reads it
// only after the join. An empty context means that building it failed.
struct ContextJob {
    std::optional<shell::AppContext> context;
};

// The context is built on a thread of its own with a large stack, as the shell expects.
void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context.emplace(shell::build_app_context());
    } catch (...) {
        // An exception leaving a thread's start function would terminate the process, so a failure
        // travels back as an empty context and main picks the exit code.
        job->context.reset();
    }
    return nullptr;
}

// Every mode but shop_server_daemon takes the client sync branch, so the caller must have ruled
// out windowed first.
int run_daemon(main::ProcessMode mode, const std::optional<std::string>& data_dir) {
    std::optional<std::filesystem::path> folder;
    if (data_dir) folder = std::filesystem::path(*data_dir);
    if (mode == main::ProcessMode::shop_server_daemon) {
        if (!storage::run_shop_server_daemon(folder)) return main::kExitDaemonFailed;
    } else {
        storage::run_client_sync_daemon(storage::process_station(), folder);
    }
    return main::kExitDaemonEnded;
}

}  // namespace

int main(int argc, char** argv) {
    // The views point into argv, which outlives them; argv[0] is included.
    const std::vector<std::string_view> args(argv, argv + argc);
    const auto options = main::scan_arguments(args);
    if (!options) {
        std::fprintf(stderr, "korva: %s\n", options.error().c_str());
        return main::kExitBadCommandLine;
    }
    // The station is set up before the branch on the mode, so the daemons and the context thread
    // both start after it.
    if (options->data_dir) storage::process_station().set_data_dir(std::filesystem::path(*options->data_dir));
    const auto self = platform::running_executable();
    if (self) storage::process_station().set_daemon_executable(*self);
    if (options->mode != main::ProcessMode::windowed) return run_daemon(options->mode, options->data_dir);

    // An installed update restarts the program: the loop ends as on SIGTERM, then exec.
    if (self) updater::updater_state().installed_executable = *self;
    updater::set_restart_handler([](const std::filesystem::path& program) {
        platform::request_restart(program);
        kill(getpid(), SIGTERM);
    });

    ContextJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        // pthread_create returns its error number instead of setting errno, hence
        // strerror(created).
        std::fprintf(stderr, "korva: unable to create thread with 8MiB stack: %s\n", std::strerror(created));
        return main::kExitStartupFailed;
    }
    // job lives in this stack frame, so the thread must have ended before main reads it or
    // returns.
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "korva: the creation of the generated application context failed\n");
        return main::kExitStartupFailed;
    }
    const int exit_code = shell::run_desktop(*job.context, *options);
    if (auto program = platform::requested_restart()) {
        // A successful exec replaces the process, so the lines below run only on failure, and the
        // desktop's exit code stands. The new program receives the same arguments.
        const std::string why = platform::exec_restart(*program, std::vector<std::string>(argv, argv + argc));
        std::fprintf(stderr, "korva: the updated program could not be started: %s\n", why.c_str());
    }
    return exit_code;
}
