// The LAN client's texts, against a scripted host that answers one fixed reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "raw_http.hpp"
#include "shop_server/lan_client.hpp"

namespace korva {
namespace {

std::string error_for(const std::string& reply) {
    test::ScriptedHost host(reply);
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
    test::ScriptedHost host("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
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
