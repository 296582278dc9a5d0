// The station's name and the link to a shared vault file; the legacy vault at start-up.

#include <gtest/gtest.h>

#include "kavdb/legacy.hpp"

#include "storage/station_commands.hpp"
#include "storage/station_lifecycle.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageMode;
using test::read_file;
using test::write_file;
using test::kApp;

// Calls the station's commands and then reads the configuration file and the vaults back from
// disk, so an answer that was right only in the returned status would not pass. A refused command
// must leave the stored settings as they were. Several tests run their steps on the same folder,
// and a later step relies on the files an earlier one left, so their order matters.
class StationCommands : public test::StationTest {
protected:
    // Reads the file anew at each call, so it shows what a command stored and not what the station
    // holds in memory.
    storage::StorageConfig config() { return storage::load_storage_config(data_dir()); }
};

TEST_F(StationCommands, MachineLabel) {
    const auto status = storage::set_machine_label(kApp, state(), "  Saw 3 ");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->machine_label, "Saw 3");
    EXPECT_EQ(config().machine_label, "Saw 3");
    const std::string before = read_file(data_dir() / "storage-config.json");
    // Blanks and tabs are trimmed first, so this name counts as empty. The whole file is compared
    // afterwards, since a refusal must not rewrite any other setting either.
    EXPECT_EQ(storage::set_machine_label(kApp, state(), " \t ").error(), "Station name cannot be empty.");
    EXPECT_EQ(read_file(data_dir() / "storage-config.json"), before);
}

TEST_F(StationCommands, CustomPathTargets) {
    fs::create_directories(root() / "existing");
    write_file(root() / "Upper.KAVDB", test::sealed_text(test::document_at(3)));
    // The ending decides, in either letter case: a .kavdb name is the vault itself, and anything
    // else is a folder that gets workshop-shared.kavdb added. So even notes.json becomes a folder
    // name.
    struct Case {
        fs::path given;
        fs::path linked;
    } cases[] = {
        {root() / "existing", root() / "existing" / "workshop-shared.kavdb"},
        {root() / "Upper.KAVDB", root() / "Upper.KAVDB"},
        {root() / "notes.json", root() / "notes.json" / "workshop-shared.kavdb"},
    };
    for (const auto& c : cases) {
        const auto status = storage::set_custom_vault_path(kApp, state(), " " + c.given.string() + " ", std::nullopt);
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->mode, StorageMode::CUSTOM_FILE_PATH);
        EXPECT_EQ(status->active_vault_path, c.linked.string());
        EXPECT_EQ(config().custom_vault_path, c.linked.string());
        // Linking creates the folder when it is missing, but without a seed document no vault is
        // put in it.
        EXPECT_TRUE(fs::is_directory(c.linked.parent_path()));
    }
    EXPECT_FALSE(fs::exists(root() / "notes.json" / "workshop-shared.kavdb")) << "the first save creates it";
    // Linking to a vault that exists must leave its contents alone.
    EXPECT_EQ(test::read_document(root() / "Upper.KAVDB").meta.revision, 3u);
}

TEST_F(StationCommands, SeedDocumentOnlyForAMissingTarget) {
    const fs::path target = root() / "share" / "workshop-shared.kavdb";
    ASSERT_TRUE(storage::set_custom_vault_path(kApp, state(), (root() / "share").string(), test::document_at(4)));
    EXPECT_EQ(test::read_document(target).meta.revision, 4u);
    // The same target, now named by its file instead of its folder. It exists since the first
    // call, so the seed with revision 9 is not used and 4 stays.
    ASSERT_TRUE(storage::set_custom_vault_path(kApp, state(), target.string(), test::document_at(9)));
    EXPECT_EQ(test::read_document(target).meta.revision, 4u);
}

TEST_F(StationCommands, NoPathReturnsToTheOwnVault) {
    storage::StorageConfig linked;
    linked.mode = StorageMode::LAN_CLIENT;
    linked.remote_host = "10.0.0.5:47820";
    linked.remote_pin = "123456";
    save_config(linked);
    // No path and a path of blanks only must act alike.
    for (const std::optional<std::string>& path : {std::optional<std::string>(), std::optional<std::string>("   ")}) {
        const auto status = storage::set_custom_vault_path(kApp, state(), path, test::document_at(6));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->mode, StorageMode::APP_DATA_DEFAULT);
        EXPECT_EQ(config().remote_host, std::nullopt);
        // The link to the host is dropped, but the PIN this station uses as a host itself
        // survives.
        EXPECT_EQ(config().host_pin, linked.host_pin);
    }
    EXPECT_EQ(test::read_document(vault()).meta.revision, 6u) << "the seed fills a missing vault only";
}

TEST_F(StationCommands, CustomPathFailures) {
    EXPECT_EQ(storage::set_custom_vault_path(kApp, state(), "relative/share", std::nullopt).error(), "Invalid path.");
    // A plain file where a folder is needed: creating plain/x below it must fail, and the message
    // carries the system's reason.
    write_file(root() / "plain", "");
    EXPECT_EQ(storage::set_custom_vault_path(kApp, state(), (root() / "plain" / "x").string(), std::nullopt).error(),
              "Cannot create folder (" + (root() / "plain" / "x").string() + "): Not a directory");
    // Neither failure may switch the mode, or the station would be left pointing at a vault it
    // cannot reach.
    EXPECT_EQ(config().mode, StorageMode::APP_DATA_DEFAULT);
}

TEST_F(StationCommands, LegacyVaultIsMigratedOnce) {
    // The one entry of stock_tree has to become one row of the materials table, and the revision
    // is carried over.
    write_file(data_dir() / "workspace-vault.kavvault.json", R"({"revision":9,"stock_tree":[{"name":"MDF"}]})");
    storage::migrate_legacy_vault(data_dir());
    const auto document = test::read_document(vault());
    EXPECT_EQ(document.meta.revision, 9u);
    ASSERT_EQ(document.materials_table.size(), 1u);
    EXPECT_FALSE(fs::exists(data_dir() / "workspace-vault.kavvault.json"));
    // The old file remains as a backup under another name, so the next start finds nothing to
    // convert.
    EXPECT_TRUE(fs::exists(data_dir() / "workspace-vault.kavvault.migrated.bak"));

    // With a vault present a legacy file is left alone; a broken one too.
    write_file(data_dir() / "workspace-vault.kavvault.json", "{}");
    storage::migrate_legacy_vault(data_dir());
    EXPECT_TRUE(fs::exists(data_dir() / "workspace-vault.kavvault.json"));
    // The vault has to go first; while it exists the migration stops before the broken content
    // could matter.
    fs::remove(vault());
    write_file(data_dir() / "workspace-vault.kavvault.json", "[1,2]");
    storage::migrate_legacy_vault(data_dir());
    EXPECT_FALSE(fs::exists(vault()));
    EXPECT_TRUE(fs::exists(data_dir() / "workspace-vault.kavvault.json"));
    // One far larger than a real old vault is left unconverted (and unread).
    write_file(data_dir() / "workspace-vault.kavvault.json",
               R"({"revision":9})" + std::string(kavdb::kMaxLegacyVaultBytes, ' '));
    // The text is valid JSON padded with blanks to 14 bytes over the limit, so only its size can
    // be the reason for leaving it.
    storage::migrate_legacy_vault(data_dir());
    EXPECT_FALSE(fs::exists(vault()));
}

}  // namespace
}  // namespace korva
