/*
 * Gives stream sockets a time limit: each transfer first polls until the descriptor is ready or
 * the deadline has passed, then makes a call that cannot block, and goes round again if nothing
 * moved. wait_ready is the shared step for writing and reading; connecting uses one poll of its
 * own. Failures come back as the system's error text inside the result, and Socket closes the
 * descriptor on each early return.
 */
#include "shop_server/socket_io.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>

#include "platform/text.hpp"

namespace korva::shop_server {

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test, moving a socket onto itself would close the descriptor and then keep its
    // number.
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) close(fd_);
}

namespace {

// Waits until the socket is ready for `events` or the deadline passes: false on a time-out or an
// error, whose text is then in `error`.
bool wait_ready(int fd, short events, Clock::time_point deadline, std::optional<std::string>& error) {
    while (true) {
        // Rounds up: with 0.4 ms left this polls for 1 ms, where rounding down would report a
        // time-out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error = platform::system_error_text(ETIMEDOUT);
            return false;
        }
        pollfd waiting{.fd = fd, .events = events, .revents = 0};
        // One poll lasts at most 60 s, which also keeps the count within an int; 150 s are waited
        // as 60, 60 and 30.
        const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            error = platform::system_error_text(errno);
            return false;
        }
    }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

std::optional<std::string> write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        std::optional<std::string> error;
        if (!wait_ready(fd, POLLOUT, deadline, error)) return error;
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that could end the
        // process. The socket may take part of the bytes: if 4 of 10 go, the next round sends the
        // other 6 under the same deadline.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (would_block(errno)) continue;
            return platform::system_error_text(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

ReadOutcome read_some(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
    while (true) {
        std::optional<std::string> error;
        if (!wait_ready(fd, POLLIN, deadline, error)) return {0, std::move(error)};
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
        if (would_block(errno)) continue;
        return {0, platform::system_error_text(errno)};
    }
}

ConnectOutcome connect_with_timeout(const sockaddr& address, socklen_t length,
                                    std::chrono::milliseconds timeout) {
    ConnectOutcome outcome;
    Socket socket(::socket(address.sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        outcome.error = platform::system_error_text(errno);
        return outcome;
    }
    int result = connect(socket.fd(), &address, length);
    if (result != 0 && errno != EINPROGRESS) {
        outcome.error = platform::system_error_text(errno);
        return outcome;
    }
    if (result != 0) {
        pollfd waiting{.fd = socket.fd(), .events = POLLOUT, .revents = 0};
        const int ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
        if (ready <= 0) {
            outcome.error = ready == 0 ? platform::system_error_text(ETIMEDOUT) : platform::system_error_text(errno);
            return outcome;
        }
        // Writable means that the attempt has ended, not that it succeeded; SO_ERROR tells which.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            outcome.error = platform::system_error_text(error);
            return outcome;
        }
    }
    // The socket was made non-blocking for the timed connect; its owner gets it back in blocking
    // mode.
    const int flags = fcntl(socket.fd(), F_GETFL);
    fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
    outcome.socket = std::move(socket);
    return outcome;
}

ConnectOutcome connect_to_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect_with_timeout(reinterpret_cast<const sockaddr&>(address), sizeof address, timeout);
}

}  // namespace korva::shop_server
