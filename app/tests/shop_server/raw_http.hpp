#pragma once

// A request written byte by byte over a socket from a chosen loopback address, for the host's
// limits; and a host of our own on a free port for the duration of a test.

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "shop_server/lan_host.hpp"
#include "storage/own_host.hpp"
#include "storage/vault_files.hpp"
#include "support/loopback.hpp"

namespace korva::test {

inline int connect_from(const char* source, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to = loopback_address(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{.tv_sec = 20, .tv_usec = 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// The whole answer, until the host closes.
inline std::string exchange_raw(const std::string& request, std::uint16_t port, const char* source = "127.0.0.1") {
    const int fd = connect_from(source, port);
    if (fd < 0) return "connect failed";
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[8192];
    while (true) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

// Closes with a reset: a connection the test itself ends leaves no port in TIME_WAIT behind, where
// thousands of them would keep the free port a later test picks from being bound.
inline void close_now(int fd) {
    const linger reset{.l_onoff = 1, .l_linger = 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

inline void send_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What the host sent within `within`, and whether it closed the connection by then.
struct RawAnswer {
    std::string bytes;
    bool closed = false;
};
inline RawAnswer answer_within(int fd, std::chrono::milliseconds within) {
    RawAnswer answer;
    const auto deadline = std::chrono::steady_clock::now() + within;
    char buffer[8192];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return answer;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            answer.closed = n == 0 || errno == ECONNRESET;
            if (n == 0 || errno != EAGAIN) return answer;
            continue;
        }
        answer.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
inline std::string body_of(const std::string& answer) {
    const auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// An in-process host on a port the system picks, stopped at the end of the scope.
class RunningHost {
public:
    RunningHost(const std::filesystem::path& folder, kavdb::KavDbDocument document, std::string pin = "123456",
                std::uint64_t limit = storage::kMaxVaultFileBytes) {
        auto started = shop_server::start_in_process_host(nullptr, {.port = 0,
                                                                    .pin = pin,
                                                                    .label = "Host-PC",
                                                                    .vault_path = folder / "workspace.kavdb",
                                                                    .backups_dir = folder / "backups",
                                                                    .document = std::move(document),
                                                                    .limit = limit});
        if (!started) throw std::runtime_error(started.error());
        host_ = *started;
    }
    ~RunningHost() { shop_server::stop_host(*host_); }
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;
    std::uint16_t port() const { return host_->port; }
    shop_server::HostShared& shared() { return *host_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(host_->port); }

private:
    std::shared_ptr<shop_server::HostShared> host_;
};

// Accepts one connection, reads the request head, answers `reply`, closes.
class ScriptedHost {
public:
    explicit ScriptedHost(std::string reply) : reply_(std::move(reply)) {
        listener_ = loopback_listener(port_);
        thread_ = std::thread([this] {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            char buffer[8192];
            std::string seen;
            while (seen.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
            request_ = seen;
            send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            close(fd);
        });
    }
    ~ScriptedHost() {
        thread_.join();
        close(listener_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string request() {
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    std::string reply_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string request_;
};

// A host that takes one request and then answers nothing (`gap` zero) or one byte of a never
// ending head every `gap`, for at most `lasting`; then it closes.
class SlowHost {
public:
    SlowHost(std::chrono::milliseconds gap, std::chrono::milliseconds lasting) {
        listener_ = loopback_listener(port_);
        thread_ = std::thread([this, gap, lasting] {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            const auto end = std::chrono::steady_clock::now() + lasting;
            if (gap.count() > 0) send_text(fd, "HTTP/1.1 200 OK\r\n");
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (gap.count() > 0 && std::chrono::steady_clock::now() >= next_) {
                    send_text(fd, "x");
                    next_ = std::chrono::steady_clock::now() + gap;
                }
            }
            close(fd);
        });
    }
    ~SlowHost() {
        stop_ = true;
        // A client that never came: let the accept return.
        const int wake = connect_from("127.0.0.1", port_);
        thread_.join();
        if (wake >= 0) close(wake);
        close(listener_);
    }
    SlowHost(const SlowHost&) = delete;
    SlowHost& operator=(const SlowHost&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point next_{};
    std::thread thread_;
};

}  // namespace korva::test
