#include "shell/desktop_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "base/app_config.hpp"
#include "base/log.hpp"
#include "commands/optimization.hpp"
#include "platform/folders.hpp"
#include "shell/desktop_window.hpp"
#include "shell/http_transport.hpp"
#include "storage/station_lifecycle.hpp"

namespace korva::shell {
namespace {

constexpr std::chrono::milliseconds kTaskGrace{3000};

// The page's local storage and caches live in the application's own data folder.
WindowFolders window_folders() {
    const auto data = platform::user_base_folder(platform::UserFolder::data);
    const std::filesystem::path root = data ? *data / main::kAppIdentifier
                                            : std::filesystem::temp_directory_path() / main::kAppIdentifier;
    WindowFolders folders{.website_data = root / "webview", .cache = root / "webview-cache"};
    (void)platform::create_folders(folders.website_data, 0700);
    (void)platform::create_folders(folders.cache, 0700);
    return folders;
}

// A run still going is cancelled first: the engine then answers with what it has, and the
// process need not wait out its time budget.
gboolean quit_loop(gpointer loop) {
    commands::cancel_runs();
    if (loop != nullptr) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
    } else {
        gtk_main_quit();
    }
    return G_SOURCE_CONTINUE;
}

// After the loop: tasks get a short while to end (a cancelled run ends within about a second);
// one that does not is not waited for.
int finish(main::CommandBridge& bridge) {
    if (bridge.wait_for_tasks(kTaskGrace)) return 0;
    std::fprintf(stderr, "korva: a task did not end in time; leaving without it\n");
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace

int run_desktop(const AppContext& context, const main::StartupOptions& options) {
    main::CommandBridge bridge;
    const bool display = gtk_init_check(nullptr, nullptr);

    std::unique_ptr<HttpTransport> transport;
    if (options.ipc_http || !display) {
        const std::uint16_t port = options.ipc_http ? options.ipc_http->port : 0;
        auto started = HttpTransport::start(bridge, *context.assets, port);
        if (!started) {
            std::fprintf(stderr, "korva: %s\n", started.error().c_str());
            return main::kExitStartupFailed;
        }
        transport = std::move(*started);
        std::printf("%s%s\n", display ? "Korva's interface is also served at " : "No display here; open Korva at ",
                    transport->address().c_str());
        std::fflush(stdout);
    }

    // The setup hook: the start line first, then the window (its sizing runs when it maps),
    // then the storage steps (the legacy vault, the station's LAN role). Those run on the station
    // lane: the window and the page come at once, and the storage commands answer after them.
    diagnostics::log_startup(bridge.app());
    bridge.run_on_station_lane([&bridge] { storage::run_storage_setup(storage::process_station(), bridge.app()); });

    if (!display) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGINT, quit_loop, loop);
        g_unix_signal_add(SIGTERM, quit_loop, loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        transport.reset();
        storage::on_main_window_closed(storage::process_station());
        return finish(bridge);
    }

    auto window = DesktopWindow::open(context, bridge, window_folders(),
                                      {.page = options.self_check,
                                       .close = options.self_check_close,
                                       .print = options.self_check_print});
    bridge.attach_window(window.get());
    g_unix_signal_add(SIGINT, quit_loop, nullptr);
    g_unix_signal_add(SIGTERM, quit_loop, nullptr);
    gtk_main();
    bridge.attach_window(nullptr);
    storage::on_main_window_closed(storage::process_station());
    return finish(bridge);
}

}  // namespace korva::shell
