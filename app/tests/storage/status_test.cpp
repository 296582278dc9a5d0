// The storage status: its members in order and what each mode reports.

#include <gtest/gtest.h>

#include "storage/storage_status.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageConfig;
using storage::StorageMode;

// Changes one thing on disk, in the configuration or in the station, asks for the status again and
// checks what it derives. The status follows such a change without a restart of the station. What
// counts as reachable depends on the mode: the folder of a shared path must exist, a host must be
// running, and a client must not be marked offline.
class Status : public test::StationTest {};

TEST_F(Status, MembersInOrder) {
    const std::string json = storage::get_storage_status(state()).to_json();
    const std::vector<std::string> keys{
        "mode", "active_vault_path", "default_vault_path", "backups_dir", "machine_label", "reachable",
        "file_exists", "last_modified_unix_ms", "file_size_bytes", "current_revision", "error",
        "host_running", "host_port", "host_pin", "host_endpoints", "remote_host", "connected_clients",
        "offline_mode_active", "offline_cache_available", "pending_offline_count"};
    std::size_t at = 0;
    for (const auto& key : keys) {
        // The search starts where the last key was found, so a key that comes too early in the
        // text is not found. The quotes and the colon keep a short name from matching inside a
        // longer one. Keys without a value, such as error here, must be written too.
        const auto found = json.find("\"" + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " in " << json;
        at = found;
    }
    EXPECT_TRUE(json.starts_with("{\"mode\":\"APP_DATA_DEFAULT\",\"active_vault_path\":\"" + vault().string()));
}

TEST_F(Status, DefaultModeWithAndWithoutAVault) {
    auto status = storage::get_storage_status(state());
    EXPECT_TRUE(status.reachable);
    // A missing vault is no fault in this mode: the station is reachable, and the revision is
    // given as 1 until a file exists.
    EXPECT_FALSE(status.file_exists);
    EXPECT_EQ(status.file_size_bytes, std::nullopt);
    EXPECT_EQ(status.current_revision, 1u);
    EXPECT_EQ(status.error, std::nullopt);
    EXPECT_EQ(status.backups_dir, (data_dir() / "backups").string());
    EXPECT_FALSE(status.host_endpoints.empty());

    const std::string sealed = test::sealed_text(test::document_at(12));
    test::write_file(vault(), sealed);
    status = storage::get_storage_status(state());
    EXPECT_TRUE(status.file_exists);
    EXPECT_EQ(status.file_size_bytes, sealed.size());
    // The bound tells milliseconds from seconds: a present-day time in seconds is near 1.7
    // thousand million and would fail. A missing value counts as 0 and fails too.
    EXPECT_GT(status.last_modified_unix_ms.value_or(0), 1'600'000'000'000u);
    EXPECT_EQ(status.current_revision, 12u);
}

TEST_F(Status, SharedPathReachability) {
    StorageConfig config;
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    // The folder above the vault is missing, not just the vault.
    config.custom_vault_path = (root() / "missing" / "shared.kavdb").string();
    save_config(config);
    auto status = storage::get_storage_status(state());
    EXPECT_FALSE(status.reachable);
    EXPECT_EQ(status.error, "Shared folder or USB path is currently unreachable.");
    EXPECT_EQ(status.active_vault_path, *config.custom_vault_path);

    // Creating the folder alone is enough; the vault itself may still be missing, as on a share
    // nobody has saved to yet.
    fs::create_directories(root() / "missing");
    status = storage::get_storage_status(state());
    EXPECT_TRUE(status.reachable);
    EXPECT_EQ(status.error, std::nullopt);

    // A folder standing at the vault's name: not a file, but its metadata is shown.
    fs::create_directories(root() / "missing" / "shared.kavdb");
    status = storage::get_storage_status(state());
    EXPECT_FALSE(status.file_exists);
    EXPECT_TRUE(status.file_size_bytes.has_value());
    EXPECT_TRUE(status.last_modified_unix_ms.has_value());

    // A path of blanks counts as none, so the status falls back to the station's own vault.
    config.custom_vault_path = "   ";
    save_config(config);
    EXPECT_EQ(storage::get_storage_status(state()).active_vault_path, vault().string());
}

TEST_F(Status, HostConfiguredButNotRunning) {
    StorageConfig config;
    config.mode = StorageMode::LAN_HOST;
    config.host_port = 1;  // nothing of ours listens there
    save_config(config);
    test::write_file(vault(), test::sealed_text(test::document_at(5)));
    const auto status = storage::get_storage_status(state());
    EXPECT_FALSE(status.host_running);
    EXPECT_FALSE(status.reachable);
    EXPECT_EQ(status.error, "LAN Shop Server is configured but not running.");
    // The revision comes from the vault file, so it is known although no host answers.
    EXPECT_EQ(status.current_revision, 5u);
    EXPECT_EQ(status.host_pin, config.host_pin);
}

TEST_F(Status, ClientOfflineReason) {
    StorageConfig config;
    config.mode = StorageMode::LAN_CLIENT;
    config.remote_host = "127.0.0.1:1";
    config.remote_pin = "123456";
    save_config(config);
    // The reason and the flag are separate pieces of state; both are set here so that the status
    // can show the text as its error.
    storage::set_offline_reason(state(), "host away");
    state().offline_mode_active = true;
    auto status = storage::get_storage_status(state());
    EXPECT_FALSE(status.reachable);
    EXPECT_EQ(status.error, "host away");
    EXPECT_TRUE(status.offline_mode_active);
    EXPECT_EQ(status.active_vault_path, "127.0.0.1:1");
    EXPECT_TRUE(fs::exists(data_dir() / "client-ui-heartbeat.ts"));
    storage::clear_offline_state(state());
    status = storage::get_storage_status(state());
    // The address is still port 1, yet it counts as reachable: for a client this answer comes from
    // the recorded offline state, not from a connection made for the status.
    EXPECT_TRUE(status.reachable);
    EXPECT_FALSE(status.offline_mode_active);
}

}  // namespace
}  // namespace korva
