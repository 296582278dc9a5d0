#pragma once

// Work handed to the GLib default main context from any thread: answers and events reach the
// window and the HTTP server there, in the order they were handed over.

#include <functional>
#include <memory>

namespace korva::shell {

// Runs `work` on the default main context, unless `alive` has turned false by then.
void run_on_main_context(std::shared_ptr<bool> alive, std::function<void()> work);

}  // namespace korva::shell
