#pragma once

// Running a system program with an argument array (never a shell line) and waiting for it,
// keeping what it wrote to its error stream for the message a caller shows.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::platform {

// At most this much of a program's error stream is kept; the rest is read and dropped.
inline constexpr std::size_t kMaxErrorOutputBytes = 4096;

struct ProgramRun {
    bool started = false;
    // The exit status, or -1 when the program ended on a signal.
    int exit_code = -1;
    std::string error_output;
};

// The first executable of that name in an absolute folder of $PATH, if any.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// `arguments` as exec and posix_spawn take them: pointers into the strings, which must outlive
// them, then a null pointer.
std::vector<char*> exec_argv(const std::vector<std::string>& arguments);

// Standard input and output are /dev/null; the error stream is captured.
ProgramRun run_program(const std::vector<std::string>& argv);

}  // namespace korva::platform
