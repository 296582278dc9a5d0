#include "shell/main_context.hpp"

#include <glib.h>

namespace korva::shell {

void run_on_main_context(std::shared_ptr<bool> alive, std::function<void()> work) {
    struct Pending {
        std::shared_ptr<bool> alive;
        std::function<void()> work;
    };
    auto* pending = new Pending{std::move(alive), std::move(work)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            if (*p->alive) p->work();
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace korva::shell
