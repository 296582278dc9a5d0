#include "shop_server/socket_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/text.hpp"

namespace korva::shop_server {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) close(fd_);
}

void set_io_timeouts(int fd, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

std::optional<std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::system_error_text(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

ReadOutcome read_some(int fd, char* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = recv(fd, buffer, size, 0);
        if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
        if (errno == EINTR) continue;
        return {0, platform::system_error_text(errno)};
    }
}

std::string_view trim_ascii(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

std::optional<std::uint64_t> header_number(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || value.front() == '-' || value.front() == '+') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

ConnectOutcome connect_with_timeout(const void* address, unsigned length, int family,
                                    std::chrono::milliseconds timeout) {
    ConnectOutcome outcome;
    Socket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        outcome.error = platform::system_error_text(errno);
        return outcome;
    }
    int result = connect(socket.fd(), static_cast<const sockaddr*>(address), length);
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
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            outcome.error = platform::system_error_text(error);
            return outcome;
        }
    }
    const int flags = fcntl(socket.fd(), F_GETFL);
    fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
    outcome.socket = std::move(socket);
    return outcome;
}

}  // namespace korva::shop_server
