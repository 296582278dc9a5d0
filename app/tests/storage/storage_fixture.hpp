#pragma once

// A station in a fresh folder: its data folder, and documents and deltas to save.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kavdb/codecs.hpp"
#include "kavdb/document.hpp"
#include "storage/data_folder.hpp"
#include "storage/in_process_host.hpp"
#include "storage/station.hpp"
#include "storage/station_identity.hpp"
#include "storage/storage_config.hpp"
#include "support/fake_system.hpp"
#include "support/temp_folders.hpp"

namespace korva::test {

// A station without a window: the hosts it starts tell no one of their commits.
inline const main::AppHandle kApp(nullptr);

inline kavdb::KavDbDocument document_at(std::uint64_t revision, std::string db_id = "db-test") {
    kavdb::KavDbDocument document;
    document.meta.schema_version = 2;
    document.meta.db_id = std::move(db_id);
    document.meta.revision = revision;
    document.meta.updated_at_ms = 1000 + revision;
    document.meta.updated_by = "Test";
    return document;
}

inline kavdb::StockLedgerEntry ledger_row(std::string tx_id, std::uint64_t revision) {
    kavdb::StockLedgerEntry entry;
    entry.tx_id = std::move(tx_id);
    entry.revision = revision;
    entry.timestamp_ms = 5000 + revision;
    entry.machine_label = "Test";
    entry.event_kind = "JOB_COMMIT";
    return entry;
}

inline kavdb::StockTransactionDelta delta_with(std::string tx_id, std::uint64_t revision) {
    kavdb::StockTransactionDelta delta;
    delta.ledger_entry = ledger_row(std::move(tx_id), revision);
    return delta;
}

// `document` as a write made it: with the write's id and the ids before it.
inline kavdb::KavDbDocument as_written(kavdb::KavDbDocument document, const kavdb::KavDbDocument& written) {
    document.meta.write_id = written.meta.write_id;
    document.meta.prior_write_ids = written.meta.prior_write_ids;
    return document;
}

inline std::string sealed_text(const kavdb::KavDbDocument& document) {
    auto sealed = kavdb::encode_workspace_document(document, kavdb::generate_nonce());
    return {sealed->begin(), sealed->end()};
}

inline kavdb::KavDbDocument read_document(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    auto decoded = kavdb::decode_workspace_document(kavdb::bytes_of(bytes));
    if (!decoded) throw std::runtime_error(decoded.error());
    return *decoded;
}

// The station whose data folder is `dir` is `label`, keeping its vault in the shared file `vault`.
inline void share_vault_file(const std::filesystem::path& dir, const std::filesystem::path& vault,
                             const std::string& label) {
    storage::StorageConfig config;
    config.mode = storage::StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = vault.string();
    config.machine_label = label;
    ASSERT_TRUE(storage::save_storage_config(dir, config).has_value());
}

// The station whose data folder is `dir` is `label`, a LAN client of the host at `address` that
// asks the test hosts' PIN.
// The name the station of data folder `dir` saves under: its own id, made now where it has none.
inline std::string station_name_of(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    auto identity = storage::station_identity(dir);
    return identity ? identity->id : std::string();
}

inline void link_to_host(const std::filesystem::path& dir, const std::string& address, const std::string& label) {
    storage::StorageConfig config;
    config.mode = storage::StorageMode::LAN_CLIENT;
    config.remote_host = address;
    config.remote_pin = "123456";
    config.machine_label = label;
    ASSERT_TRUE(storage::save_storage_config(dir, config).has_value());
}

// A fresh station: XDG folders inside a temporary folder, a station object of its own whose
// environment names only them, so its data folder lies there whatever the process's says.
class StationTest : public ::testing::Test {
protected:
    StationTest() { data_dir_ = temp_.root() / "data" / "com.tornexa.kavrellopt"; }
    ~StationTest() override { storage::stop_in_process_host(station_); }

    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::filesystem::path vault() const { return data_dir_ / "workspace.kavdb"; }
    std::filesystem::path root() const { return temp_.root(); }
    storage::ShopServerManagedState& state() { return station_; }
    // HOME and the XDG folders inside the temporary folder, and nothing else.
    platform::EnvironmentReader environment() const {
        return environment_of({{"HOME", (root() / "home").string()},
                               {"XDG_DATA_HOME", (root() / "data").string()},
                               {"XDG_STATE_HOME", (root() / "state").string()},
                               {"XDG_CONFIG_HOME", (root() / "config").string()}});
    }

    void save_config(const storage::StorageConfig& config) {
        ASSERT_TRUE(storage::save_storage_config(data_dir_, config).has_value());
    }

    // A shared file in a folder of its own, as a network share would hold it.
    std::filesystem::path shared() const { return root() / "share" / "workshop-shared.kavdb"; }
    // The station "Saw-2" keeps its vault in the shared file `vault`.
    void use_shared_file(const std::filesystem::path& vault) {
        storage::StorageConfig config;
        config.mode = storage::StorageMode::CUSTOM_FILE_PATH;
        config.custom_vault_path = vault.string();
        config.machine_label = "Saw-2";
        save_config(config);
    }

    // The system's own calls on the temporary folders' environment.
    platform::SystemCalls system_calls() const {
        platform::SystemCalls calls = platform::linux_system_calls();
        calls.environment = environment();
        return calls;
    }

    TempFolders temp_;
    std::filesystem::path data_dir_;
    storage::ShopServerManagedState station_{system_calls()};
};

}  // namespace korva::test
