#pragma once

// Programs started at the user's next log-in: XDG autostart entries,
// "$XDG_CONFIG_HOME/autostart/<name>.desktop".

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"

namespace korva::platform {

struct AutostartEntry {
    std::string name;                   // the file's name without ".desktop"
    std::string title;                  // what a session manager shows
    std::filesystem::path executable;   // absolute
    std::vector<std::string> arguments;
};

// The entry's file text; the command line quoted as the desktop-entry rules ask.
std::string autostart_file_text(const AutostartEntry& entry);

std::filesystem::path autostart_file_path(std::string_view name);

// Writes the entry (atomically, owner-only) or removes it; a missing entry is not an error.
Result<void> write_autostart_entry(const AutostartEntry& entry);
Result<void> remove_autostart_entry(std::string_view name);

// The running executable's own path.
Result<std::filesystem::path> running_executable();

}  // namespace korva::platform
