// The LAN host on loopback: its limits, statuses and texts, the commit route and the registry.

#include "shop_server/lan_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "../storage/storage_fixture.hpp"
#include "base/app_config.hpp"
#include "base/log.hpp"
#include "kavdb/codecs.hpp"
#include "platform/clock.hpp"
#include "raw_http.hpp"
#include "shop_server/http_head.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/socket_io.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::body_of;
using test::exchange_raw;
using test::status_line;

std::string get(std::string_view path, std::string_view pin, std::string extra = {}) {
    return fmt::format("GET {} HTTP/1.1\r\nX-Kav-Pin: {}\r\n{}\r\n", path, pin, extra);
}

// A request whose PIN was not looked at: 429, and the same seconds in "Retry-After" and the text,
// at most `longest`.
void expect_pins_refused(const std::string& answer, std::chrono::seconds longest) {
    EXPECT_EQ(status_line(answer), "HTTP/1.1 429 Too Many Requests") << answer;
    const std::size_t at = answer.find("\r\nRetry-After: ");
    ASSERT_NE(at, std::string::npos) << answer;
    const long seconds = std::stol(answer.substr(at + 15));
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, longest.count());
    EXPECT_EQ(body_of(answer), fmt::format(fmt::runtime(shop_server::kPinsRefusedText), seconds));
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
        if (!c.body.empty()) {
            EXPECT_EQ(body_of(answer), c.body);
        }
    }
}

TEST_F(LanHost, SizeLimits) {
    // The declared length alone is refused, whatever the PIN, before any body is sent.
    const std::string too_long =
        "Content-Length: " + std::to_string(shop_server::kMaxBodyBytes + 1) + "\r\n";
    auto answer = exchange_raw(get("/api/v1/tx", "000000", too_long), host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(body_of(answer), "Payload too large");
    std::string header =
        "GET /api/v1/head HTTP/1.1\r\nX-Pad: " + std::string(shop_server::kMaxHeaderBytes + 1, 'a');
    answer = exchange_raw(header, host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(body_of(answer), "Headers too large");
}

TEST_F(LanHost, ShutdownOnlyFromTheLoopbackAddress) {
    const std::string shutdown = "POST /api/v1/shutdown HTTP/1.1\r\nX-Kav-Pin: 123456\r\nContent-Length: 0\r\n\r\n";
    auto answer = exchange_raw(shutdown, host.port(), "127.0.0.2");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(body_of(answer), "Forbidden: shutdown requires local loopback");
    EXPECT_TRUE(shop_server::fetch_head_local(state(), host.port(), "123456"));
    answer = exchange_raw(shutdown, host.port());
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(body_of(answer), "{\"ok\":true}");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(shop_server::fetch_head_local(state(), host.port(), "123456")) << "the host stopped accepting";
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
    EXPECT_EQ(head->daemon_build_id, main::kBuildId);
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
        ASSERT_TRUE(shop_server::apply_transaction(
            shop.shared(), {.base_revision = page.meta.revision, .document = page, .delta = other}, "Saw-2", nullptr));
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

// A hand count's answer was lost; meanwhile peers commit under as many made-up labels as they like.
// The host keeps the station's saves under the id it proved, so the resend is answered as written
// and counted once; labels past the host's bound on stations are refused, and nobody saves under
// the station's id without its secret.
TEST_F(LanHost, MadeUpStationsNeverMakeTheHostForgetAStationsSave) {
    kavdb::KavDbDocument start = test::document_at(3, "db-shop");
    start.plates_table = {{.id = "p", .material_id = "m", .max_quantity = 10}};
    test::RunningHost shop{root() / "shop", start};
    const std::string address = shop.address();
    const kavdb::StationIdentity saw = kavdb::new_station_identity();

    kavdb::Changeset count;
    count.base = {.db_id = "db-shop", .revision = 3};
    count.stamp = platform::now_unix_ms();
    count.save_id = "save-hand-count-1";
    count.rows = {{.table = "plates_table", .id = "p",
                   .fields = {{"max_quantity", json::Value(std::uint64_t{10}), json::Value(std::uint64_t{11})}}}};
    kavdb::KavDbDocument counted = start;
    counted.plates_table[0].max_quantity = 11;
    const std::optional<kavdb::StockTransactionDelta> no_delta;
    const shop_server::TransactionPost post{.address = address, .pin = "123456", .label = "Saw-1",
                                            .base_revision = 3, .document = counted, .delta = no_delta,
                                            .changes = &count, .station = &saw};
    ASSERT_TRUE(shop_server::post_commit(post));

    std::size_t refused = 0;
    for (std::size_t i = 0; i < kavdb::kCommittedTransactionStations + 2; ++i) {
        kavdb::KavDbDocument page = shop_server::host_document(shop.shared());
        page.committed_transactions.clear();
        const auto fake = std::optional(test::delta_with(fmt::format("tx-fake-{}", i), 0));
        auto sent = shop_server::post_transaction({.address = address, .pin = "123456",
                                                   .label = fmt::format("Fake-{}", i),
                                                   .base_revision = page.meta.revision, .document = page,
                                                   .delta = fake});
        if (sent) continue;
        ++refused;
        EXPECT_EQ(sent.error().status, 400);
        EXPECT_EQ(sent.error().text,
                  fmt::format(fmt::runtime(kavdb::kTooManyStations), kavdb::kCommittedTransactionStations));
    }
    EXPECT_EQ(refused, 3u) << "Saw-1 and 63 made-up labels fill the host's places";

    const kavdb::KavDbDocument before = shop_server::host_document(shop.shared());
    auto again = shop_server::post_commit(post);
    ASSERT_TRUE(again) << again.error().text;
    const kavdb::KavDbDocument after = shop_server::host_document(shop.shared());
    EXPECT_EQ(after.plates_table[0].max_quantity, 11u) << "the hand count was applied once";
    EXPECT_EQ(after, before);

    const kavdb::StationIdentity forged{.id = saw.id, .secret = kavdb::new_station_identity().secret};
    shop_server::TransactionPost impostor = post;
    count.save_id = "save-hand-count-2";
    impostor.station = &forged;
    auto refused_forged = shop_server::post_commit(impostor);
    ASSERT_FALSE(refused_forged);
    EXPECT_EQ(refused_forged.error().status, 400);
    EXPECT_EQ(refused_forged.error().text, fmt::format(fmt::runtime(kavdb::kStationKeyMismatch), saw.id));
    EXPECT_EQ(shop_server::host_document(shop.shared()), after);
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
    // Changes may come without their document, never neither.
    EXPECT_EQ(body_of(answer), "Invalid TX payload: a transaction carries a document or its changes.");
}

// The host keeps every committed id for months and hands it to every station: it takes the ids
// stations write, with their white space, and refuses any other with the reason, keeping nothing.
TEST_F(LanHost, TransactionIdsOfTheFormStationsWrite) {
    struct Case {
        std::string name;
        std::string tx_id;
        bool taken;
    };
    const Case cases[] = {
        {"commit", "tx-1765950000000-k3x9q", true},
        {"revert", "tx-rev-1765950000000-a0b1c", true},
        {"status", "tx-status-1765950000000-zz9y8", true},
        {"migration", "tx-migrate-1765950000000", true},
        {"blanks_around", " tx-1765950000001-k3x9q\t", true},
        {"at_the_bound", std::string(kavdb::kMaxTxIdBytes, 'x'), true},
        {"one_past_the_bound", std::string(kavdb::kMaxTxIdBytes + 1, 'x'), false},
        {"two_mebibytes", std::string(2u << 20, 'x'), false},
        {"slash", "tx-1/../2", false},
        {"blank_inside", "tx-1 2", false},
        {"quote", "tx-\"1", false},
        {"not_ascii", "tx-\xc3\xa9", false},
    };
    std::uint64_t revision = 3;
    for (const Case& c : cases) {
        const kavdb::KavDbDocument before = shop_server::host_document(host.shared());
        const std::optional<kavdb::StockTransactionDelta> delta = test::delta_with(c.tx_id, 0);
        auto answer = shop_server::post_transaction({.address = host.address(), .pin = "123456", .label = "Saw-1",
                                                     .base_revision = revision, .document = before, .delta = delta});
        if (c.taken) {
            ASSERT_TRUE(answer) << c.name << ": " << answer.error().text;
            revision = answer->meta.revision;
            EXPECT_TRUE(std::ranges::any_of(answer->committed_transactions,
                                            [&](const auto& kept) { return c.tx_id.find(kept.tx_id) != std::string::npos; }))
                << c.name;
            continue;
        }
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().status, 400) << c.name;
        EXPECT_EQ(answer.error().text,
                  "Invalid TX payload: the transaction id is not one a station writes (at most 128 letters, digits, '-', "
                  "'_', '.' or ':')")
            << c.name;
        EXPECT_EQ(shop_server::host_document(host.shared()), before) << c.name;
    }
}

// A document with a record twice was stored with it twice (5 of 5 tables); 2,000 audit rows dated
// in the future pushed every real row out of the kept log.
TEST_F(LanHost, WhatAStationSendsIsJudgedByTheHost) {
    const auto post = [&](const kavdb::KavDbDocument& document) {
        return shop_server::post_transaction({.address = host.address(), .pin = "123456", .label = "Saw-1",
                                              .base_revision = document.meta.revision, .document = document,
                                              .delta = std::nullopt});
    };
    struct Case {
        std::string_view table;
        std::function<void(kavdb::KavDbDocument&)> twice;
    };
    const auto two = [](auto& rows) {
        rows.resize(2);
        rows[0].id = rows[1].id = "rec-1";
    };
    const Case cases[] = {
        {"materials_table", [&](kavdb::KavDbDocument& d) { two(d.materials_table); }},
        {"plates_table", [&](kavdb::KavDbDocument& d) { two(d.plates_table); }},
        {"offcuts_table", [&](kavdb::KavDbDocument& d) { two(d.offcuts_table); }},
        {"jobs_table", [&](kavdb::KavDbDocument& d) { two(d.jobs_table); }},
        {"customers_table", [&](kavdb::KavDbDocument& d) { two(d.customers_table); }},
    };
    const kavdb::KavDbDocument before = shop_server::host_document(host.shared());
    for (const Case& c : cases) {
        kavdb::KavDbDocument sent = before;
        c.twice(sent);
        auto answer = post(sent);
        ASSERT_FALSE(answer) << c.table;
        EXPECT_EQ(answer.error().status, 400) << c.table;
        EXPECT_EQ(answer.error().text, fmt::format("Invalid TX payload: The workspace document holds the record id "
                                                   "\"rec-1\" twice in {}; nothing was saved.", c.table));
        EXPECT_EQ(shop_server::host_document(host.shared()), before) << c.table;
    }

    kavdb::KavDbDocument sent = before;
    sent.audit_log_table.resize(2);
    sent.audit_log_table[0].id = "from-the-future";
    sent.audit_log_table[0].timestamp_ms = UINT64_MAX;
    sent.audit_log_table[1].id = "real";
    sent.audit_log_table[1].timestamp_ms = 1'000;
    const std::uint64_t sent_at = platform::now_unix_ms();
    auto committed = post(sent);
    ASSERT_TRUE(committed) << committed.error().text;
    for (const auto& row : committed->audit_log_table) {
        if (row.id == "real") {
            EXPECT_EQ(row.timestamp_ms, 1'000u);
        }
        if (row.id == "from-the-future") {
            EXPECT_GE(row.timestamp_ms, sent_at + kavdb::kAuditClockAllowanceMs);
            EXPECT_LE(row.timestamp_ms, platform::now_unix_ms() + kavdb::kAuditClockAllowanceMs);
        }
    }
}

TEST_F(LanHost, WrongPinsLockTheAddressOut) {
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) {
        EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "000000"), host.port(), "127.0.0.3")),
                  "HTTP/1.1 401 Unauthorized");
    }
    // Locked: even the right PIN is not looked at, and the station is told so, not that its PIN
    // is wrong; other addresses are not affected.
    expect_pins_refused(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.3"),
                        std::chrono::duration_cast<std::chrono::seconds>(shop_server::kPinLockout));
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.4")), "HTTP/1.1 200 OK");
    // The lock-out is logged, with the address and without any PIN.
    const auto entries = diagnostics::recent_entries();
    const auto logged = std::ranges::find_if(entries, [](const auto& entry) {
        return entry.summary == "LAN host locked out 127.0.0.3 after wrong PINs";
    });
    ASSERT_NE(logged, entries.end());
    EXPECT_EQ(logged->level, "WARN");
    for (const auto& entry : entries) {
        EXPECT_EQ((entry.summary + entry.details).find("000000"), std::string::npos);
        EXPECT_EQ((entry.summary + entry.details).find("123456"), std::string::npos);
    }
}

// Wrong PINs from many addresses spend one budget: past it no PIN from a new address is judged,
// not even the right one, so guessing from fresh addresses gets nowhere. The honest stations
// among them are told to wait, and the station's client shows them that text.
TEST_F(LanHost, WrongPinsFromManyAddressesShareOneBudget) {
    for (int i = 0; i < shop_server::kWrongPinBurst; ++i) {
        const std::string source = fmt::format("127.0.1.{}", i + 1);
        EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "000000"), host.port(), source.c_str())),
                  "HTTP/1.1 401 Unauthorized");
    }
    for (int i = 0; i < 30; ++i) {
        const std::string source = fmt::format("127.0.2.{}", i + 1);
        expect_pins_refused(exchange_raw(get("/api/v1/head", "123456"), host.port(), source.c_str()),
                            shop_server::kWrongPinRefill);
    }
    const auto head = shop_server::fetch_head(host.address(), "123456", "Saw-1");
    ASSERT_FALSE(head);
    EXPECT_TRUE(head.error().starts_with("This host is refusing PINs for a while after many wrong ones; try again in "))
        << head.error();
    EXPECT_EQ(host.shared().pin_guard.wrong_pins_judged(), static_cast<std::uint64_t>(shop_server::kWrongPinBurst));
}

// A locked-out address, or a head without the right PIN, is answered at once and let go after a
// short drain: it never holds a connection waiting for the 32 MiB its head announces.
TEST_F(LanHost, RefusedRequestsDoNotWaitForTheirBodies) {
    const std::string big = fmt::format("Content-Length: {}\r\n", shop_server::kMaxBodyBytes);
    std::vector<int> refused;
    for (std::size_t i = 0; i < shop_server::kMaxConnectionsPerPeer; ++i) {
        const int fd = test::connect_from("127.0.0.5", host.port());
        ASSERT_GE(fd, 0);
        test::send_text(fd, fmt::format("POST /api/v1/tx HTTP/1.1\r\nX-Kav-Pin: 000000\r\n{}\r\n", big));
        refused.push_back(fd);
    }
    for (int fd : refused) {
        const auto answer = test::answer_within(fd, std::chrono::seconds(5));
        // Wrong until the address is locked out, then not looked at.
        EXPECT_TRUE(status_line(answer.bytes) == "HTTP/1.1 401 Unauthorized" ||
                    status_line(answer.bytes) == "HTTP/1.1 429 Too Many Requests")
            << answer.bytes;
        EXPECT_TRUE(answer.closed) << "the host let the connection go";
        close(fd);
    }
    // 127.0.0.5 is locked out by now: its right PIN is refused as quickly.
    const int locked = test::connect_from("127.0.0.5", host.port());
    test::send_text(locked, fmt::format("POST /api/v1/tx HTTP/1.1\r\nX-Kav-Pin: 123456\r\n{}\r\n", big));
    const auto answer = test::answer_within(locked, std::chrono::seconds(5));
    EXPECT_EQ(status_line(answer.bytes), "HTTP/1.1 429 Too Many Requests");
    EXPECT_TRUE(answer.closed);
    close(locked);
}

// Large bodies in flight share one bound of memory: past it a large save is told to wait, an
// honest station's ordinary commit still goes through, and each share comes back when its
// request ends.
TEST_F(LanHost, LargeBodiesInFlightShareOneBound) {
    const std::string head = fmt::format("POST /api/v1/tx HTTP/1.1\r\nX-Kav-Pin: 123456\r\nContent-Length: {}\r\n\r\nxx",
                                         shop_server::kMaxBodyBytes);
    const auto in_flight_reaches = [&](std::uint64_t bytes) {
        for (int i = 0; i < 3000 && host.shared().bodies.in_flight() != bytes; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return host.shared().bodies.in_flight() == bytes;
    };
    const std::size_t fitting = shop_server::kMaxBodiesInFlightBytes / shop_server::kMaxBodyBytes;
    std::vector<int> held;
    for (std::size_t i = 0; i < fitting; ++i) {
        const int fd = test::connect_from(fmt::format("127.0.4.{}", i + 1).c_str(), host.port());
        ASSERT_GE(fd, 0);
        test::send_text(fd, head);
        held.push_back(fd);
    }
    ASSERT_TRUE(in_flight_reaches(fitting * shop_server::kMaxBodyBytes));
    const std::string refused = exchange_raw(head, host.port(), "127.0.5.1");
    EXPECT_EQ(status_line(refused), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(refused.find("\r\nRetry-After: 5\r\n"), std::string::npos) << refused;
    EXPECT_EQ(body_of(refused), "This host is receiving too many large saves at once; try again in 5 s.");

    const kavdb::KavDbDocument before = shop_server::host_document(host.shared());
    const std::optional<kavdb::StockTransactionDelta> delta = test::delta_with("tx-1765950000000-small", 0);
    auto committed = shop_server::post_transaction({.address = host.address(), .pin = "123456", .label = "Saw-1",
                                                    .base_revision = before.meta.revision, .document = before,
                                                    .delta = delta});
    ASSERT_TRUE(committed) << committed.error().text;

    for (int fd : held) close(fd);
    EXPECT_TRUE(in_flight_reaches(0)) << "the shares came back";
    const int again = test::connect_from("127.0.5.1", host.port());
    test::send_text(again, head);
    EXPECT_TRUE(in_flight_reaches(shop_server::kMaxBodyBytes)) << "a large save is taken again";
    close(again);
    EXPECT_TRUE(in_flight_reaches(0));
}

// Thousands of idle connections and slow heads from many addresses: the host makes room by
// dropping the connections that waited longest for their heads, and a station that sends its
// request at once is answered.
TEST_F(LanHost, AFloodOfIdleConnectionsLeavesRoomForAStation) {
    constexpr int kFlood = 2000;
    constexpr int kPerAddress = 20;
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i) {
        const std::string source = fmt::format("127.1.{}.{}", i / kPerAddress / 250, 1 + i / kPerAddress % 250);
        const int fd = test::connect_from(source.c_str(), host.port());
        if (fd < 0) continue;
        if (i % 2 == 0) test::send_text(fd, "GET /api/v1/head HTTP/1.1\r\nX-Kav-Pin: 1");
        flood.push_back(fd);
    }
    EXPECT_GE(flood.size(), static_cast<std::size_t>(kFlood) * 9 / 10);
    for (int i = 0; i < 100 && host.shared().connections.live() < shop_server::kMaxLiveConnections; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The station is answered while the whole flood still holds its connections: a full table
    // makes room rather than refusing it. The limit only ends a hang; a busy machine's host may
    // take many seconds to work through the flood's queue before it reaches the station.
    const int station = test::connect_from("127.0.0.20", host.port());
    ASSERT_GE(station, 0);
    test::send_text(station, get("/api/v1/head", "123456"));
    const test::RawAnswer answer = test::answer_within(station, std::chrono::minutes(2));
    test::close_now(station);
    EXPECT_EQ(status_line(answer.bytes), "HTTP/1.1 200 OK");
    for (int fd : flood) test::close_now(fd);
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Connections that close at once, thousands of them: every slot and descriptor is given back.
TEST_F(LanHost, ConnectAndCloseLeavesNothingBehind) {
    const std::size_t before = open_descriptors();
    const std::uint64_t accepted_before = host.shared().accepted.load();
    std::uint64_t opened = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string source = fmt::format("127.3.{}.{}", i / 20 / 250, 1 + i / 20 % 250);
        const int fd = test::connect_from(source.c_str(), host.port());
        if (fd >= 0) {
            test::close_now(fd);
            ++opened;
        }
    }
    // Connections still in the kernel's queue are neither live nor holding a descriptor of the
    // host: the wait counts none live only once the host has accepted every one the test opened.
    // A loaded machine can take a long while to run 5,000 connection threads down; the limit only
    // ends a hang.
    const auto settled = [&](std::uint64_t expected_accepted) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (std::chrono::steady_clock::now() < give_up &&
               (host.shared().accepted.load() < expected_accepted || host.shared().connections.live() > 0 ||
                open_descriptors() > before)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(host.shared().accepted.load(), expected_accepted);
        EXPECT_EQ(host.shared().connections.live(), 0u);
        EXPECT_LE(open_descriptors(), before);
    };
    settled(accepted_before + opened);
    // A host whose slots were never given back would not answer a station now.
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.23")), "HTTP/1.1 200 OK");
    settled(accepted_before + opened + 1);
}

// Once many connections are open, a head gets the shorter time: a connection that has sent
// nothing for that long is dropped as soon as another station arrives.
TEST_F(LanHost, UnderPressureSilentHeadsAreDroppedSooner) {
    std::vector<int> silent;
    for (std::size_t i = 0; i < shop_server::kPressureConnections; ++i) {
        const std::string source = fmt::format("127.2.{}.{}", i / 10, 1 + i % 10);
        silent.push_back(test::connect_from(source.c_str(), host.port()));
    }
    // A busy host admits the connections some time after they are made: their heads' time runs
    // from their admission, so the wait starts once every one of them is live.
    for (int i = 0; i < 3000 && host.shared().connections.live() < silent.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(shop_server::kHeadTimeoutUnderPressure + std::chrono::milliseconds(500));
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port(), "127.0.0.21")), "HTTP/1.1 200 OK");
    std::size_t dropped = 0;
    for (int fd : silent) {
        // The limit only ends a wait for a connection that is never dropped.
        if (test::answer_within(fd, std::chrono::seconds(20)).closed) ++dropped;
        test::close_now(fd);
    }
    EXPECT_EQ(dropped, silent.size());
}

class HostStation : public test::StationTest {
protected:
    HostStation() { std::filesystem::create_directories(data_dir()); }
};

// Another local account can send wrong PINs from 127.0.0.1 and from every other loopback
// address; the host station's own window still reaches its host with the key only it can read.
TEST_F(HostStation, ItsOwnWindowIsNeverLockedOut) {
    test::RunningHost host(data_dir(), test::document_at(3, "db-host"));
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) (void)exchange_raw(get("/api/v1/head", "000000"), host.port());
    for (int i = 0; i < shop_server::kWrongPinBurst; ++i) {
        const std::string source = fmt::format("127.0.3.{}", i + 1);
        (void)exchange_raw(get("/api/v1/head", "000000"), host.port(), source.c_str());
    }
    const std::string key = shop_server::read_host_key(data_dir());
    ASSERT_EQ(key.size(), shop_server::kHostKeyHexLength);
    EXPECT_EQ(fs::status(data_dir() / shop_server::kHostKeyFileName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Without the key, or with a wrong one, 127.0.0.1 is locked out like any address.
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456"), host.port())), "HTTP/1.1 429 Too Many Requests");
    const std::string wrong_key(shop_server::kHostKeyHexLength, 'a');
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456", "X-Kav-Host-Key: " + wrong_key + "\r\n"), host.port())),
              "HTTP/1.1 429 Too Many Requests");
    // From another loopback address the key counts for nothing.
    EXPECT_EQ(status_line(exchange_raw(get("/api/v1/head", "123456", "X-Kav-Host-Key: " + key + "\r\n"), host.port(),
                                       "127.0.0.22")),
              "HTTP/1.1 429 Too Many Requests");
    // The window's own requests.
    const auto head = shop_server::fetch_head_local(state(), host.port(), "123456");
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->revision, 3u);
    EXPECT_TRUE(shop_server::fetch_document_local(state(), host.port(), "123456"));
    EXPECT_EQ(shop_server::fetch_head_local(state(), host.port(), "000000").error(), shop_server::kUnauthorized)
        << "the key does not replace the PIN";
    EXPECT_TRUE(shop_server::request_shutdown_local(state(), host.port(), "123456"));
}

TEST_F(LanHost, RegistryKeepsTheNewest) {
    constexpr std::uint64_t cap = shop_server::kMaxRegistryEntries;
    for (std::uint64_t i = 0; i <= cap; ++i) {
        shop_server::record_client(host.shared(), "station-" + std::to_string(i), "10.0.0.1:5000", 1'000'000 + i, 1);
    }
    const std::string newest = "station-" + std::to_string(cap);
    auto clients =
        shop_server::record_client(host.shared(), newest, "10.0.0.1:5000", 1'000'000 + cap, 2);
    ASSERT_EQ(clients.size(), cap);
    EXPECT_EQ(clients.front().machine_label, newest);
    EXPECT_EQ(clients.front().last_revision, 2u);
    EXPECT_EQ(clients.back().machine_label, "station-1");
    // An entry exactly the stale age old stays; older goes.
    clients = shop_server::list_connected_clients(host.shared(),
                                                  1'000'001 + shop_server::kRegistryStaleMs);
    EXPECT_EQ(clients.back().machine_label, "station-1");
    clients = shop_server::list_connected_clients(host.shared(),
                                                  1'000'002 + shop_server::kRegistryStaleMs);
    EXPECT_EQ(clients.back().machine_label, "station-2");
    EXPECT_TRUE(shop_server::is_loopback_peer("127.0.0.1:80"));
    EXPECT_FALSE(shop_server::is_loopback_peer("127.0.0.2:80"));
}

}  // namespace
}  // namespace korva
