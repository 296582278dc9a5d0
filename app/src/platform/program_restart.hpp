#pragma once

// Starting the program again in place of this process: asked for while the process runs, carried
// out by exec once the main loop has ended and the process has let go of its sockets and files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korva::platform {

void request_restart(std::filesystem::path program);
std::optional<std::filesystem::path> requested_restart();

// Replaces this process with `program` and the same arguments; every descriptor beyond the
// standard streams is closed first. Returns the system's error text only when that failed.
std::string exec_restart(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace korva::platform
