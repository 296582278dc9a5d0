#pragma once

// What the station asks of the operating system beyond its own files: detached processes and
// autostart entries, and the environment. The station holds one set of these calls; tests hand it
// fakes that record what was asked, so no real daemon starts and no entry is written.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"
#include "platform/autostart.hpp"

namespace korva::platform {

// A variable's value when it is set and valid UTF-8.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

struct SystemCalls {
    std::function<Result<void>(const std::filesystem::path& executable,
                                                   const std::vector<std::string>& arguments)>
        spawn_detached;
    std::function<Result<void>(const AutostartEntry& entry)> write_autostart_entry;
    std::function<Result<void>(std::string_view name)> remove_autostart_entry;
};

// The process's real environment, read afresh each time.
std::optional<std::string> environment_text(std::string_view name);

// The calls of this system: `spawn_detached` and the XDG autostart entries.
SystemCalls linux_system_calls();

}  // namespace korva::platform
