#include "platform/program_restart.hpp"

#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/program_run.hpp"
#include "platform/text.hpp"

namespace korva::platform {
namespace {

std::mutex restart_lock;
std::optional<std::filesystem::path> restart_program;

}  // namespace

void request_restart(std::filesystem::path program) {
    const std::lock_guard guard(restart_lock);
    restart_program = std::move(program);
}

std::optional<std::filesystem::path> requested_restart() {
    const std::lock_guard guard(restart_lock);
    return restart_program;
}

std::string exec_restart(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv = exec_argv(arguments);
    // Marked close-on-exec rather than closed: a failed exec leaves this process as it was.
    (void)syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    // The mask survives exec: the new program must hear SIGTERM whatever this thread blocked.
    sigset_t none;
    sigemptyset(&none);
    (void)pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execv(program.c_str(), argv.data());
    return system_error_text(errno);
}

}  // namespace korva::platform
