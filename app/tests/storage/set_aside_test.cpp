// A LAN client's commit that its host can no longer check is set aside on whichever path finds it
// (a save, a poll, a load, the background flush), and every one of them tells it in the status it
// answers. An administrator then brings it back: its stock moves once, its records are in the
// host's file, and a second apply changes nothing.

#include <gtest/gtest.h>

#include <functional>

#include "../shop_server/raw_http.hpp"
#include "kavdb/commit.hpp"
#include "platform/clock.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/kept_aside_apply.hpp"
#include "storage/outbox.hpp"
#include "storage/station_lifecycle.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using kavdb::KavDbDocument;
using test::kApp;

// Runs a station against a live host with commits stamped earlier than the oldest id that the host
// still keeps for it. fill_kept_ids fills the list in the host's document, the test queues commits
// in the station's outbox, and one Path sends the queue and hands back a status. set_aside_commit
// then finds the entry in that status, and its path is the key that apply_kept_aside needs. The
// order matters: the ids go in before the host gets the document, and the queue is written before
// the path runs.
KavDbDocument workshop() {
    KavDbDocument document = test::document_at(1, "db-shop");
    document.plates_table = {{.id = "p1", .material_id = "m1", .label = "2440x1220", .max_quantity = 10}};
    document.offcuts_table = {{.id = "o1", .material_id = "m1", .width = 600, .height = 400, .quantity = 1}};
    document.customers_table = {{.id = "c1", .name = "Ali", .updated_at = "2026-01-01T00:00:00.000Z"}};
    return document;
}

// The host's memory of the station's ids is full and begins at `oldest_kept`: a queued commit made
// before it can no longer be checked.
void fill_kept_ids(KavDbDocument& held, std::uint64_t oldest_kept, const std::string& station) {
    // The list is filled exactly to its limit, with distinct ids that all carry one time. So
    // oldest_kept is the edge of the memory whichever entry is taken as the oldest.
    for (std::size_t i = 0; i < kavdb::kCommittedTransactionsPerStation; ++i) {
        held.committed_transactions.push_back({"tx-kept-" + std::to_string(i), 0, station, oldest_kept});
    }
}

// The pointer leads into the status passed in, so it may be used only while that status lives. It
// is null when no entry has both the kind and the reason, and an entry already applied is still
// found.
const storage::KeptAside* set_aside_commit(const storage::StorageStatus& status) {
    for (const auto& kept : status.kept_aside) {
        if (kept.kind == storage::kKeptCommit && kept.reason == storage::kUncheckableOutboxSuffix) return &kept;
    }
    return nullptr;
}

template <class Rows>
bool holds_id(const Rows& rows, std::string_view id) {
    return std::ranges::any_of(rows, [&](const auto& row) { return row.id == id; });
}

// An error from run means that the path itself failed, which the test reports apart from a status
// that lacks the entry.
struct Path {
    std::string name;
    // Runs the path on the station with the queue in its outbox; the status it answers.
    std::function<Result<storage::StorageStatus>(storage::ShopServerManagedState&, const fs::path& dir)> run;
};

std::vector<Path> paths() {
    return {
        {"a save",
         [](storage::ShopServerManagedState& station, const fs::path&) -> Result<storage::StorageStatus> {
             // This is the same call as in the load case, so the old commit may be set aside
             // before the save begins. What is tested is that the save's own status still tells
             // it.
             auto loaded = storage::load_workspace_vault(kApp, station);
             if (!loaded || !*loaded) return std::unexpected(std::string("no load"));
             KavDbDocument next = (*loaded)->document;
             // Only the revision is raised. Plates and customers stay as loaded, so the counts
             // checked later come from the queued commits alone.
             next.meta.revision += 1;
             auto saved = storage::save_workspace_vault(kApp, station, next, std::nullopt);
             if (!saved) return std::unexpected(saved.error());
             return saved->status;
         }},
        {"a poll",
         [](storage::ShopServerManagedState& station, const fs::path&) -> Result<storage::StorageStatus> {
             auto polled = storage::check_vault_sync(kApp, station, 1);
             if (!polled) return std::unexpected(polled.error());
             return polled->status;
         }},
        {"a load (the start-up's)",
         [](storage::ShopServerManagedState& station, const fs::path&) -> Result<storage::StorageStatus> {
             auto loaded = storage::load_workspace_vault(kApp, station);
             // A failed load and a load that found no document both end the case here, since
             // neither has a status to give.
             if (!loaded || !*loaded) return std::unexpected(std::string("no load"));
             return (*loaded)->status;
         }},
        {"the background flush, then the next status",
         [](storage::ShopServerManagedState& station, const fs::path& dir) -> Result<storage::StorageStatus> {
             // Called on the test's own thread, so the flush has ended when the next line looks at
             // the queue.
             storage::run_client_sync_daemon(station, dir);
             // Checked before the status is asked for, so that it is the flush, and not the status
             // query, that is shown to have emptied the queue.
             if (fs::exists(dir / storage::kOutboxFileName)) return std::unexpected(std::string("the queue is still there"));
             return storage::get_storage_status(station);
         }},
    };
}

class SetAside : public test::StationTest {};

TEST_F(SetAside, EveryPathTellsItThenItIsBroughtBackOnce) {
    int n = 0;
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        // Each path gets its own folder for host and station; a shared one would carry the queue,
        // the set-aside file and the host's stock into the next case.
        const fs::path folder = root() / ("case-" + std::to_string(n++));
        // The host's memory of the station's ids is full and begins an hour ago.
        const std::uint64_t oldest_kept = platform::now_unix_ms() - 3'600'000;
        KavDbDocument held = workshop();
        const fs::path dir = folder / "station";
        // The ids are filed under the name derived from this station's folder. Under another name
        // they would not count as its own, and the old commit could be taken as new.
        fill_kept_ids(held, oldest_kept, test::station_name_of(dir));
        test::RunningHost host(folder / "host", held);
        test::FakeSystem system(environment());
        storage::ShopServerManagedState station(system.calls());
        station.set_data_dir(dir);
        ASSERT_NO_FATAL_FAILURE(test::link_to_host(dir, host.address(), "Saw-A"));

        // Two saves queued while the host was away: one it takes, one made before its memory.
        KavDbDocument page = held;
        page.committed_transactions.clear();
        // Changes page before queueing it, so the documents build on each other: plate p1 goes
        // from 10 to 9 to 7, and the document of tx-old holds both customers. Both entries carry
        // revision 2 over anchor 1.
        const auto queue = [&](std::string tx, std::uint64_t made, std::string customer, std::uint32_t plates) {
            auto delta = test::delta_with(std::move(tx), 2);
            delta.ledger_entry.timestamp_ms = made;
            delta.deduct_plates = {{.plate_id = "p1", .count = plates}};
            page.meta.revision = 2;
            page.customers_table.push_back({.id = std::move(customer), .name = "Queued", .updated_at = "2026-02"});
            *page.plates_table[0].max_quantity -= plates;
            page.stock_ledger_table.insert(page.stock_ledger_table.begin(), delta.ledger_entry);
            ASSERT_TRUE(storage::append_outbox_entry({.outbox = dir / storage::kOutboxFileName,
                                                      .remote_cache = dir / "remote-cache.kavdb",
                                                      .backups_dir = dir / "backups", .anchor_revision = 1,
                                                      .document = page, .delta = delta}));
        };
        // One millisecond inside the host's memory: an id missing from the list was surely never
        // committed, so the host takes it. The next one lies a minute before the edge, where a
        // missing id may just have been forgotten.
        queue("tx-first", oldest_kept + 1, "c-first", 1);
        queue("tx-old", oldest_kept - 60'000, "c-old", 2);

        auto status = path.run(station, dir);
        ASSERT_TRUE(status) << status.error();
        const storage::KeptAside* told = set_aside_commit(*status);
        ASSERT_NE(told, nullptr) << status->to_json();
        EXPECT_EQ(told->commits, 1u);
        EXPECT_EQ(told->stock_changes, 1u);
        // The host took tx-first alone, so 10 - 1 = 9 plates are left, and neither the customer
        // nor the 2 plates of tx-old got through.
        KavDbDocument on_host = shop_server::host_document(host.shared());
        EXPECT_FALSE(holds_id(on_host.customers_table, "c-old"));
        EXPECT_EQ(on_host.plates_table[0].max_quantity, 9u);

        const std::string kept_path = told->path;
        auto brought = storage::apply_kept_aside(kApp, station, kept_path);
        ASSERT_TRUE(brought) << brought.error();
        // Only c-old counts as brought back. The document of tx-old holds c-first too, but the
        // host already has that row from the first commit.
        EXPECT_EQ(brought->customers, 1u) << brought->to_json();
        EXPECT_EQ(brought->stock_changes, 1u);
        EXPECT_TRUE(brought->conflicts.empty());
        on_host = shop_server::host_document(host.shared());
        EXPECT_TRUE(holds_id(on_host.customers_table, "c-old"));
        EXPECT_TRUE(holds_id(on_host.customers_table, "c-first"));
        // The host now knows the id although its commit was made before the oldest one kept.
        EXPECT_TRUE(kavdb::was_committed(on_host, "tx-old"));
        // The 2 plates of tx-old come off the 9 the host had. Had tx-first been taken again with
        // them, 6 would be left.
        EXPECT_EQ(on_host.plates_table[0].max_quantity, 7u);
        ASSERT_TRUE(brought->document);
        // The document handed back is at the host's revision, so the station can go on from it
        // without another load.
        EXPECT_EQ(brought->document->meta.revision, on_host.meta.revision);
        // Marked, no longer told as waiting; a second apply finds it all there.
        const storage::KeptAside* after = set_aside_commit(brought->status);
        // The entry stays listed after it is applied; applied_at_ms is what tells a finished one
        // from one still waiting.
        ASSERT_NE(after, nullptr);
        EXPECT_GT(after->applied_at_ms, 0u);
        auto again = storage::apply_kept_aside(kApp, station, kept_path);
        ASSERT_TRUE(again) << again.error();
        // Both counts are unsigned, so the sum is zero only when each of them is.
        EXPECT_EQ(again->customers + again->stock_changes, 0u) << again->to_json();
        // An unchanged revision shows that the second apply committed nothing at all, not even an
        // empty change.
        EXPECT_EQ(shop_server::host_document(host.shared()).meta.revision, on_host.meta.revision);
    }
}

// Stock that another station used meanwhile is refused with the plate named; nothing is sent.
TEST_F(SetAside, ACommitWhoseStockIsGoneIsRefusedAndNothingIsSent) {
    const std::uint64_t oldest_kept = platform::now_unix_ms() - 3'600'000;
    KavDbDocument held = workshop();
    // One plate is left on the host while the queued commit below takes 3, so the deduction cannot
    // be met.
    held.plates_table[0].max_quantity = 1;
    const fs::path dir = root() / "station";
    fill_kept_ids(held, oldest_kept, test::station_name_of(dir));
    test::RunningHost host(root() / "host", held);
    test::FakeSystem system(environment());
    storage::ShopServerManagedState station(system.calls());
    station.set_data_dir(dir);
    ASSERT_NO_FATAL_FAILURE(test::link_to_host(dir, host.address(), "Saw-A"));
    KavDbDocument page = held;
    page.meta.revision = 2;
    page.customers_table.push_back({.id = "c-old", .name = "Queued", .updated_at = "2026-02"});
    auto delta = test::delta_with("tx-old", 2);
    delta.ledger_entry.timestamp_ms = oldest_kept - 60'000;
    delta.deduct_plates = {{.plate_id = "p1", .count = 3}};
    ASSERT_TRUE(storage::append_outbox_entry({.outbox = dir / storage::kOutboxFileName,
                                              .remote_cache = dir / "remote-cache.kavdb", .backups_dir = dir / "backups",
                                              .anchor_revision = 1, .document = page, .delta = delta}));
    // The poll serves only to get the commit set aside; the other paths are covered by the test
    // above.
    auto polled = storage::check_vault_sync(kApp, station, 1);
    ASSERT_TRUE(polled) << polled.error();
    const storage::KeptAside* told = set_aside_commit(polled->status);
    ASSERT_NE(told, nullptr);
    // Taken after the poll, so the comparison below covers the apply alone.
    const KavDbDocument before = shop_server::host_document(host.shared());
    auto brought = storage::apply_kept_aside(kApp, station, told->path);
    ASSERT_FALSE(brought);
    // The label that workshop() gives plate p1: the message has to name the plate as people know
    // it, not by its id.
    EXPECT_NE(brought.error().find("2440x1220"), std::string::npos) << brought.error();
    EXPECT_EQ(shop_server::host_document(host.shared()), before);
    // Zero means still waiting, so a refused commit is not marked as done. The temporary status
    // lives until the end of this statement, long enough for the pointer into it.
    EXPECT_EQ(set_aside_commit(storage::get_storage_status(station))->applied_at_ms, 0u);
}

}  // namespace
}  // namespace korva
