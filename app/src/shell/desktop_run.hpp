#pragma once

// The windowed mode: the command bridge, the window when a display is there, the loopback HTTP
// transport when asked for (or when there is no display), and the main loop until the end.

#include "main/startup_options.hpp"
#include "shell/app_context.hpp"

namespace korva::shell {

// Returns the process's exit code once the loop has ended.
int run_desktop(const AppContext& context, const main::StartupOptions& options);

}  // namespace korva::shell
