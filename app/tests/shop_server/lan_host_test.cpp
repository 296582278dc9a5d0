// The LAN host on loopback: its limits, statuses and texts, the commit route and the registry.

#include <gtest/gtest.h>

#include <thread>

#include "../storage/storage_fixture.hpp"
#include "kavdb/codecs.hpp"
#include "raw_http.hpp"
#include "shop_server/lan_client.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::body_of;
using test::exchange_raw;
using test::status_line;

std::string get(std::string_view path, std::string_view pin, std::string extra = {}) {
    return fmt::format("GET {} HTTP/1.1\r\nX-Kav-Pin: {}\r\n{}\r\n", path, pin, extra);
}

class LanHost : public test::StationTest {
protected:
    test::RunningHost host{root(), test::document_at(3, "db-host")};
};

TEST_F(LanHost, PinIsCheckedBeforeTheRoute) {
    struct Case {
        std::string request;
        std::string status;
        std::string body;
    } cases[] = {
        {get("/nowhere", "000000"), "HTTP/1.1 401 Unauthorized", "Unauthorized: invalid 6-digit Shop PIN"},
        {get("/nowhere", "123456"), "HTTP/1.1 404 Not Found", "Not Found"},
        {get("/api/v1/head", "1234567"), "HTTP/1.1 401 Unauthorized", "Unauthorized: invalid 6-digit Shop PIN"},
        {"get /api/v1/head HTTP/1.1\r\nX-Kav-Pin: 123456\r\n\r\n", "HTTP/1.1 404 Not Found", "Not Found"},
        {"GET /api/v1/head HTTP/1.1\r\nx-kav-PIN:   123456  \r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"GET /api/v1/db?x=1 HTTP/1.1\r\nX-KAV-PIN: 123456\r\nContent-Length: nonsense\r\n\r\n", "HTTP/1.1 200 OK", ""},
    };
    for (const auto& c : cases) {
        const std::string answer = exchange_raw(c.request, host.port());
        EXPECT_EQ(status_line(answer), c.status) << c.request;
        if (!c.body.empty()) EXPECT_EQ(body_of(answer), c.body);
    }
}

TEST_F(LanHost, SizeLimits) {
    // The declared length alone is refused, whatever the PIN, before any body is sent.
    auto answer = exchange_raw(get("/api/v1/tx", "000000", "Content-Length: 33554433\r\n"), host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(body_of(answer), "Payload too large");
    std::string header = "GET /api/v1/head HTTP/1.1\r\nX-Pad: " + std::string(16385, 'a');
    answer = exchange_raw(header, host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(body_of(answer), "Headers too large");
}

TEST_F(LanHost, ShutdownOnlyFromTheLoopbackAddress) {
    const std::string shutdown = "POST /api/v1/shutdown HTTP/1.1\r\nX-Kav-Pin: 123456\r\nContent-Length: 0\r\n\r\n";
    auto answer = exchange_raw(shutdown, host.port(), "127.0.0.2");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(body_of(answer), "Forbidden: shutdown requires local loopback");
    EXPECT_TRUE(shop_server::fetch_head_local(host.port(), "123456"));
    answer = exchange_raw(shutdown, host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(body_of(answer), "{\"ok\":true}");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(shop_server::fetch_head_local(host.port(), "123456")) << "the host stopped accepting";
}

TEST_F(LanHost, CommitAnswersTheNextRevisionAndWritesIt) {
    auto sent = test::document_at(3, "db-host");
    const auto delta = test::delta_with("tx-lan-1", 4);
    auto committed = shop_server::post_transaction({.address = host.address(), .pin = "123456", .label = " Saw-1 ",
                                                    .base_revision = 3, .document = sent, .delta = delta});
    ASSERT_TRUE(committed) << committed.error().text;
    EXPECT_EQ(committed->meta.revision, 4u);
    EXPECT_EQ(committed->meta.updated_by, "Saw-1");
    EXPECT_EQ(test::read_document(root() / "workspace.kavdb"), *committed);
    const auto head = shop_server::fetch_head(host.address(), "123456", "Saw-1");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->revision, 4u);
    EXPECT_EQ(head->daemon_build_id, "1796782760");
    EXPECT_FALSE(head->daemon_mode);
    ASSERT_EQ(head->connected_clients.size(), 1u) << "the commit and the head of one station: one entry";
    EXPECT_EQ(head->connected_clients[0].remote_addr, "127.0.0.1");
}

// A station's commit whose answer was lost is sent again from its outbox after more than the
// ledger's 300 rows of other commits: the host knows it still and moves no stock twice.
TEST_F(LanHost, ResendAfterItsLedgerRowAgedOutIsAlreadyCommitted) {
    kavdb::KavDbDocument start = test::document_at(3, "db-shop");
    kavdb::PlateRow plate;
    plate.id = "p";
    plate.material_id = "m";
    plate.max_quantity = 10;
    start.plates_table = {plate};
    test::RunningHost shop{root() / "shop", start};
    kavdb::KavDbDocument sent = start;
    sent.plates_table[0].max_quantity = 9;
    std::optional<kavdb::StockTransactionDelta> cut = test::delta_with("tx-cut", 4);
    cut->deduct_plates = {{.plate_id = "p", .count = 1}};
    const std::string address = shop.address();
    const shop_server::TransactionPost post{.address = address, .pin = "123456", .label = "Saw-1",
                                            .base_revision = 3, .document = sent, .delta = cut};
    ASSERT_TRUE(shop_server::post_transaction(post));

    for (int i = 0; i < 305; ++i) {
        // Other stations' pages: they send the document without the host's remembered ids.
        kavdb::KavDbDocument page = shop_server::host_document(shop.shared());
        page.committed_transactions.clear();
        const auto other = std::optional(test::delta_with(fmt::format("tx-other-{}", i), 0));
        ASSERT_TRUE(shop_server::apply_transaction(shop.shared(), page.meta.revision, page, other, "Saw-2", nullptr));
    }
    const kavdb::KavDbDocument before = shop_server::host_document(shop.shared());
    ASSERT_TRUE(std::ranges::none_of(before.stock_ledger_table, [](const auto& e) { return e.tx_id == "tx-cut"; }));

    auto again = shop_server::post_transaction(post);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->meta.revision, before.meta.revision);
    const kavdb::KavDbDocument after = shop_server::host_document(shop.shared());
    EXPECT_EQ(after.plates_table[0].max_quantity, 9u) << "the plate was deducted once";
    EXPECT_EQ(after, before);
    EXPECT_EQ(test::read_document(root() / "shop" / "workspace.kavdb"), before);
}

TEST_F(LanHost, RefusedTransactionBodies) {
    const auto send = [&](const std::string& body) {
        return exchange_raw(fmt::format("POST /api/v1/tx HTTP/1.1\r\nX-Kav-Pin: 123456\r\nContent-Length: {}\r\n\r\n{}",
                                        body.size(), body),
                            host.port());
    };
    auto answer = send("");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(body_of(answer), "Invalid encrypted container: file is too short.");
    const std::string json = R"({"base_revision":1})";
    auto sealed = kavdb::seal_container(kavdb::kMagicTransaction, kavdb::generate_nonce(), kavdb::bytes_of(json));
    answer = send(std::string(sealed->begin(), sealed->end()));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(body_of(answer).starts_with("Invalid TX payload: missing field `document`")) << body_of(answer);
}

TEST_F(LanHost, WrongPinsLockTheAddressOut) {
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) {
        EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "000000"), host.port(), "127.0.0.3")),
                  "HTTP/1.1 401 Unauthorized");
    }
    // Locked: even the right PIN gets the same answer; other addresses are not affected.
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.3")),
              "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.4")), "HTTP/1.1 200 OK");
}

TEST_F(LanHost, RegistryKeepsTheNewest64) {
    for (std::uint64_t i = 0; i < 65; ++i) {
        shop_server::record_client(host.shared(), "station-" + std::to_string(i), "10.0.0.1:5000", 1'000'000 + i, 1);
    }
    auto clients = shop_server::record_client(host.shared(), "station-64", "10.0.0.1:5000", 1'000'064, 2);
    ASSERT_EQ(clients.size(), 64u);
    EXPECT_EQ(clients.front().machine_label, "station-64");
    EXPECT_EQ(clients.front().last_revision, 2u);
    EXPECT_EQ(clients.back().machine_label, "station-1");
    // 300,000 ms old stays; older goes.
    clients = shop_server::list_connected_clients(host.shared(), 1'000'001 + 300'000);
    EXPECT_EQ(clients.back().machine_label, "station-1");
    clients = shop_server::list_connected_clients(host.shared(), 1'000'002 + 300'000);
    EXPECT_EQ(clients.back().machine_label, "station-2");
    EXPECT_TRUE(shop_server::is_loopback_peer("127.0.0.1:80"));
    EXPECT_FALSE(shop_server::is_loopback_peer("127.0.0.2:80"));
}

}  // namespace
}  // namespace korva
