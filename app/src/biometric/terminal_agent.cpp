/*
 * Runs one program while a helper agent is alive beside it, and tells whether the process has a
 * terminal. The agent is spawned with two pipes: it closes one to say that it has registered, and
 * the other carries its error stream. Because ending closes the first pipe too, the second tells a
 * registered agent from one that has ended. The program runs only after that, and the agent is
 * then terminated and reaped. When the agent fails, agent_failed is set and the program is not
 * run.
 */
#include "biometric/terminal_agent.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace korva::biometric {

namespace {

// The descriptor number the agent is told to close once it has registered.
constexpr int kNotifyFd = 3;
// How long an agent that closed the notify descriptor is watched for ending instead.
constexpr int kAgentEndGraceMs = 250;

// Owns both ends; -1 marks a closed one, so closing twice does nothing. O_CLOEXEC keeps these
// numbers out of spawned programs: the agent gets only the duplicates made for it.
struct Pipe {
    std::array<int, 2> fds{-1, -1};
    bool open() { return ::pipe2(fds.data(), O_CLOEXEC) == 0; }
    void close_end(int which) {
        if (fds[which] >= 0) ::close(fds[which]);
        fds[which] = -1;
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
};

// Reads to the end of the stream even past the limit, so that the writer does not block on a full
// pipe. With 10 bytes of room left, a read of 1024 adds 10 and later reads add none.
void read_bounded(int fd, std::string& into) {
    std::array<char, 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const std::size_t room = platform::kMaxErrorOutputBytes - std::min(into.size(), platform::kMaxErrorOutputBytes);
        into.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

// Exit code 3 gives 3; an end by signal or a failed wait gives -1.
int reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the notify pipe to close (registered) or the agent to end; false on the timeout.
bool wait_registered(int notify_read) {
    // A fixed deadline keeps interrupted calls and stray data from stretching the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAgentRegisterTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{.fd = notify_read, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        std::array<char, 64> drop{};
        const ssize_t got = ::read(notify_read, drop.data(), drop.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;  // closed: registered, or the agent ended
    }
}

// Whether every writer of the pipe has closed it within `ms`; data waiting in it does not count.
bool hung_up_within(int read_end, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // poll reports POLLHUP and POLLERR even when no events are requested, so unread error text
        // does not end the wait.
        pollfd watch{.fd = read_end, .events = 0, .revents = 0};
        // A negative timeout would make poll wait without end; a passed deadline becomes 0, a
        // single look.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        return ready == 1 && (watch.revents & (POLLHUP | POLLERR)) != 0;
    }
}

}  // namespace

AgentRun run_beside_text_agent(const std::vector<std::string>& agent, const std::vector<std::string>& argv) {
    const AgentRun failed{.agent_failed = platform::ProgramRun{}, .run = {}};
    if (agent.empty() || argv.empty()) return failed;
    Pipe notify;
    Pipe errors;
    if (!notify.open() || !errors.open()) return failed;
    std::vector<std::string> agent_argv = agent;
    // The option goes right after the program path: {path, "--x"} becomes {path, "--notify-fd",
    // "3", "--x"}.
    agent_argv.insert(agent_argv.begin() + 1, {"--notify-fd", std::to_string(kNotifyFd)});
    std::vector<char*> raw = platform::exec_argv(agent_argv);
    const std::vector<std::string> environment = platform::system_program_environment();
    std::vector<char*> raw_environment = platform::exec_argv(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors.fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, notify.fds[1], kNotifyFd);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), raw_environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own write ends, neither pipe would show the agent's closing.
    notify.close_end(1);
    errors.close_end(1);
    if (spawned != 0) return failed;

    const bool registered = wait_registered(notify.fds[0]);
    // The notify descriptor also closes when the agent ends: a registered agent keeps its error
    // stream open, an ending one hangs it up within moments.
    const bool stream_closed = registered && hung_up_within(errors.fds[0], kAgentEndGraceMs);
    int early = 0;
    pid_t ended = ::waitpid(child, &early, WNOHANG);
    // The stream can hang up shortly before the exit can be collected, so WNOHANG may have
    // returned 0; the blocking wait gets the status.
    if (stream_closed && ended != child) {
        while ((ended = ::waitpid(child, &early, 0)) < 0 && errno == EINTR) {
        }
    }
    if (!registered || ended == child) {
        if (ended != child) {
            ::kill(child, SIGTERM);
            early = 0;
        }
        platform::ProgramRun agent_run{.started = true, .exit_code = -1, .error_output = {}};
        read_bounded(errors.fds[0], agent_run.error_output);
        // An ended agent was already collected above; a second wait would fail and lose its exit
        // code.
        agent_run.exit_code = ended == child ? (WIFEXITED(early) ? WEXITSTATUS(early) : -1) : reap(child);
        if (!registered && agent_run.error_output.empty()) agent_run.error_output = "it did not register in time";
        return {.agent_failed = std::move(agent_run), .run = {}};
    }
    AgentRun answer{.agent_failed = std::nullopt, .run = platform::run_program(argv, environment)};
    ::kill(child, SIGTERM);
    reap(child);
    return answer;
}

bool has_terminal() {
    // Opening /dev/tty fails when the process has no controlling terminal.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace korva::biometric
