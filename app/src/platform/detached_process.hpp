#pragma once

// Starting a program that outlives its starter: its own session, standard streams on the null
// device, never waited for.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "json/result.hpp"

namespace korva::platform {

// Starts `executable` with `arguments` detached (two forks: the program is reparented, so no
// zombie is left). The system's error text when it could not be started.
Result<void> spawn_detached(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments);

}  // namespace korva::platform
