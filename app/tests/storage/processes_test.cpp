// Several processes on one vault: two stations saving one shared file at once, and a station
// killed in the middle of its saves.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "storage/vault_commands.hpp"
#include "storage/vault_files.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageConfig;
using storage::StorageMode;
using test::kApp;

// Small enough that the ledger (300 rows) keeps every commit of the test.
constexpr int kSavesPerStation = 40;
constexpr int kKillRounds = 24;

void configure_station(const fs::path& data_dir, const std::optional<fs::path>& shared, const std::string& label) {
    StorageConfig config;
    config.machine_label = label;
    if (shared) {
        config.mode = StorageMode::CUSTOM_FILE_PATH;
        config.custom_vault_path = shared->string();
    }
    ASSERT_TRUE(storage::save_storage_config(data_dir, config));
}

// The interface's side of one save: the next revision, the ledger row in the document and in
// the delta. The answer becomes the station's document.
bool save_next(storage::ShopServerManagedState& station, kavdb::KavDbDocument& document, const std::string& tx_id) {
    document.meta.revision += 1;
    const auto delta = test::delta_with(tx_id, document.meta.revision);
    document.stock_ledger_table.insert(document.stock_ledger_table.begin(), delta.ledger_entry);
    auto saved = storage::save_workspace_vault(kApp, station, document, delta);
    if (!saved && saved.error().starts_with("The shared vault changed since this copy was loaded")) {
        // Made before another station's write this station never took: it reloads and makes the
        // change again, as the person is told to.
        auto loaded = storage::load_workspace_vault(kApp, station);
        if (!loaded || !*loaded) return false;
        document = (*loaded)->document;
        return save_next(station, document, tx_id);
    }
    if (!saved) return false;
    document = std::move(saved->document);
    return true;
}

// A station process: saves in a loop, writes the revision of each save that returned to `ack`.
[[noreturn]] void run_station(const fs::path& data_dir, const std::string& name, int saves, int ack) {
    storage::ShopServerManagedState station;
    station.set_data_dir(data_dir);
    kavdb::KavDbDocument document = test::document_at(0, "db-shared");
    if (auto loaded = storage::load_workspace_vault(kApp, station); loaded && *loaded) {
        document = (*loaded)->document;
    }
    for (int i = 0; saves < 0 || i < saves; ++i) {
        if (!save_next(station, document, name + "-" + std::to_string(i))) _exit(2);
        if (ack >= 0) {
            const std::uint64_t revision = document.meta.revision;
            if (write(ack, &revision, sizeof revision) != sizeof revision) _exit(3);
        }
    }
    _exit(0);
}

class Processes : public test::StationTest {};

TEST_F(Processes, TwoStationsSavingOneSharedFileLoseNoCommit) {
    const fs::path shared = root() / "share" / "workshop-shared.kavdb";
    const std::string names[] = {"saw", "edge"};
    std::vector<pid_t> children;
    for (const auto& name : names) {
        const fs::path station_dir = root() / ("station-" + name);
        configure_station(station_dir, shared, name);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) run_station(station_dir, name, kSavesPerStation, -1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto final_document = test::read_document(shared);
    std::set<std::string> committed;
    for (const auto& entry : final_document.stock_ledger_table) committed.insert(entry.tx_id);
    for (const auto& name : names) {
        for (int i = 0; i < kSavesPerStation; ++i) {
            EXPECT_TRUE(committed.contains(name + "-" + std::to_string(i))) << name << "-" << i;
        }
    }
    EXPECT_EQ(committed.size(), 2u * kSavesPerStation);
    EXPECT_GE(final_document.meta.revision, static_cast<std::uint64_t>(2 * kSavesPerStation));
}

// A station killed at any moment of a save: the vault on disk always opens, and it holds at
// least every save that had returned before the kill.
void kill_during_saves(const fs::path& station_dir, const fs::path& vault, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uint64_t acknowledged = 0;
    for (int round = 0; round < kKillRounds; ++round) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipe_ends[0]);
            run_station(station_dir, "r" + std::to_string(round), -1, pipe_ends[1]);
        }
        close(pipe_ends[1]);
        // The first save of the round has returned: the child now saves back to back, and the
        // kill lands somewhere inside one of those saves.
        pollfd first{.fd = pipe_ends[0], .events = POLLIN, .revents = 0};
        EXPECT_EQ(poll(&first, 1, 20'000), 1) << "round " << round << ": no save within 20 s";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::uint64_t revision = 0;
        while (read(pipe_ends[0], &revision, sizeof revision) == sizeof revision) acknowledged = revision;
        close(pipe_ends[0]);
        if (acknowledged == 0 && !fs::exists(vault)) continue;
        const auto read = storage::read_vault_file(vault);
        ASSERT_TRUE(read) << "round " << round << ": " << read.error();
        ASSERT_TRUE(*read) << "round " << round;
        EXPECT_GE((*read)->meta.revision, acknowledged) << "round " << round;
    }
}

TEST_F(Processes, KilledMidSaveInTheOwnFolder) {
    const fs::path station_dir = root() / "station";
    configure_station(station_dir, std::nullopt, "saw");
    kill_during_saves(station_dir, station_dir / "workspace.kavdb", 1);
}

TEST_F(Processes, KilledMidSaveOnASharedFile) {
    // The killed holder's lock goes with it: the next station is not kept waiting.
    const fs::path station_dir = root() / "station";
    const fs::path shared = root() / "share" / "workshop-shared.kavdb";
    configure_station(station_dir, shared, "saw");
    kill_during_saves(station_dir, shared, 2);
}

}  // namespace
}  // namespace korva
