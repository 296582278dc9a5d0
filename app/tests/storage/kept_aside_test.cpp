// What a station lists of the files set aside beside its vault and in its data folder, and what
// a status tells of them: whatever another account plants beside a shared vault, a poll's
// answer stays small and the listing reads little.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "../../../core-engine/tests/probe/probe_runner.hpp"
#include "storage/kept_aside.hpp"
#include "storage/station_commands.hpp"
#include "storage/storage_status.hpp"
#include "storage/outbox.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::KeptAside;

class KeptAsideListing : public test::StationTest {
protected:
    void SetUp() override {
        fs::create_directories(shared().parent_path());
        test::write_file(shared(), test::sealed_text(test::document_at(3)));
        use_shared_file(shared());
    }

    fs::path beside(std::string_view suffix) const {
        fs::path file = shared();
        file += suffix;
        return file;
    }

    // A file named as kept beside the vault, with `about` as its summary.
    static void plant(const fs::path& file, const KeptAside& about) {
        test::write_file(file, "planted");
        fs::path summary = file;
        summary += storage::kAboutSuffix;
        test::write_file(summary, about.to_json());
    }

    static KeptAside newer_copy(std::string station, std::uint64_t made_at_ms) {
        return {.kind = std::string(storage::kKeptNewerCopy), .station = std::move(station), .made_at_ms = made_at_ms};
    }

    static std::vector<std::string> paths_of(const std::vector<KeptAside>& kept) {
        std::vector<std::string> paths;
        for (const KeptAside& entry : kept) paths.push_back(entry.path);
        return paths;
    }
};

// A member of the share's group planted 1,000 kept names: most with a summary that claims this
// station and long job names, the newest ten with a 60 KiB one. A poll's answer stays under
// 64 KiB, the dialog's list still has every name, and the summaries read stay within the
// listing's budget, the newest first.
TEST_F(KeptAsideListing, ThousandPlantedNamesKeepAPollSmall) {
    constexpr std::uint64_t kPlanted = 1000;
    constexpr std::uint64_t kLarge = 10;
    const std::string long_name(300, 'j');
    std::uint64_t smallest_about = UINT64_MAX;
    for (std::uint64_t i = 0; i < kPlanted; ++i) {
        const std::uint64_t made = 1'000'000 + i;
        KeptAside about = newer_copy("Saw-2", made);
        about.jobs = 5;
        about.job_names.assign(5, long_name);
        // The newest ten: a 60 KiB summary each, far more than this program writes.
        if (i >= kPlanted - kLarge) about.job_names.assign(600, std::string(100, 'x'));
        const fs::path file = beside(".kept-" + std::to_string(i) + "-" + std::to_string(made));
        plant(file, about);
        if (i < kPlanted - kLarge) smallest_about = std::min<std::uint64_t>(smallest_about, about.to_json().size());
    }

    const auto run = test::run_probe("invoke get_storage_status", "{}");
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 400);
    EXPECT_LT(run.output.size(), 64u << 10);
    const auto polled = test::run_probe("invoke check_vault_sync", "{\"knownRevision\":3}");
    ASSERT_EQ(polled.status, 0) << polled.output.substr(0, 400);
    EXPECT_TRUE(polled.output.starts_with("{\"updated\":false,\"document\":null")) << polled.output.substr(0, 400);
    EXPECT_LT(polled.output.size(), 64u << 10);

    const storage::StorageStatus status = storage::get_storage_status(state());
    EXPECT_EQ(status.kept_aside_count, kPlanted);
    EXPECT_EQ(status.kept_aside.size(), storage::kKeptAsideInStatus);

    const std::vector<KeptAside> listed = storage::get_kept_aside(state());
    ASSERT_EQ(listed.size(), kPlanted);
    std::uint64_t summarised = 0;
    for (const KeptAside& entry : listed) {
        summarised += entry.station.empty() ? 0 : 1;
        EXPECT_LE(entry.job_names.size(), storage::kJobNamesShown);
        for (const std::string& name : entry.job_names) {
            EXPECT_EQ(name, long_name.substr(0, storage::kKeptTextBytes) + "…");
        }
    }
    EXPECT_GT(summarised, 0u);
    EXPECT_LE(summarised, storage::kAboutBytesPerListing / smallest_about);
    // The oversized summaries are passed over unread: the newest planted with a summary of the
    // size this program writes is read.
    const auto newest_small = std::ranges::find(listed, (shared().string() + ".kept-" + std::to_string(kPlanted - kLarge - 1) + "-" +
                                                         std::to_string(1'000'000 + kPlanted - kLarge - 1)),
                                                &KeptAside::path);
    ASSERT_NE(newest_small, listed.end());
    EXPECT_EQ(newest_small->station, "Saw-2");
    EXPECT_EQ(newest_small->jobs, 5u);
}

// A kept name that is a link (to a readable copy elsewhere), a FIFO or a folder is neither listed
// nor deletable through the listing; the regular file beside them is.
TEST_F(KeptAsideListing, OnlyRegularFilesAreListed) {
    const fs::path elsewhere = root() / "elsewhere" / "copy.kavdb";
    fs::create_directories(elsewhere.parent_path());
    test::write_file(elsewhere, test::sealed_text(test::document_at(2)));
    const fs::path link = beside(".kept-2-100");
    fs::create_symlink(elsewhere, link);
    fs::path link_about = link;
    link_about += storage::kAboutSuffix;
    test::write_file(link_about, newer_copy("Saw-2", 100).to_json());
    const fs::path fifo = beside(".kept-2-200");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(beside(".older-2-300"));
    const fs::path regular = beside(".kept-2-400");
    plant(regular, newer_copy("Saw-2", 400));

    EXPECT_EQ(paths_of(storage::get_kept_aside(state())), std::vector<std::string>{regular.string()});
    EXPECT_EQ(paths_of(storage::get_storage_status(state()).kept_aside), std::vector<std::string>{regular.string()});
    const auto refused = storage::delete_kept_aside_file(test::kApp, state(), link.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Nothing set aside is kept at " + link.string() + ".");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(elsewhere));
}

// A status tells the set-aside commits and the copies this station kept, the newest few; a copy
// another station kept, one that names no station and the file as it was found are listed for
// the storage dialog only.
TEST_F(KeptAsideListing, AStatusTellsThisStationsOwnEntries) {
    const fs::path commit = data_dir() / (std::string(storage::kOutboxFileName) + "." +
                                          std::string(storage::kUncheckableOutboxSuffix) + "-500");
    plant(commit, {.kind = std::string(storage::kKeptCommit), .made_at_ms = 500, .commits = 1});
    const fs::path own = beside(".kept-3-600");
    plant(own, newer_copy("Saw-2", 600));
    const fs::path other = beside(".kept-3-700");
    plant(other, newer_copy("Saw-9", 700));
    const fs::path unnamed = beside(".kept-3-750");
    plant(unnamed, newer_copy("", 750));
    const fs::path older = beside(".older-2-800");
    test::write_file(older, "as found");

    storage::StorageStatus status = storage::get_storage_status(state());
    EXPECT_EQ(paths_of(status.kept_aside), (std::vector<std::string>{commit.string(), own.string()}));
    EXPECT_EQ(status.kept_aside_count, 5u);
    EXPECT_EQ(paths_of(storage::get_kept_aside(state())),
              (std::vector<std::string>{commit.string(), own.string(), other.string(), unnamed.string(), older.string()}));

    // Past the bound, the newest of this station's own.
    std::vector<std::string> newest;
    for (std::uint64_t made = 1000; made < 1000 + storage::kKeptAsideInStatus; ++made) {
        const fs::path file = beside(".kept-4-" + std::to_string(made));
        plant(file, newer_copy("Saw-2", made));
        newest.push_back(file.string());
    }
    status = storage::get_storage_status(state());
    EXPECT_EQ(paths_of(status.kept_aside), newest);
    EXPECT_EQ(status.kept_aside_count, 5u + storage::kKeptAsideInStatus);
}

}  // namespace
}  // namespace korva
