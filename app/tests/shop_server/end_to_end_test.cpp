// A host daemon process and a client station on loopback: the client keeps saving while the
// host is away and hands the queued commit over when it is back.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "../storage/storage_fixture.hpp"
#include "base/app_config.hpp"
#include "json/text_reader.hpp"
#include "kavdb/changeset.hpp"
#include "platform/clock.hpp"
#include "raw_http.hpp"
#include "storage/outbox.hpp"
#include "storage/station_lifecycle.hpp"
#include "shop_server/lan_client.hpp"
#include "storage/daemon_control.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/station_commands.hpp"
#include "storage/storage_status.hpp"
#include "storage/vault_commands.hpp"
#include "support/loopback.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageConfig;
using storage::StorageMode;
using test::kApp;
constexpr std::string_view kPin = "246810";

// Looks up to 200 times, 25 milliseconds apart, so it gives up after about five seconds.
bool wait_for_host_gone(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        if (test::port_refuses(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Waits for either state: with up set until the host answers, without it until it no longer does.
// It pauses for about five seconds in total, plus the time the requests take.
bool wait_for_host(const storage::ShopServerManagedState& station, std::uint16_t port, bool up) {
    for (int i = 0; i < 100; ++i) {
        if (static_cast<bool>(shop_server::fetch_head_local(station, port, kPin)) == up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The host is a process of its own, started from the probe program, and both stations keep their
// folders under the test's root.
class EndToEnd : public test::StationTest {
protected:
    EndToEnd() { state().set_daemon_executable(fs::path(KORVA_PROBE_PATH)); }
    // The host process and the sync daemon would outlive a test that stopped halfway, so both are
    // told to end here, whatever the test did.
    ~EndToEnd() override {
        (void)shop_server::request_shutdown_local(state(), port_, kPin);
        storage::stop_client_sync_daemon(state(), client_dir_);
        state().set_daemon_executable(std::nullopt);
    }

    // Can be called again after a shutdown: the folder and port stay the same, so the new process
    // goes on from the vault the former one left on disk.
    void start_host() {
        ASSERT_TRUE(storage::spawn_background_daemon(state(), KORVA_PROBE_PATH, main::kShopServerDaemonSwitch, host_dir_));
        ASSERT_TRUE(wait_for_host(state(), port_, true)) << "the host daemon did not come up";
    }

    std::uint16_t port_ = test::free_port();
    fs::path host_dir_ = root() / "host-station";
    fs::path client_dir_ = root() / "client-station";
};

TEST_F(EndToEnd, QueuedWhileTheHostIsAwaySentWhenItIsBack) {
    StorageConfig host;
    host.mode = StorageMode::LAN_HOST;
    host.host_port = port_;
    host.host_pin = std::string(kPin);
    host.machine_label = "Host-PC";
    ASSERT_TRUE(storage::save_storage_config(host_dir_, host));
    // The vault lies in the host's folder before the daemon starts, so the client finds revision 5
    // when it connects.
    test::write_file(host_dir_ / "workspace.kavdb", test::sealed_text(test::document_at(5, "db-shop")));
    start_host();
    // Shows that the answer comes from a daemon process and not from a server inside the test.
    const auto head = shop_server::fetch_head_local(state(), port_, kPin);
    EXPECT_TRUE(head->daemon_mode);

    state().set_data_dir(client_dir_);
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    // The address is given as a person might paste it, with spaces, a scheme and a closing slash;
    // connecting has to cope with these.
    auto connected = storage::connect_lan_client(kApp, state(), " http://" + address + "/ ", std::string(kPin));
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_EQ(connected->document.meta.revision, 5u);
    EXPECT_EQ(connected->status.mode, StorageMode::LAN_CLIENT);
    EXPECT_TRUE(connected->status.reachable);

    ASSERT_TRUE(shop_server::request_shutdown_local(state(), port_, kPin));
    // The shutdown is acknowledged before the port closes. Without this wait the save below might
    // still reach the host and not be queued.
    ASSERT_TRUE(wait_for_host_gone(port_)) << "the host daemon still listens";

    auto document = connected->document;
    document.meta.revision = 6;
    const auto delta = test::delta_with("tx-offline-1", 6);
    // The save succeeds although the host is away: the commit goes into the queue, and the status
    // tells of the failed connection.
    auto saved = storage::save_workspace_vault(kApp, state(), document, delta);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document, document) << "a queued save answers the document as sent";
    EXPECT_EQ(saved->status.pending_offline_count, 1u);
    EXPECT_FALSE(saved->status.reachable);
    EXPECT_TRUE(saved->status.error->starts_with("Atölye sunucusuna bağlanılamadı")) << *saved->status.error;

    start_host();
    // The check hands the queued commit over itself. The station names revision 5 as the one it
    // knows, and the host then holds 6, so the answer counts as updated.
    auto synced = storage::check_vault_sync(kApp, state(), 5);
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_TRUE(synced->updated);
    EXPECT_EQ(synced->migrated_offline_count, 1u);
    EXPECT_EQ(synced->status.pending_offline_count, 0u);
    EXPECT_TRUE(synced->status.reachable);
    // Reads the host's file on disk, so the commit is known to be stored and not just
    // acknowledged.
    const auto on_host = test::read_document(host_dir_ / "workspace.kavdb");
    EXPECT_EQ(on_host.meta.revision, 6u);
    ASSERT_FALSE(on_host.stock_ledger_table.empty());
    EXPECT_EQ(on_host.stock_ledger_table.front().tx_id, "tx-offline-1");

    auto disconnected = storage::disconnect_lan_client(kApp, state());
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(disconnected->mode, StorageMode::APP_DATA_DEFAULT);
}

TEST_F(EndToEnd, HostStationCommands) {
    state().set_data_dir(host_dir_);
    StorageConfig config;
    config.host_port = port_;
    config.host_pin = std::string(kPin);
    ASSERT_TRUE(storage::save_storage_config(host_dir_, config));
    // The folder has no vault yet and the call brings no document, so there is nothing to serve.
    EXPECT_EQ(storage::start_lan_host_server(kApp, state(), std::nullopt, std::nullopt, std::nullopt).error(),
              "Cannot initialize LAN Host without an initial workspace vault.");
    // The document given here becomes the first vault, at revision 2.
    auto started = storage::start_lan_host_server(kApp, state(), 80, false, test::document_at(2, "db-seed"));
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->host_port, port_) << "a port below 1024 is ignored";
    EXPECT_TRUE(started->host_running);
    EXPECT_EQ(started->current_revision, 2u);
    const auto saved = storage::save_workspace_vault(kApp, state(), test::document_at(3, "db-seed"),
                                                     test::delta_with("tx-host-1", 3));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document.meta.revision, 3u);
    // Asked from revision 2 the answer is an update, since the save above made 3; asked from 3
    // there is none.
    const auto synced = storage::check_vault_sync(kApp, state(), 2);
    ASSERT_TRUE(synced);
    EXPECT_TRUE(synced->updated);
    EXPECT_FALSE(storage::check_vault_sync(kApp, state(), 3)->updated);
    // The host station's own page sends only what it changed, made on revision 2 that the host
    // has moved past: the customer goes onto what the host holds, and the answer says so.
    kavdb::Changeset changes;
    // Revision 2 is behind the 3 that the host holds. The merge makes revision 4, one after the
    // host's revision and not after the base.
    changes.base = {"db-seed", 2, std::nullopt};
    changes.stamp = platform::now_unix_ms();
    changes.rows = {{.table = "customers_table", .id = "c-host",
                     .put = *json::parse_text(R"({"id":"c-host","name":"Host customer"})", 8)}};
    const auto merged = storage::save_workspace_vault(kApp, state(), {.document = nullptr, .delta = std::nullopt,
                                                                      .changes = &changes});
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_TRUE(merged->merged);
    EXPECT_EQ(merged->revision, 4u);
    ASSERT_TRUE(merged->document);
    ASSERT_EQ(merged->document->customers_table.size(), 1u);
    // The ledger entry of revision 3 is not in the changes, so finding it shows that the merge
    // kept what the host had.
    EXPECT_EQ(merged->document->stock_ledger_table.front().tx_id, "tx-host-1");
    auto stopped = storage::stop_lan_host_server(kApp, state());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->mode, StorageMode::APP_DATA_DEFAULT);
    // Waits for the host to stop answering, since the port may still be open for a moment after
    // the command returns.
    EXPECT_TRUE(wait_for_host(state(), port_, false));
    EXPECT_FALSE(fs::exists(root() / "config" / "autostart" / "KorvaShopServer.desktop"));
}

// Makes the test's own station a client of whichever host the test sets up. The queue of unsent
// commits is a file in the station's data folder, so a test can tell by its existence whether a
// save was queued.
class ClientStation : public test::StationTest {
protected:
    void be_client_of(const std::string& address) {
        StorageConfig config;
        config.mode = StorageMode::LAN_CLIENT;
        config.remote_host = address;
        config.remote_pin = "123456";
        config.machine_label = "Saw";
        save_config(config);
    }
    fs::path outbox() const { return data_dir() / "offline-outbox.kavtx"; }
};

TEST_F(ClientStation, APayloadTheHostRefusesFailsTheSaveInsteadOfQueuing) {
    // The host can be reached and gives a definite refusal. Sending the same payload later would
    // be refused again, so the save fails with the host's text and leaves nothing in the queue.
    test::ScriptedHost host("HTTP/1.1 400 Bad Request\r\nContent-Length: 21\r\n\r\nInvalid TX payload: x");
    be_client_of(host.address());
    const auto saved = storage::save_workspace_vault(kApp, state(), test::document_at(4), test::delta_with("tx-1", 4));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Invalid TX payload: x");
    EXPECT_FALSE(fs::exists(outbox()));
}

// The name is made of plain one-byte letters that JSON does not escape, so name_bytes is exactly
// what it adds to a document.
kavdb::CustomerRow customer(std::string id, std::size_t name_bytes) {
    kavdb::CustomerRow row;
    row.id = std::move(id);
    row.name = std::string(name_bytes, 'n');
    row.created_at = row.updated_at = "2026";
    return row;
}

// A host whose document is just under what a station can load.
kavdb::KavDbDocument nearly_full_document() {
    kavdb::KavDbDocument document = test::document_at(3, "db-host");
    // The limit is 33554432 bytes, so the name takes 33254432 and leaves somewhat less than 300000
    // for further rows.
    document.customers_table = {customer("c-big", shop_server::kMaxBodyBytes - 300'000)};
    return document;
}

std::vector<fs::path> aside_files(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Matches on the start of the name, because the set-aside files carry a further part after
        // the prefix.
        const std::string name = entry.path().filename().native();
        // The summaries beside set-aside files are not set-aside files.
        if (name.starts_with(prefix) && !name.ends_with(storage::kAboutSuffix)) found.push_back(entry.path());
    }
    return found;
}

TEST_F(ClientStation, ACommitThatWouldMakeTheDocumentTooLargeIsRefusedWithItsReason) {
    test::RunningHost host(root() / "host", nearly_full_document());
    be_client_of(host.address());
    // The station adds a customer to the host's document.
    const kavdb::KavDbDocument base = nearly_full_document();
    kavdb::KavDbDocument sent = base;
    sent.meta.revision = 4;
    // The big name and this one make 33654432 bytes, about 100000 past the limit before the rest
    // of the document is counted.
    sent.customers_table.push_back(customer("c-more", 400'000));
    const kavdb::Changeset changes = kavdb::changes_between(base, sent, platform::now_unix_ms());
    auto refused = shop_server::post_transaction({.address = host.address(), .pin = "123456", .label = "Saw",
                                                  .base_revision = 3, .document = sent, .delta = std::nullopt,
                                                  .changes = &changes});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 413);
    EXPECT_TRUE(refused.error().text.starts_with("Not saved: with this save the workspace would be 32.")) << refused.error().text;
    // The refusal must leave the host's document as it was.
    EXPECT_EQ(shop_server::host_document(host.shared()).meta.revision, 3u);

    // The station's save is not queued in front of later saves; the next one goes through.
    const auto saved = storage::save_workspace_vault(kApp, state(), {.document = &sent, .delta = std::nullopt,
                                                                     .changes = &changes});
    ASSERT_FALSE(saved);
    // The station's own save also binds its identity at the host, a few bytes more than the bare post.
    EXPECT_TRUE(saved.error().starts_with("Not saved: with this save the workspace would be 32.")) << saved.error();
    EXPECT_FALSE(fs::exists(outbox()));
    // This document leaves out the big customer, so it fits. It becomes revision 4 because the
    // refused save used no revision up.
    kavdb::KavDbDocument small = test::document_at(4, "db-host");
    small.customers_table = {customer("c-small", 10)};
    const auto next = storage::save_workspace_vault(kApp, state(), small, std::nullopt);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->document.meta.revision, 4u);
}

// The whole document beside the changes is more than the host takes, the workspace they make is
// not: the changes go alone and the host, which alone knows what it would write, takes them.
TEST_F(ClientStation, ChangesNearTheLimitAreJudgedByTheVaultTheHostWouldWrite) {
    test::RunningHost host(root() / "host", nearly_full_document());
    be_client_of(host.address());
    const kavdb::KavDbDocument base = nearly_full_document();
    kavdb::KavDbDocument sent = base;
    sent.meta.revision = 4;
    // The names in the document now make 33454432 bytes, about 100000 under the limit. The payload
    // holds the new customer twice, in the document and in the changes, which takes it past the
    // limit.
    sent.customers_table.push_back(customer("c-more", 200'000));
    const kavdb::Changeset changes = kavdb::changes_between(base, sent, platform::now_unix_ms());
    const kavdb::ShopTxPayload whole{.base_revision = 3, .document = sent, .delta = std::nullopt, .changes = changes};
    ASSERT_GT(whole.to_json().size(), shop_server::kMaxBodyBytes) << "the document beside the changes does not fit";
    const auto saved = storage::save_workspace_vault(kApp, state(), {.document = &sent, .delta = std::nullopt,
                                                                     .changes = &changes});
    ASSERT_TRUE(saved) << saved.error();
    const kavdb::KavDbDocument held = shop_server::host_document(host.shared());
    EXPECT_EQ(held.meta.revision, 4u);
    // Both customers are there, so the changes were added to the host's document and did not
    // replace it.
    EXPECT_EQ(held.customers_table.size(), 2u);
    EXPECT_LE(test::sealed_text(held).size(), shop_server::kMaxBodyBytes);
}

TEST_F(ClientStation, ASaveLargerThanTheHostTakesIsNotSentNorQueued) {
    test::RunningHost host(root() / "host", test::document_at(3, "db-host"));
    be_client_of(host.address());
    kavdb::KavDbDocument huge = test::document_at(4, "db-host");
    // The name alone is as large as a whole request may be, so the document around it is certain
    // to exceed the limit.
    huge.customers_table = {customer("c-huge", shop_server::kMaxBodyBytes)};
    // The body: the document, its base revision and no delta.
    const std::uint64_t sent_bytes =
        kavdb::kContainerHeaderBytes +
        kavdb::ShopTxPayload{.base_revision = 3, .document = huge, .delta = std::nullopt}.to_json().size();
    const auto saved = storage::save_workspace_vault(kApp, state(), huge, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), fmt::format("Payload too large: this save is {} bytes as sent, more than the 33554432 a "
                                         "LAN host takes in one request. Nothing was sent, and the edits stay on this "
                                         "station. Save fewer changes at a time, or archive or delete finished jobs, "
                                         "then save again.",
                                         sent_bytes));
    EXPECT_FALSE(fs::exists(outbox()));
    EXPECT_EQ(shop_server::host_document(host.shared()).meta.revision, 3u);
}

TEST_F(ClientStation, TheSyncDaemonSetsATooLargeQueuedCommitAsideAndSendsTheNextOne) {
    test::RunningHost host(root() / "host", nearly_full_document());
    be_client_of(host.address());
    // Each queued save carries its changes, as a station queues them.
    const auto queue = [&](std::string id, std::size_t bytes, std::string tx) {
        kavdb::KavDbDocument document = test::document_at(3, "db-host");
        document.customers_table = {customer(std::move(id), bytes)};
        const kavdb::KavDbDocument base = test::document_at(2, "db-host");
        const kavdb::Changeset changes = kavdb::changes_between(base, document, platform::now_unix_ms());
        ASSERT_TRUE(storage::append_outbox_entry({.outbox = outbox(), .remote_cache = data_dir() / "remote-cache.kavdb",
                                                  .backups_dir = data_dir() / "backups", .anchor_revision = 2,
                                                  .document = document, .delta = test::delta_with(std::move(tx), 3),
                                                  .changes = &changes}));
    };
    // The commit that is too large stands first, so the second one arrives only if the daemon gets
    // past it.
    queue("c-more", 400'000, "tx-big");
    queue("c-small", 10, "tx-small");
    std::atomic<bool> ended = false;
    // The daemon runs on a thread of its own, so that the test can put a limit on the time it
    // takes.
    std::thread daemon([&] {
        storage::run_client_sync_daemon(state(), data_dir());
        ended = true;
    });
    // A loaded machine may time out a try or two, each doubling the daemon's pause: the limit only ends a hang.
    for (int i = 0; i < 1200 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After 1200 rounds of 100 milliseconds the stop word in the lease file asks the daemon to
    // end; otherwise the join could wait without limit.
    if (!ended) test::write_file(data_dir() / storage::kLeaseFileName, std::string(storage::kLeaseStop));
    daemon.join();
    EXPECT_TRUE(ended) << "the daemon ended by itself within 120 s";
    EXPECT_FALSE(fs::exists(outbox()));
    const auto document = shop_server::host_document(host.shared());
    EXPECT_EQ(document.stock_ledger_table.front().tx_id, "tx-small");
    EXPECT_EQ(document.customers_table.back().id, "c-small");
    const auto aside = aside_files(data_dir(), "offline-outbox.kavtx.too-large-");
    ASSERT_EQ(aside.size(), 1u);
    // Reading can fail, and it can also succeed with no outbox there, so both layers are checked.
    auto kept = storage::read_outbox(aside[0]);
    ASSERT_TRUE(kept && *kept);
    // The set-aside file is itself an outbox that can be read, and it holds just the refused
    // commit with its edits.
    ASSERT_EQ((*kept)->items.size(), 1u);
    EXPECT_EQ((*kept)->items[0].delta->ledger_entry.tx_id, "tx-big");
}

TEST_F(ClientStation, TheSyncDaemonSetsAnUnreadableOutboxAside) {
    // The host plays no part here: an outbox that cannot be read has nothing to send.
    be_client_of("127.0.0.1:9");
    fs::create_directories(data_dir());
    test::write_file(outbox(), "not an outbox");
    // Runs on the test's own thread, so the test also depends on the daemon returning by itself
    // once the queue is gone.
    storage::run_client_sync_daemon(state(), data_dir());
    EXPECT_FALSE(fs::exists(outbox()));
    const auto aside = aside_files(data_dir(), "offline-outbox.kavtx.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    // The content is kept byte for byte under the new name and not deleted.
    EXPECT_EQ(test::read_file(aside[0]), "not an outbox");
}

TEST_F(ClientStation, TheSyncDaemonWaitsWhileTheWindowIsOpen) {
    test::RunningHost host(root() / "host", test::document_at(3, "db-host"));
    be_client_of(host.address());
    // The commit follows directly on revision 3, which the host holds, so nothing but the open
    // window keeps it from being sent.
    ASSERT_TRUE(storage::append_outbox_entry({.outbox = outbox(), .remote_cache = data_dir() / "remote-cache.kavdb",
                                              .backups_dir = data_dir() / "backups", .anchor_revision = 3,
                                              .document = test::document_at(4, "db-host"),
                                              .delta = test::delta_with("tx-queued", 4)}));
    // The heartbeat has to be written before the daemon starts; otherwise its first cycle could
    // send the commit at once.
    storage::write_ui_heartbeat(data_dir());
    std::thread daemon([&] { storage::run_client_sync_daemon(state(), data_dir()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(storage::queued_commit_count(outbox()), 1u) << "a fresh heartbeat keeps the daemon idle";
    EXPECT_TRUE(storage::client_sync_lease_is_fresh(data_dir()));
    // Without the heartbeat file the window counts as closed.
    fs::remove(data_dir() / "client-ui-heartbeat.ts");
    daemon.join();  // the next cycle flushes and ends
    EXPECT_FALSE(fs::exists(outbox()));
    // The daemon takes its lease file away when it ends.
    EXPECT_FALSE(fs::exists(data_dir() / "client-sync-daemon.lease"));
    EXPECT_EQ(shop_server::host_document(host.shared()).stock_ledger_table.front().tx_id, "tx-queued");
}

}  // namespace
}  // namespace korva
