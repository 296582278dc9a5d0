/*
 * Starts a program through two forks and learns over a pipe whether the exec succeeded. The middle
 * child starts a new session, forks and exits at once, so the caller waits only briefly for it.
 * The grandchild points its standard streams at the null device and executes the program.
 */
#include "platform/detached_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "json/result.hpp"
#include "platform/program_run.hpp"
#include "platform/text.hpp"

namespace korva::platform {

Result<void> spawn_detached(const std::filesystem::path& executable,
                                                const std::vector<std::string>& arguments) {
    // Everything the child needs is built before the fork: after it only async-signal-safe calls.
    std::vector<std::string> owned;
    owned.push_back(executable.native());
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = exec_argv(owned);
    int report[2];
    // Close-on-exec is what signals success: a successful exec closes the last write end and the
    // read below gets end of file, while a failed one sends errno first.
    if (pipe2(report, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));

    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return std::unexpected(system_error_text(error));
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2) close(null);
        }
        execv(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see end of file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    const ssize_t got = read(report[0], &error, sizeof error);
    close(report[0]);
    if (got == sizeof error) return std::unexpected(system_error_text(error));
    // Nothing came through the pipe, yet the middle child failed: its own fork did not succeed,
    // and its errno is not passed on, so EAGAIN stands in.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(system_error_text(EAGAIN));
    return {};
}

}  // namespace korva::platform
