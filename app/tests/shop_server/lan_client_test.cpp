// The LAN client's texts, against a scripted host that answers one fixed reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "shop_server/lan_client.hpp"

namespace korva {
namespace {

// Accepts one connection, reads the request head, answers `reply`, closes.
class ScriptedHost {
public:
    explicit ScriptedHost(std::string reply) : reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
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

std::string error_for(const std::string& reply) {
    ScriptedHost host(reply);
    auto answer = shop_server::http_request({.address = host.address(), .method = "GET", .path = "/api/v1/db",
                                             .pin = "123456", .label = "Saw"});
    return answer ? "ok:" + std::string(answer->begin(), answer->end()) : answer.error();
}

TEST(LanClient, AnswerTexts) {
    struct Case {
        std::string reply;
        std::string result;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'), "Sunucu yanıtı eksik kesildi (40/100 bayt)."},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", "Sunucu hatası (HTTP 500)"},
        {"HTTP/1.1 abc Weird\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"HTTP/1.1 abc Weird\r\nContent-Length: 0\r\n\r\n", "Sunucu hatası (HTTP 500)"},
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 38\r\n\r\nUnauthorized: invalid 6-digit Shop PIN",
         "Unauthorized: invalid 6-digit Shop PIN"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 2\r\n\r\nab", "ok:ab"},
        {"HTTP/1.1 200 OK\r\n\r\nuntil close", "ok:until close"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 33554433\r\n\r\n", "Sunucu yanıt verisi izin verilen boyutu aşıyor."},
        {"", "Sunucu bağlantıyı yanıt göndermeden kapattı."},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'a'), "Sunucu yanıt başlığı izin verilen sınırı aşıyor."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_for(c.reply), c.result) << c.reply.substr(0, 60);
}

TEST(LanClient, RequestHead) {
    ScriptedHost host("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(shop_server::http_request({.address = host.address(), .method = "GET", .path = "/api/v1/head",
                                           .pin = " 123456 ", .label = "Saw\r\n 2", .host_local = true}));
    EXPECT_EQ(host.request(), "GET /api/v1/head HTTP/1.1\r\nHost: " + host.address() +
                                  "\r\nContent-Type: application/octet-stream\r\nContent-Length: 0\r\n"
                                  "X-Kav-Pin: 123456\r\nX-Kav-Client-Label: Saw 2\r\nX-Kav-Host-Local: 1\r\n"
                                  "Connection: close\r\n\r\n");
}

TEST(LanClient, AddressesAndUnreachableHosts) {
    struct Case {
        std::string typed;
        std::string normalized;
    } cases[] = {
        {"  http://10.0.0.5/ ", "10.0.0.5:47820"}, {"https://saw.local:5000/x", "saw.local:5000"},
        {"HTTP://host/", "HTTP:"}, {"10.0.0.7", "10.0.0.7:47820"}, {"http://", "error:Sunucu adresi boş olamaz."},
        {"   ", "error:Sunucu adresi boş olamaz."},
    };
    for (const auto& c : cases) {
        auto normalized = shop_server::normalize_host_address(c.typed);
        EXPECT_EQ(normalized ? *normalized : "error:" + normalized.error(), c.normalized) << c.typed;
    }
    auto refused = shop_server::fetch_head("127.0.0.1:1", "123456", "Saw");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Atölye sunucusuna bağlanılamadı (127.0.0.1:1): Connection refused");
}

}  // namespace
}  // namespace korva
