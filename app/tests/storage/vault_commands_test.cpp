// Loading, saving and syncing the vault in the station's own folder and in a shared file.

#include <gtest/gtest.h>

#include "../shop_server/raw_http.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"
#include "support/loopback.hpp"

namespace korva {
namespace {

using test::document_at;
using test::kApp;

// Each test writes sealed vault files into temporary folders, runs the load, save and sync
// commands against a station state, and compares both the returned result and what then lies on
// disk. The cases go from the station's own vault to a shared file and then to a LAN client whose
// host is away and later answers. Order matters within a test: a load records the revision the
// station holds, and a later save on a shared file is judged against it. Revisions are small fixed
// numbers, so a save sent as revision 8 stands for a change made on revision 7.
class VaultCommands : public test::StationTest {};

TEST_F(VaultCommands, FirstStartLoadsNothingThenSavesAndLoads) {
    // With no vault file yet the load succeeds and holds no document, so a first start can be told
    // apart from a vault that fails to open.
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).value(), std::nullopt);
    auto document = document_at(3);
    document.meta.updated_by = "kept as sent";
    const auto saved = storage::save_workspace_vault(kApp, state(), document, std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document, document) << "the station's own vault is written as sent";
    EXPECT_EQ(saved->migrated_offline_count, 0u);
    EXPECT_EQ(saved->status.current_revision, 3u);
    EXPECT_EQ(test::read_document(vault()), document);
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document, document);
    EXPECT_TRUE(loaded->to_json().starts_with("{\"document\":{\"meta\":"));
}

TEST_F(VaultCommands, UnreadableVaultFailsTheLoad) {
    // The text begins like a container but ends too soon, so the load must return an error and not
    // the empty result of a first start.
    test::write_file(vault(), "KAVDB001 but short");
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).error(),
              "Invalid encrypted container: file is too short.");
}

TEST_F(VaultCommands, DefaultModeNeverSyncs) {
    test::write_file(vault(), test::sealed_text(document_at(9)));
    // The file holds revision 9, so known values 0 and 3 are behind it. Even then no update is
    // reported, because without a shared file or host there is nothing to sync with.
    for (std::uint64_t known : {0u, 3u, 9u}) {
        const auto sync = storage::check_vault_sync(kApp, state(), known).value();
        EXPECT_FALSE(sync.updated);
        EXPECT_EQ(sync.document, std::nullopt);
    }
}

TEST_F(VaultCommands, SharedSaveOnTheFilesRevisionCommitsOnTheBaseBelow) {
    use_shared_file(shared());
    auto held = document_at(7, "db-shared");
    held.stock_ledger_table.push_back(test::ledger_row("tx-other-station", 7));
    test::write_file(shared(), test::sealed_text(held));

    // Made on revision 6, which this station does not hold: nothing is merged on a guess.
    auto mine = document_at(7, "db-shared");
    // This one delta serves all three saves below: refused first, then committed, then sent again
    // as a repeat.
    const auto delta = test::delta_with("tx-mine", 7);
    // The station has not loaded the shared file yet. Revision 7 as sent means a copy made from 6,
    // while the file already holds 7 with another station's ledger row, so the save is refused and
    // the file must stay as it was.
    const auto refused = storage::save_workspace_vault(kApp, state(), mine, delta);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The shared vault changed since this copy was loaded (held revision 7, this copy from "
                               "revision 6); reload and make the change again.");
    EXPECT_EQ(test::read_document(shared()), held);

    // Made on the file's 7 the station took: the delta goes onto it.
    ASSERT_TRUE(storage::load_workspace_vault(kApp, state()));
    mine = held;
    mine.meta.revision = 8;
    mine.meta.updated_by = "Saw-2";
    // The new row goes in front of the other station's row, and the checks below expect that same
    // order in the saved document.
    mine.stock_ledger_table.insert(mine.stock_ledger_table.begin(), delta.ledger_entry);
    const auto saved = storage::save_workspace_vault(kApp, state(), mine, delta);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document.meta.revision, 8u);
    EXPECT_EQ(saved->document.meta.updated_by, "Saw-2");
    ASSERT_EQ(saved->document.stock_ledger_table.size(), 2u);
    EXPECT_EQ(saved->document.stock_ledger_table[0].tx_id, "tx-mine");
    EXPECT_EQ(saved->document.stock_ledger_table[1].tx_id, "tx-other-station");
    EXPECT_EQ(test::read_document(shared()), saved->document);

    // The same transaction again changes nothing.
    const auto again = storage::save_workspace_vault(kApp, state(), document_at(8, "db-shared"), delta);
    EXPECT_EQ(again->document.meta.revision, 8u);
}

TEST_F(VaultCommands, SharedSaveNewerThanTheFileIsWrittenAsSent) {
    use_shared_file(shared());
    test::write_file(shared(), test::sealed_text(document_at(6)));
    ASSERT_TRUE(storage::load_workspace_vault(kApp, state()));
    const auto mine = document_at(7);
    const auto saved = storage::save_workspace_vault(kApp, state(), mine, test::delta_with("tx-1", 7));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->document.meta.write_id.empty());
    // The saved document carries a write_id, so the expected value is built from both the sent and
    // the returned document, not from the sent one alone.
    EXPECT_EQ(saved->document, test::as_written(mine, saved->document));
    EXPECT_EQ(test::read_document(shared()), saved->document);
    // The revision 6 that was replaced in the shared file is kept as a backup in the station's own
    // data folder.
    EXPECT_EQ(test::read_document(data_dir() / "backups" / "vault-backup-1.kavdb").meta.revision, 6u);
}

TEST_F(VaultCommands, UnwritableSharedPathKeepsTheBytesLocallyAndFails) {
    use_shared_file(shared());
    // A plain file in place of the folder makes creating the directory fail whatever rights the
    // test runs with.
    test::write_file(shared().parent_path(), "a file where the share's folder should be");
    const auto saved = storage::save_workspace_vault(kApp, state(), document_at(4), std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              "Failed to create vault directory (" + shared().parent_path().string() + "): Not a directory");
    // The save reports failure, yet revision 4 is in the local vault, so the work is not lost.
    const auto local = test::read_document(vault());
    EXPECT_EQ(local, test::as_written(document_at(4), local));
}

TEST_F(VaultCommands, SharedLoadFallsBackToTheLocalVault) {
    use_shared_file(shared());
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).value(), std::nullopt);
    test::write_file(vault(), test::sealed_text(document_at(2)));
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.meta.revision, 2u);
    // Falling back still counts as a successful load; only the status text tells that the shared
    // file was not used.
    EXPECT_EQ(loaded->status.error, "Shared vault not reachable yet; loaded local fallback.");
    // Once the shared file exists, its revision 5 is loaded in place of the local 2.
    test::write_file(shared(), test::sealed_text(document_at(5)));
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).value()->document.meta.revision, 5u);
}

TEST_F(VaultCommands, SharedSync) {
    use_shared_file(shared());
    EXPECT_FALSE(storage::check_vault_sync(kApp, state(), 0)->updated);
    test::write_file(shared(), test::sealed_text(document_at(5)));
    struct Case {
        std::uint64_t known;
        // The file is at 5: known 4 is behind and gets the document, 5 is level, and 6 is ahead,
        // so neither of those is handed an older or equal copy.
        bool updated;
    } cases[] = {{0, true}, {4, true}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        const auto sync = storage::check_vault_sync(kApp, state(), c.known).value();
        EXPECT_EQ(sync.updated, c.updated) << c.known;
        EXPECT_EQ(sync.document.has_value(), c.updated);
        EXPECT_EQ(sync.status.error, std::nullopt);
    }
    test::write_file(shared(), "damaged");
    // Known 0 would get an update from any readable file with a higher revision. A damaged one is
    // answered as no change, without an error in the status.
    const auto sync = storage::check_vault_sync(kApp, state(), 0).value();
    EXPECT_FALSE(sync.updated);
    EXPECT_EQ(sync.status.error, std::nullopt);
    EXPECT_TRUE(sync.to_json().starts_with("{\"updated\":false,\"document\":null,\"status\":{"));
}

// A LAN client away from its host, and back: what load and save answer in each case.
TEST_F(VaultCommands, LanClientLoadsAndSavesAwayFromItsHost) {
    // The test has its own fake system and station, so it can look up the autostart entry that the
    // offline save registers.
    test::FakeSystem system(environment());
    storage::ShopServerManagedState station(system.calls());
    station.set_data_dir(data_dir());
    station.set_daemon_executable(std::filesystem::path("/opt/korva/bin/korva"));
    const auto be_client_of = [&](std::string address) {
        storage::StorageConfig config;
        config.mode = storage::StorageMode::LAN_CLIENT;
        config.remote_host = std::move(address);
        config.remote_pin = "123456";
        config.machine_label = "Saw";
        save_config(config);
    };
    // Nothing is expected to listen on this port, so connecting fails.
    const std::string away = "127.0.0.1:" + std::to_string(test::free_port());
    const auto cache = data_dir() / "remote-cache.kavdb";
    const auto outbox = data_dir() / "offline-outbox.kavtx";
    const auto cached = document_at(6, "db-host");
    struct Case {
        std::string name;
        bool offline_mode;
        bool with_cache;
        std::string db_id;
        std::uint64_t revision;
    } cases[] = {
        {"offline mode off: the placeholder", false, true, "db-awaiting-lan-host", 0},
        {"offline mode on, no cached copy: the placeholder", true, false, "db-awaiting-lan-host", 0},
        {"offline mode on with a cached copy: the cache", true, true, "db-host", 6},
    };
    be_client_of(away);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a cached copy behind, which the second one must not find.
        std::filesystem::remove(cache);
        if (c.with_cache) test::write_file(cache, test::sealed_text(cached));
        station.offline_mode_active.store(c.offline_mode);
        auto loaded = storage::load_workspace_vault(kApp, station);
        // Two layers are checked: the call must succeed, and it must hold a document, since an
        // empty result is also a success.
        ASSERT_TRUE(loaded && *loaded) << (loaded ? "null" : loaded.error());
        EXPECT_EQ((*loaded)->document.meta.db_id, c.db_id);
        EXPECT_EQ((*loaded)->document.meta.revision, c.revision);
        EXPECT_EQ((*loaded)->migrated_offline_count, 0u);
        ASSERT_TRUE((*loaded)->status.error);
        EXPECT_TRUE((*loaded)->status.error->starts_with("Atölye sunucusuna bağlanılamadı")) << *(*loaded)->status.error;
        EXPECT_FALSE((*loaded)->status.reachable);
    }

    // Emergency offline mode: the save is queued at once, the host never asked, the daemon set up.
    station.offline_mode_active.store(true);
    auto first = document_at(7, "db-host");
    auto saved = storage::save_workspace_vault(kApp, station, first, test::delta_with("tx-1", 7));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document, first);
    EXPECT_EQ(saved->migrated_offline_count, 0u);
    EXPECT_EQ(storage::queued_commit_count(outbox), 1u);
    EXPECT_TRUE(system.autostart_entry("KorvaClientOutboxSync"));
    // With offline mode off the host is still away, so this save ends in the outbox too, bringing
    // the count to 2.
    station.offline_mode_active.store(false);
    auto second = document_at(8, "db-host");
    saved = storage::save_workspace_vault(kApp, station, second, test::delta_with("tx-2", 8));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document, second) << "queued: the document as sent";
    EXPECT_EQ(storage::queued_commit_count(outbox), 2u);

    // The host answers again: two queued commits and this one reach it, "migrated 2".
    test::RunningHost host(root() / "host", document_at(6, "db-host"));
    be_client_of(host.address());
    saved = storage::save_workspace_vault(kApp, station, document_at(9, "db-host"), test::delta_with("tx-3", 9));
    ASSERT_TRUE(saved) << saved.error();
    // Only the two commits that waited in the outbox are counted, not the save that carried them
    // along.
    EXPECT_EQ(saved->migrated_offline_count, 2u);
    EXPECT_EQ(saved->document.meta.revision, 9u);
    EXPECT_EQ(storage::queued_commit_count(outbox), 0u);
    std::vector<std::string> committed;
    for (const auto& entry : shop_server::host_document(host.shared()).committed_transactions) {
        committed.push_back(entry.tx_id);
    }
    // The host lists the newest first, so this order shows that the queued commits went in before
    // tx-3, in the order they were made.
    EXPECT_EQ(committed, (std::vector<std::string>{"tx-3", "tx-2", "tx-1"}));
}

}  // namespace
}  // namespace korva
