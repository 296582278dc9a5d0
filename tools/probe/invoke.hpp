#pragma once

#include <optional>
#include <string>

#include "registry.hpp"

namespace korva::probe {

// `invoke <command> [--events FILE]`: the command through the real dispatcher.
Result<std::string> run_invoke(int argc, char** argv, const std::string& input);

// `--shop-server-daemon` or `--client-sync-daemon` (with `--data-dir FOLDER`): the daemon runs and
// its exit code is returned; nothing for any other command line.
std::optional<int> run_as_daemon(int argc, char** argv);
// The storage commands start this program as their daemon.
void use_self_as_daemon();

}  // namespace korva::probe
