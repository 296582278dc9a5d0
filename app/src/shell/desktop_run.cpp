#include "shell/desktop_run.hpp"

#include <cstdio>
#include <memory>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "diagnostics/log.hpp"
#include "main/app_config.hpp"
#include "platform/folders.hpp"
#include "shell/desktop_window.hpp"
#include "shell/http_transport.hpp"

namespace korva::shell {
namespace {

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

gboolean quit_loop(gpointer loop) {
    if (loop != nullptr) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
    } else {
        gtk_main_quit();
    }
    return G_SOURCE_CONTINUE;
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

    // The setup hook: the start line first, then the window (its sizing runs when it maps).
    diagnostics::log_startup(bridge.app());

    if (!display) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGINT, quit_loop, loop);
        g_unix_signal_add(SIGTERM, quit_loop, loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        return 0;
    }

    auto window = DesktopWindow::open(context, bridge, window_folders(), options.self_check);
    bridge.attach_window(window.get());
    g_unix_signal_add(SIGINT, quit_loop, nullptr);
    g_unix_signal_add(SIGTERM, quit_loop, nullptr);
    gtk_main();
    bridge.attach_window(nullptr);
    return 0;
}

}  // namespace korva::shell
