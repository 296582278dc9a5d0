#pragma once

// Running a system program with an argument array (never a shell line) and waiting for it,
// keeping what it wrote to its error stream for the message a caller shows.

#include <cstddef>
#include <filesystem>
#include <array>
#include <optional>
#include <span>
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

// Programs that decide who may act as an administrator come only from these root-owned folders,
// never from $PATH, which any user can point at a program of their own.
inline constexpr std::array<std::string_view, 4> kSystemProgramFolders{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
// The PATH such a program runs with.
inline constexpr std::string_view kSystemProgramPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// The first regular file of that name in `folders` that root owns and only root may change (the
// file and its folder), if any; a planted or loosened one is passed over.
std::optional<std::filesystem::path> find_system_program(std::string_view name,
                                                         std::span<const std::string_view> folders = kSystemProgramFolders);

// What a system program is given as its environment: the fixed PATH and this process's locale and
// terminal kind; nothing that could load code into it or point it at another service.
std::vector<std::string> system_program_environment();

// `arguments` as exec and posix_spawn take them: pointers into the strings, which must outlive
// them, then a null pointer.
std::vector<char*> exec_argv(const std::vector<std::string>& arguments);

// Standard input and output are /dev/null; the error stream is captured. Without `environment`
// the program inherits this process's.
ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace korva::platform
