/*
 * Finds executables and runs them while collecting their error output. run_program starts its
 * first argument as a path, without searching PATH, so a bare name has to go through one of the
 * two lookups first. One lookup follows the user's PATH; the other accepts only programs in given
 * folders that root alone can change.
 */
#include "platform/program_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace korva::platform {

std::optional<std::filesystem::path> find_executable(std::string_view name) {
    const char* path = std::getenv("PATH");
    // An unset and an empty PATH are treated alike.
    std::string_view rest = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        // Without a colon, substr takes the whole rest and the loop ends after this entry.
        // "/a::/b" yields "/a", an empty entry that is skipped, and "/b".
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;  // a relative entry would follow the cwd
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

namespace {

// Owned by root and writable by nobody else (a group other than root's counts as somebody else).
bool only_root_may_change(const struct stat& info) {
    if (info.st_uid != 0) return false;
    if ((info.st_mode & S_IWOTH) != 0) return false;
    return (info.st_mode & S_IWGRP) == 0 || info.st_gid == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_system_program(std::string_view name, std::span<const std::string_view> folders) {
    // A slash in the name could lead out of the listed folders.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    for (const std::string_view folder : folders) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        struct stat folder_info {};
        struct stat file_info {};
        if (::stat(std::string(folder).c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) continue;
        if (::stat(candidate.c_str(), &file_info) != 0 || !S_ISREG(file_info.st_mode)) continue;
        // The folder counts as much as the file: whoever can write to it can put another file at
        // the name.
        if (!only_root_may_change(folder_info) || !only_root_may_change(file_info)) continue;
        if ((file_info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) continue;
        return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> system_program_environment() {
    // Built from nothing, so other variables of this process do not reach the program; only
    // language and terminal settings that are set are copied.
    std::vector<std::string> environment{"PATH=" + std::string(kSystemProgramPath)};
    for (const char* kept : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "TERM"}) {
        if (const char* value = std::getenv(kept)) environment.push_back(std::string(kept) + "=" + value);
    }
    return environment;
}

// The pointers refer to the caller's strings, which must stay alive and unchanged while the array
// is in use. The null at the end marks its length for exec.
std::vector<char*> exec_argv(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::optional<std::vector<std::string>>& environment) {
    ProgramRun run;
    if (argv.empty()) return run;
    std::array<int, 2> pipe_fds{-1, -1};
    // Close-on-exec keeps both pipe ends out of other programs started at the same time.
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return run;
    std::vector<char*> raw = exec_argv(argv);
    std::vector<char*> raw_environment = environment ? exec_argv(*environment) : std::vector<char*>{};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate does not inherit close-on-exec, so the child keeps the pipe only as its
    // standard error.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, raw[0], &actions, nullptr, raw.data(),
                                    environment ? raw_environment.data() : environ);
    // The parent's write end is closed next, since read reports the end only when no process holds
    // one open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return run;
    }
    run.started = true;
    std::array<char, 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Output past the limit is still read but dropped; if reading stopped, the child could
        // block on a full pipe. With 100 bytes of room, a read of 300 keeps 100.
        const std::size_t room = kMaxErrorOutputBytes - run.error_output.size();
        run.error_output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    // Waits only after the pipe has ended, because a child blocked on a full pipe would never
    // exit.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace korva::platform
