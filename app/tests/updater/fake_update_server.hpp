#pragma once

// An update server of our own on 127.0.0.1 for the length of a test: each request is recorded and
// answered by the test's handler, the body sent in the pieces it names with a pause between them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/loopback.hpp"

namespace korva::test {

struct FakeRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names lower-cased
};

struct FakeReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> pieces;
    std::vector<std::pair<std::string, std::string>> headers;
    bool content_length = true;
    std::chrono::milliseconds gap{0};
};

class FakeUpdateServer {
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;

    explicit FakeUpdateServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = loopback_listener(port_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeUpdateServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }
    std::vector<FakeRequest> requests() const {
        const std::lock_guard guard(lock_);
        return requests_;
    }
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : requests()) n += request.path == path ? 1 : 0;
        return n;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            answer(fd);
            close(fd);
        }
    }

    void answer(int fd) {
        timeval timeout{.tv_sec = 5, .tv_usec = 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        FakeRequest request;
        const std::size_t line_end = head.find("\r\n");
        const std::string first = head.substr(0, line_end);
        const std::size_t path_start = first.find(' ') + 1;
        request.path = first.substr(path_start, first.find(' ', path_start) - path_start);
        for (std::size_t pos = line_end + 2; pos < head.size();) {
            const std::size_t end = head.find("\r\n", pos);
            const std::string line = head.substr(pos, end - pos);
            if (line.empty()) break;
            const std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            pos = end + 2;
        }
        {
            const std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        const FakeReply reply = handler_(request);
        std::size_t total = 0;
        for (const auto& piece : reply.pieces) total += piece.size();
        std::string out = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", reply.status, reply.reason);
        if (reply.content_length) out += fmt::format("Content-Length: {}\r\n", total);
        for (const auto& [name, value] : reply.headers) out += fmt::format("{}: {}\r\n", name, value);
        out += "\r\n";
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        for (const auto& piece : reply.pieces) {
            if (reply.gap.count() > 0) std::this_thread::sleep_for(reply.gap);
            // A client that gave up ends the answer, so the next request is served at once.
            if (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
        }
        shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes.
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<FakeRequest> requests_;
    std::thread thread_;
};

}  // namespace korva::test
