// A vault no station could load again is never written, and a station that meets one says so.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include <fmt/format.h>

#include "../shop_server/raw_http.hpp"
#include "kavdb/changeset.hpp"
#include "platform/clock.hpp"
#include "storage/own_host.hpp"
#include "storage/storage_status.hpp"
#include "storage/vault_commands.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::document_at;
using test::kApp;

// Small enough that a full workspace is a few customers, large enough for an empty one.
constexpr std::uint64_t kLimit = 64 * 1024;

kavdb::CustomerRow customer(std::string id, std::size_t name_bytes) {
    kavdb::CustomerRow row;
    row.id = std::move(id);
    row.name = std::string(name_bytes, 'n');
    row.created_at = row.updated_at = "2026";
    return row;
}

kavdb::KavDbDocument workspace_at(std::uint64_t revision, std::size_t name_bytes) {
    kavdb::KavDbDocument document = document_at(revision, "db-size");
    document.customers_table = {customer("c-1", name_bytes)};
    return document;
}

// Every file under a folder with its content, to see that nothing was written.
std::map<fs::path, std::string> files_under(const fs::path& folder) {
    std::map<fs::path, std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) found[entry.path()] = test::read_file(entry.path());
    }
    return found;
}

enum class Holder { own_file, shared_file, lan_host };

struct HolderCase {
    const char* name;
    Holder holder;
};

class VaultSize : public test::StationTest, public ::testing::WithParamInterface<HolderCase> {
protected:
    fs::path host_folder() const { return root() / "host"; }
    // Where the workspace is held, and the folder of everything its holder writes.
    fs::path held_vault() const {
        switch (GetParam().holder) {
        case Holder::own_file: return vault();
        case Holder::shared_file: return shared();
        case Holder::lan_host: return host_folder() / "workspace.kavdb";
        }
        return {};
    }
    // The holder holds a small workspace, which this station has loaded.
    kavdb::KavDbDocument hold_small_workspace(std::optional<test::RunningHost>& host) {
        state().vault_file_limit = kLimit;
        const kavdb::KavDbDocument small = workspace_at(3, 1000);
        switch (GetParam().holder) {
        case Holder::own_file: break;
        case Holder::shared_file: use_shared_file(shared()); break;
        case Holder::lan_host:
            host.emplace(host_folder(), small, "123456", kLimit);
            test::link_to_host(data_dir(), host->address(), "Saw-2");
            break;
        }
        if (!host) {
            auto saved = storage::save_workspace_vault(kApp, state(), small, std::nullopt);
            if (!saved) throw std::runtime_error(saved.error());
        }
        auto loaded = storage::load_workspace_vault(kApp, state());
        if (!loaded || !*loaded) throw std::runtime_error("the small workspace does not load");
        return (*loaded)->document;
    }
};

// The figure a refusal names, which must be the sealed size the holder would have written.
std::uint64_t refused_size(const std::string& text) {
    static const std::regex pattern(
        R"(^Not saved: with this save the workspace would be [0-9.]+ MiB \(([0-9]+) bytes\), more than the 0\.1 MiB \(65536 bytes\) a station can open\. Nothing was written, and the edits stay on this station\. To make room, archive or delete finished jobs, or export old jobs to files and delete them here, then save again\.$)");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) return 0;
    return std::stoull(match[1].str());
}

TEST_P(VaultSize, ASaveThatWouldPassTheLimitIsRefusedWithNothingWritten) {
    std::optional<test::RunningHost> host;
    const kavdb::KavDbDocument held = hold_small_workspace(host);
    const auto before = files_under(held_vault().parent_path());

    // Just over the limit once sealed: the customer's name alone is nearly all of it.
    const kavdb::KavDbDocument large = test::as_written(workspace_at(held.meta.revision + 1, kLimit - 300), held);
    const std::uint64_t sealed = test::sealed_text(large).size();
    ASSERT_GT(sealed, kLimit);
    const auto refused = storage::save_workspace_vault(kApp, state(), large, std::nullopt);
    ASSERT_FALSE(refused);
    const std::uint64_t named = refused_size(refused.error());
    // The holder's own stamps of the write may add a few bytes to what the page sent.
    EXPECT_GE(named, sealed) << refused.error();
    EXPECT_LE(named, sealed + 200) << refused.error();

    EXPECT_EQ(files_under(held_vault().parent_path()), before) << "no vault, backup or temporary file written";
    EXPECT_FALSE(fs::exists(data_dir() / storage::kOutboxFileName)) << "not queued to be sent again";
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.meta.revision, held.meta.revision);
    EXPECT_EQ(loaded->document.customers_table, held.customers_table);

    // Room made: the next save goes through.
    const auto next = storage::save_workspace_vault(kApp, state(), test::as_written(workspace_at(held.meta.revision + 1, 2000), held),
                                                    std::nullopt);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->document.meta.revision, held.meta.revision + 1);
}

TEST_P(VaultSize, ChangesThatWouldPassTheLimitAreRefusedWhole) {
    std::optional<test::RunningHost> host;
    const kavdb::KavDbDocument held = hold_small_workspace(host);
    const auto before = files_under(held_vault().parent_path());

    kavdb::KavDbDocument grown = held;
    grown.meta.revision += 1;
    grown.customers_table.push_back(customer("c-2", 30'000));
    grown.customers_table.push_back(customer("c-3", 40'000));
    const kavdb::Changeset changes = kavdb::changes_between(held, grown, platform::now_unix_ms());
    const auto refused = storage::save_workspace_vault(kApp, state(), {.document = nullptr, .delta = std::nullopt,
                                                                       .changes = &changes});
    ASSERT_FALSE(refused);
    EXPECT_GT(refused_size(refused.error()), kLimit) << refused.error();
    EXPECT_EQ(files_under(held_vault().parent_path()), before);
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.customers_table.size(), 1u) << "neither customer is in: the save is refused whole";
}

INSTANTIATE_TEST_SUITE_P(Holders, VaultSize,
                         ::testing::Values(HolderCase{"own_file", Holder::own_file},
                                           HolderCase{"shared_file", Holder::shared_file},
                                           HolderCase{"lan_host", Holder::lan_host}),
                         [](const auto& info) { return std::string(info.param.name); });

class VaultRoom : public test::StationTest {};

TEST_F(VaultRoom, TheStatusSaysFromThreeQuartersOfTheLimitOnAndWhenItIsPassed) {
    state().vault_file_limit = 1000;
    struct Case {
        const char* name;
        std::size_t bytes;
        bool near_full;
        bool too_large;
    };
    for (const Case& c : {Case{"below three quarters", 749, false, false}, Case{"at three quarters", 750, true, false},
                          Case{"at the limit", 1000, true, false}, Case{"one byte over", 1001, true, true}}) {
        test::write_file(vault(), std::string(c.bytes, 'x'));
        const storage::StorageStatus status = storage::get_storage_status(state());
        EXPECT_EQ(status.file_size_bytes, c.bytes) << c.name;
        EXPECT_EQ(status.vault_limit_bytes, 1000u) << c.name;
        EXPECT_EQ(status.vault_near_full, c.near_full) << c.name;
        EXPECT_EQ(status.vault_too_large, c.too_large) << c.name;
    }
}

// A vault grown past what a station loads, as an older build could write one; sparse, so the
// test writes no 32 MiB.
void plant_too_large_vault(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::write_file(path, "KAVDB001");
    fs::resize_file(path, storage::kMaxVaultFileBytes + 1);
}

TEST_F(VaultRoom, AVaultTooLargeAtStartUpIsToldAndKept) {
    plant_too_large_vault(vault());
    const auto loaded = storage::load_workspace_vault(kApp, state());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), fmt::format("Cannot read encrypted vault ({}): the file holds 33554433 bytes, more than "
                                          "the 33554432 a station loads.",
                                          vault().string()));
    // What the sign-in screen is told instead of an empty workspace.
    const storage::StorageStatus status = storage::get_storage_status(state());
    EXPECT_TRUE(status.file_exists);
    EXPECT_TRUE(status.vault_too_large);
    EXPECT_EQ(fs::file_size(vault()), storage::kMaxVaultFileBytes + 1) << "the file is left as it was";
}

TEST_F(VaultRoom, TheHostDaemonEndsWithItsReasonOnAVaultItCannotLoad) {
    storage::StorageConfig config;
    config.mode = storage::StorageMode::LAN_HOST;
    config.machine_label = "Saw-1";
    config.host_port = 0;
    config.host_pin = "482913";
    save_config(config);
    plant_too_large_vault(vault());
    ::testing::internal::CaptureStderr();
    const auto ended = storage::run_shop_server_daemon(data_dir());
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ended);
    const std::string why = fmt::format("The LAN host did not start: its vault cannot be loaded. Cannot read encrypted "
                                        "vault ({}): the file holds 33554433 bytes, more than the 33554432 a station "
                                        "loads.",
                                        vault().string());
    EXPECT_EQ(ended.error(), why);
    EXPECT_NE(told.find("korva: " + why + "\n"), std::string::npos) << told;
}

}  // namespace
}  // namespace korva
