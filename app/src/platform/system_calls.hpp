#pragma once

// What the station asks of the operating system beyond its own files: detached processes and
// autostart entries, and the environment. The station holds one set of these calls; tests hand it
// fakes that record what was asked, so no real daemon starts and no entry is written.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"
#include "platform/autostart.hpp"
#include "platform/environment.hpp"

namespace korva::platform {

struct SystemCalls {
    std::function<Result<void>(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& arguments)>
        spawn_detached;
    std::function<Result<void>(const AutostartEntry& entry)> write_autostart_entry;
    std::function<Result<void>(std::string_view name)> remove_autostart_entry;
    // Where the station's folders lie (XDG_DATA_HOME, HOME, …).
    EnvironmentReader environment;
};

// The calls of this system: `spawn_detached`, the XDG autostart entries and the process's
// environment.
SystemCalls linux_system_calls();

}  // namespace korva::platform
