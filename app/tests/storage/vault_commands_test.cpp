// Loading, saving and syncing the vault in the station's own folder and in a shared file.

#include <gtest/gtest.h>

#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

using test::document_at;
using test::kApp;

class VaultCommands : public test::StationTest {};

TEST_F(VaultCommands, FirstStartLoadsNothingThenSavesAndLoads) {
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
    test::write_file(vault(), "KAVDB001 but short");
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).error(),
              "Invalid encrypted container: file is too short.");
}

TEST_F(VaultCommands, DefaultModeNeverSyncs) {
    test::write_file(vault(), test::sealed_text(document_at(9)));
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

    auto mine = document_at(7, "db-shared");
    const auto delta = test::delta_with("tx-mine", 7);
    const auto saved = storage::save_workspace_vault(kApp, state(), mine, delta);
    ASSERT_TRUE(saved) << saved.error();
    // Base 6 is below the file's 7: the file's document stays the base and the delta is replayed.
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
    const auto mine = document_at(7);
    const auto saved = storage::save_workspace_vault(kApp, state(), mine, test::delta_with("tx-1", 7));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->document, mine);
    EXPECT_EQ(test::read_document(shared()), mine);
    EXPECT_EQ(test::read_document(data_dir() / "backups" / "vault-backup-1.kavdb").meta.revision, 6u);
}

TEST_F(VaultCommands, UnwritableSharedPathKeepsTheBytesLocallyAndFails) {
    use_shared_file(shared());
    test::write_file(shared().parent_path(), "a file where the share's folder should be");
    const auto saved = storage::save_workspace_vault(kApp, state(), document_at(4), std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              "Failed to create vault directory (" + shared().parent_path().string() + "): Not a directory");
    EXPECT_EQ(test::read_document(vault()), document_at(4));
}

TEST_F(VaultCommands, SharedLoadFallsBackToTheLocalVault) {
    use_shared_file(shared());
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).value(), std::nullopt);
    test::write_file(vault(), test::sealed_text(document_at(2)));
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.meta.revision, 2u);
    EXPECT_EQ(loaded->status.error, "Shared vault not reachable yet; loaded local fallback.");
    test::write_file(shared(), test::sealed_text(document_at(5)));
    EXPECT_EQ(storage::load_workspace_vault(kApp, state()).value()->document.meta.revision, 5u);
}

TEST_F(VaultCommands, SharedSync) {
    use_shared_file(shared());
    EXPECT_FALSE(storage::check_vault_sync(kApp, state(), 0)->updated);
    test::write_file(shared(), test::sealed_text(document_at(5)));
    struct Case {
        std::uint64_t known;
        bool updated;
    } cases[] = {{0, true}, {4, true}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        const auto sync = storage::check_vault_sync(kApp, state(), c.known).value();
        EXPECT_EQ(sync.updated, c.updated) << c.known;
        EXPECT_EQ(sync.document.has_value(), c.updated);
        EXPECT_EQ(sync.status.error, std::nullopt);
    }
    test::write_file(shared(), "damaged");
    const auto sync = storage::check_vault_sync(kApp, state(), 0).value();
    EXPECT_FALSE(sync.updated);
    EXPECT_EQ(sync.status.error, std::nullopt);
    EXPECT_TRUE(sync.to_json().starts_with("{\"updated\":false,\"document\":null,\"status\":{"));
}

}  // namespace
}  // namespace korva
