#include "shell/main_context.hpp"

#include <glib.h>

namespace korva::shell {

void run_on_main_context(std::shared_ptr<bool> alive, std::function<void()> work) {
    struct Pending {
        std::shared_ptr<bool> alive;
        std::function<void()> work;
    };
    // Only the loop's own thread runs work here and now; any other thread queues it, even
    // while no loop holds the context, so the work never runs on the caller's thread.
    GMainContext* main_context = g_main_context_default();
    if (g_main_context_is_owner(main_context)) {
        if (*alive) work();
        return;
    }
    auto* pending = new Pending{std::move(alive), std::move(work)};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            if (*p->alive) p->work();
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
    g_source_attach(source, main_context);
    g_source_unref(source);
}

}  // namespace korva::shell
