#pragma once

// The program's whole command vocabulary, one row per command.

#include <span>

#include "main/command_row.hpp"

namespace korva::main {

// The registered commands, in table order.
std::span<const CommandRow> command_table();

}  // namespace korva::main
