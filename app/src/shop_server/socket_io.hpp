#pragma once

// The few socket steps the LAN host and client share: time-outs, whole writes, the CR LF CR LF
// marker and the numbers of a header.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva::shop_server {

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::uint64_t kMaxBodyBytes = 33'554'432;
inline constexpr std::chrono::seconds kIoTimeout{15};
inline constexpr std::string_view kHeaderEnd = "\r\n\r\n";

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

void set_io_timeouts(int fd, std::chrono::milliseconds timeout);
// The system's error text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes);
// The number read (0 at the end of the stream), or the system's error text.
struct ReadOutcome {
    std::size_t count = 0;
    std::optional<std::string> error;
};
ReadOutcome read_some(int fd, char* buffer, std::size_t size);

// An unsigned decimal header value, a leading '+' allowed; nothing otherwise.
std::optional<std::uint64_t> header_number(std::string_view value);
std::string_view trim_ascii(std::string_view text);
std::string ascii_lower(std::string_view text);

// Connects to a resolved IPv4/IPv6 address within `timeout`; the system's error text on failure.
struct ConnectOutcome {
    Socket socket;
    std::string error;
};
ConnectOutcome connect_with_timeout(const void* address, unsigned length, int family,
                                    std::chrono::milliseconds timeout);

}  // namespace korva::shop_server
