#pragma once

#include <string>

#include "registry.hpp"

namespace korva::probe {

// `invoke <command> [--events FILE]`: the command through the real dispatcher.
Output run_invoke(int argc, char** argv, const std::string& input);

}  // namespace korva::probe
