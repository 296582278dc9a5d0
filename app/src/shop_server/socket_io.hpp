#pragma once

// The few socket steps the LAN host and client share: connecting, and reads and writes that end
// at a deadline however slowly the peer sends or takes bytes.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva::shop_server {

using Clock = std::chrono::steady_clock;

// The LAN host's port unless the station chose another.
inline constexpr std::uint16_t kDefaultPort = 47820;
// The most body bytes either side takes: a request at the host, an answer at the client (one
// that comes without a length is read until the host closes, at most this much).
inline constexpr std::uint64_t kMaxBodyBytes = 33'554'432;
// Silence that ends a read or a write.
inline constexpr std::chrono::seconds kIoTimeout{15};

// An owned socket, closed at the end of its scope.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();
    int fd() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Writes every byte before the deadline; the system's error text on failure (a passed deadline
// reads as a time-out).
std::optional<std::string> write_all(int fd, std::string_view bytes, Clock::time_point deadline);
// The number read (0 at the end of the stream), or the system's error text.
struct ReadOutcome {
    std::size_t count = 0;
    std::optional<std::string> error;
};
ReadOutcome read_some(int fd, char* buffer, std::size_t size, Clock::time_point deadline);

// Connects to a resolved IPv4/IPv6 address within `timeout`; the system's error text on failure.
struct ConnectOutcome {
    Socket socket;
    std::string error;
};
ConnectOutcome connect_with_timeout(const sockaddr& address, socklen_t length,
                                    std::chrono::milliseconds timeout);
// The same to 127.0.0.1:port.
ConnectOutcome connect_to_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace korva::shop_server
