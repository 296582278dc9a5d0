#pragma once

// The dispatcher: the program's whole command vocabulary as one table, name → row.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"
#include "main/blocking_pool.hpp"
#include "main/command_row.hpp"
#include "main/command_table.hpp"

namespace korva::main {

// The row of a name: compared exactly (bytes, case-sensitive, no trimming), only against the
// names of the same length.
const CommandRow* find_command(std::string_view name);

// One call from the interface. `answer` is called exactly once.
struct Call {
    std::string command;
    commands::CommandArgs args;
    std::function<void(Result<std::string>)> answer;
    // The page that sent it, as its transport names it; empty when not known.
    std::string page;
};

// While a command's body runs: the page of its call (empty when not known).
const std::string& calling_page();

// "Command {} not found": the shell's answer to a call the dispatcher did not handle.
std::string command_not_found(std::string_view name);

// Routes one call: false when no command has its name (the call is left untouched and
// unanswered); true once a call command has answered or a task command has been started.
bool invoke_handler(Call& call, const AppHandle& app, BlockingPool& pool);

}  // namespace korva::main
