// A station whose host port is held by a peer that says nothing, or a byte now and then: the
// event loop's commands still answer at once, the storage commands answer in order, start-up
// reports the host unreachable within seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "shop_server/lan_client.hpp"
#include "storage/in_process_host.hpp"
#include "storage/own_host.hpp"
#include "storage/station_lifecycle.hpp"
#include "storage_fixture.hpp"
#include "support/calls.hpp"
#include "support/fake_system.hpp"
#include "support/loopback.hpp"

namespace korva {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Listens on 127.0.0.1 and keeps every connection open: silent, or sending one byte of an
// answer head every `dribble`. Closes everything when it goes.
class FakeHost {
public:
    explicit FakeHost(std::optional<std::chrono::milliseconds> dribble) : dribble_(dribble) {
        listener_ = test::loopback_listener(port_, 64);
        accepting_ = std::thread([this] { accept_all(); });
        if (dribble_) dribbling_ = std::thread([this] { dribble_all(); });
    }
    ~FakeHost() { stop(); }

    void stop() {
        if (stopped_.exchange(true)) return;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        accepting_.join();
        if (dribbling_.joinable()) dribbling_.join();
        std::lock_guard guard(lock_);
        for (int fd : connections_) ::close(fd);
        connections_.clear();
    }
    std::uint16_t port() const { return port_; }

private:
    void accept_all() {
        while (!stopped_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard guard(lock_);
            connections_.push_back(fd);
        }
    }
    void dribble_all() {
        static constexpr std::string_view head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        std::size_t sent = 0;
        for (auto next = Clock::now(); !stopped_; next += *dribble_) {
            while (!stopped_ && Clock::now() < next) std::this_thread::sleep_for(20ms);
            std::lock_guard guard(lock_);
            for (int fd : connections_) (void)::send(fd, head.data() + sent % head.size(), 1, MSG_NOSIGNAL);
            ++sent;
        }
    }

    std::optional<std::chrono::milliseconds> dribble_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
    std::mutex lock_;
    std::vector<int> connections_;
    std::thread accepting_;
    std::thread dribbling_;
};

struct Peer {
    const char* name;
    std::optional<std::chrono::milliseconds> dribble;
};
const Peer kPeers[] = {{"silent", std::nullopt}, {"one byte every 2 s", 2000ms}};

class SlowHost : public test::StationTest {
protected:
    void host_station_on(std::uint16_t port) {
        storage::StorageConfig config;
        config.mode = storage::StorageMode::LAN_HOST;
        config.machine_label = "Saw-1";
        config.host_port = port;
        config.host_pin = "482913";
        save_config(config);
    }
};

TEST_F(SlowHost, AnUnrelatedCommandAnswersWhileTheStatusWaitsOnTheHost) {
    for (const Peer& peer : kPeers) {
        FakeHost host(peer.dribble);
        host_station_on(host.port());
        main::CommandBridge bridge;
        std::promise<Result<std::string>> status;
        const auto sent = Clock::now();
        // As the event loop delivers them: neither deliver may wait for the peer.
        bridge.deliver("get_storage_status", test::args_of("{}"),
                       [&status](Result<std::string> answer) { status.set_value(std::move(answer)); });
        std::optional<Result<std::string>> version;
        bridge.deliver("get_current_app_version", test::args_of("{}"),
                       [&version](Result<std::string> answer) { version = std::move(answer); });
        const auto answered_in = Clock::now() - sent;
        ASSERT_TRUE(version.has_value()) << peer.name;
        EXPECT_EQ(version->value(), "\"0.1.1\"") << peer.name;
        EXPECT_LT(answered_in, 2s) << peer.name;
        // Once the peer goes, the status answers: no host runs for this station.
        host.stop();
        auto future = status.get_future();
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready) << peer.name;
        const Result<std::string> answer = future.get();
        ASSERT_TRUE(answer.has_value()) << peer.name << ": " << answer.error();
        EXPECT_NE(answer->find("\"host_running\":false"), std::string::npos) << peer.name << ": " << *answer;
    }
}

TEST_F(SlowHost, StorageCommandsAnswerInTheOrderSent) {
    FakeHost host(2000ms);
    host_station_on(host.port());
    main::CommandBridge bridge;
    std::mutex lock;
    std::vector<std::string> order;
    std::promise<void> last;
    const auto note = [&](std::string name) {
        return [&, name](Result<std::string>) {
            std::lock_guard guard(lock);
            order.push_back(name);
            if (order.size() == 3) last.set_value();
        };
    };
    bridge.deliver("get_storage_status", test::args_of("{}"), note("status"));
    bridge.deliver("set_machine_label", test::args_of(R"({"machineLabel":"Saw-2"})"), note("label"));
    bridge.deliver("list_browse_locations", test::args_of("{}"), note("browse"));
    std::this_thread::sleep_for(300ms);
    host.stop();
    ASSERT_EQ(last.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<std::string>{"status", "label", "browse"}));
}

TEST_F(SlowHost, StartUpReportsAHeldPortWithinSeconds) {
    FakeHost host(std::nullopt);
    host_station_on(host.port());
    test::FakeSystem system(environment());
    test::LogRecorder recorded;
    storage::ShopServerManagedState station(system.calls(), recorded.log());
    station.set_daemon_executable("/opt/korva/bin/korva");
    const main::AppHandle app(nullptr);
    auto restored = std::async(std::launch::async, [&] { storage::restore_lan_on_startup(station, app); });
    const bool ended = restored.wait_for(10s) == std::future_status::ready;
    host.stop();
    restored.wait();
    ASSERT_TRUE(ended) << "start-up still waiting on the silent port after 10 s";
    // The station's own log: this start-up's entry alone, whatever other tests wrote before.
    const auto port = host.port();
    EXPECT_EQ(recorded.entries(),
              (std::vector<test::LoggedEntry>{{
                  .level = "ERROR",
                  .summary = fmt::format("LAN Atölye Sunucusu arka plan servisi başlatılamadı (port {})", port),
                  .details = fmt::format("Port {} başka bir program tarafından tutuluyor ve yanıt vermiyor.", port),
              }}));
    EXPECT_TRUE(system.starts().empty()) << "a daemon was started on a port no host can take";
}

// Start-up with no daemon to be had runs the host inside the window's process: that host tells
// the window of every commit through the window's own handle.
TEST_F(SlowHost, AnInProcessHostOfTheStartUpTellsItsWindowOfCommits) {
    std::mutex lock;
    std::vector<std::string> events;
    const main::AppHandle app([&](std::string_view event, const std::string& payload) {
        std::lock_guard guard(lock);
        events.push_back(std::string(event) + " " + payload);
    });
    // Should the port be taken meanwhile all the same, the test is about the host's handle:
    // it tries another.
    std::uint16_t port = 0;
    // A daemon that is started and never answers.
    test::FakeSystem system(environment());
    storage::ShopServerManagedState station(system.calls());
    station.set_daemon_executable("/opt/korva/bin/korva");
    for (int attempt = 0; attempt < 5 && storage::in_process_host(station) == nullptr; ++attempt) {
        port = test::free_port();
        host_station_on(port);
        storage::restore_lan_on_startup(station, app);
    }
    ASSERT_NE(storage::in_process_host(station), nullptr);
    {
        std::lock_guard guard(lock);
        events.clear();
    }
    const kavdb::KavDbDocument document = test::document_at(1);
    const std::optional<kavdb::StockTransactionDelta> no_delta;
    const auto committed = shop_server::post_transaction_local(
        station, port, "482913", "Saw-1", {.base_revision = 1, .document = document, .delta = no_delta});
    storage::stop_in_process_host(station);
    ASSERT_TRUE(committed.has_value()) << committed.error();
    std::lock_guard guard(lock);
    EXPECT_EQ(events, (std::vector<std::string>{fmt::format("vault-server-updated {}", committed->meta.revision)}));
}

// A client sync daemon started by hand without a data folder works in the window's folder.
TEST_F(SlowHost, AClientSyncDaemonWithoutADataFolderUsesTheWindowsFolder) {
    test::write_file(data_dir() / "client-sync-daemon.lease", "STOP");
    storage::run_client_sync_daemon(state(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "client-sync-daemon.lease"));
}

}  // namespace
}  // namespace korva
