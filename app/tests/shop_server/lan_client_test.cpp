// The LAN client's texts, against a scripted host that answers one fixed reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../storage/storage_fixture.hpp"
#include "raw_http.hpp"
#include "shop_server/lan_client.hpp"
#include "storage/station_commands.hpp"

namespace korva {
namespace {

// Successful bodies get the prefix "ok:", so a table row can tell a body that was returned from
// the same words reported as an error.
std::string error_for(const std::string& reply) {
    test::ScriptedHost host(reply);
    auto answer = shop_server::http_request({.address = host.address(), .method = "GET", .path = "/api/v1/db",
                                             .pin = "123456", .label = "Saw"});
    return answer ? "ok:" + std::string(answer->begin(), answer->end()) : answer.error();
}

// The status decides first: a refusal with a body reports that body, and one without gets a text
// built from the status. A status that is no number counts as 500, which is why "ok" comes back
// without the prefix. For a success the last Content-Length wins, and without one the body runs
// until the host closes. The length 33554433 is one byte over 32 MiB and is refused on the
// announcement alone, as no body follows it.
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
    // Only the start of the reply is printed on a failure, since one row carries 17,000 bytes of
    // header.
    for (const auto& c : cases) EXPECT_EQ(error_for(c.reply), c.result) << c.reply.substr(0, 60);
}

TEST(LanClient, RequestHead) {
    test::ScriptedHost host("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // The blanks around the PIN are trimmed, and the line break inside the label is dropped: left
    // in, it would end the header line early and let the rest of the label pass as a line of its
    // own.
    ASSERT_TRUE(shop_server::http_request({.address = host.address(), .method = "GET", .path = "/api/v1/head",
                                           .pin = " 123456 ", .label = "Saw\r\n 2", .host_local = true}));
    // The whole text is compared, so the order of the headers counts too, as does the zero
    // Content-Length of a request without a body.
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
        // The "error:" prefix lets one column hold both outcomes.
        EXPECT_EQ(normalized ? *normalized : "error:" + normalized.error(), c.normalized) << c.typed;
    }
    // The test counts on nothing listening on loopback port 1, so the connect is refused at once
    // instead of running into a timeout.
    auto refused = shop_server::fetch_head("127.0.0.1:1", "123456", "Saw");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Atölye sunucusuna bağlanılamadı (127.0.0.1:1): Connection refused");
}

TEST(LanClient, ARefusalSentBeforeTheBodyReachesTheCaller) {
    // The host judges the PIN on the head and stops reading; the station still gets its text.
    char folder[] = "/tmp/korva-lan-client-XXXXXX";
    // `mkdtemp` writes the chosen name over the X's, so `folder` has to be a writable array.
    const std::filesystem::path root = mkdtemp(folder);
    {
        // The inner block ends the host before its folder is removed below.
        test::RunningHost host(root, kavdb::KavDbDocument{});
        // At 8 MiB the body is meant to outlast the socket buffers, so the station is still
        // sending when the refusal comes. It stays under the host's size limit, so the PIN is what
        // gets refused.
        const std::string body(8u << 20, 'x');
        auto answer = shop_server::http_request({.address = host.address(), .method = "POST", .path = "/api/v1/tx",
                                                 .pin = "000000", .label = "Saw", .body = kavdb::bytes_of(body)});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), shop_server::kUnauthorized);
    }
    std::filesystem::remove_all(root);
}

using Clock = std::chrono::steady_clock;
const main::AppHandle kApp(nullptr);

// Supplies the `state()` that the station command needs.
class SlowHostStation : public test::StationTest {};

// Against a host that stays silent, and one that trickles a byte of its answer every few seconds
// for far longer than any deadline: the station's connect ends by its deadline either way.
TEST_F(SlowHostStation, ConnectEndsWithinItsDeadline) {
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::milliseconds gap;
        // Silence is ended by the limit on a single wait. A trickle keeps producing bytes, so
        // there the limit on the whole exchange has to end it. The extra 5 s allow for a slow
        // machine.
        Clock::duration bound;
    } cases[] = {
        {0ms, shop_server::kIoTimeout + 5s},
        {3000ms, shop_server::kExchangeTimeout + 5s},
    };
    // Declared before `runs` so that it is destroyed after it: a future from `std::async` waits
    // for its task in its destructor, and the hosts must live until then, even when an assertion
    // leaves the test early.
    std::vector<std::unique_ptr<test::SlowHost>> hosts;
    std::vector<std::future<std::pair<std::string, Clock::duration>>> runs;
    for (const auto& c : cases) {
        // The host goes on for three times the exchange limit, so an end within the bound is the
        // station's doing and not the host closing.
        hosts.push_back(std::make_unique<test::SlowHost>(c.gap, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    shop_server::kExchangeTimeout * 3)));
        // `launch::async` starts each run on its own thread now; a deferred run would start only
        // at `get()`, one after the other. The address is copied into the lambda because `hosts`
        // may grow while the thread runs.
        runs.push_back(std::async(std::launch::async, [&, address = hosts.back()->address()] {
            const auto begin = Clock::now();
            auto connected = shop_server::fetch_document(address, "123456", "Saw");
            // The time is taken inside the task, so a late `get()` adds nothing to it.
            return std::pair{connected ? std::string("connected") : connected.error(), Clock::now() - begin};
        }));
    }
    // The station command itself, against the trickling host.
    test::SlowHost trickling(3000ms, std::chrono::duration_cast<std::chrono::milliseconds>(shop_server::kExchangeTimeout * 3));
    const auto begin = Clock::now();
    // This runs on the test's own thread while the two fetches are under way, so the waits overlap
    // instead of adding up.
    auto connected = storage::connect_lan_client(kApp, state(), trickling.address(), "123456");
    const auto took = Clock::now() - begin;
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), "Sunucu yanıtı okunamadı: Connection timed out");
    EXPECT_LT(took, shop_server::kExchangeTimeout + 5s);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Runs were added in the order of `cases`, so index i names the same host in both.
        const auto [text, duration] = runs[i].get();
        EXPECT_EQ(text, "Sunucu yanıtı okunamadı: Connection timed out") << i;
        EXPECT_LT(duration, cases[i].bound) << i;
    }
}

}  // namespace
}  // namespace korva
