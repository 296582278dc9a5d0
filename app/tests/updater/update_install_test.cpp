// The installation of a package signed by Debian's minisign, served from 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <latch>

#include "storage/data_folder.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/station.hpp"
#include "storage/storage_config.hpp"
#include "updater/minisign.hpp"
#include "updater/package_install.hpp"
#include "updater_fixture.hpp"

namespace korva::test {
namespace {

using updater::install_pending_update;

// A release on the stable channel whose package the handler serves from "/package".
class InstallTest : public UpdaterTest {
protected:
    void SetUp() override {
        make_keys();
        package_ = tar_gz_with_program(new_program());
        signature_ = sign(package_);
    }

    FakeReply answer(const FakeRequest& request) {
        if (request.path == "/package") {
            if (hold_package_) hold_package_->wait();
            return package_reply_ ? *package_reply_ : FakeReply{.pieces = {served_package()}};
        }
        if (request.path.starts_with("/api/v1/updates/") && offer_) {
            return FakeReply{.pieces = {release_json(base_ + "/package", signature_, offered_version_)}};
        }
        return FakeReply{.status = 204, .reason = "No Content"};
    }

    std::string served_package() const { return tampered_ ? *tampered_ : package_; }

    void start_server() {
        server_.emplace([this](const FakeRequest& request) { return answer(request); });
        base_ = server_->base();
        settings_.base_url = base_;
    }

    std::vector<std::string> station_steps() const {
        std::vector<std::string> steps;
        for (const auto& line : journal_.lines()) {
            steps.push_back(line.starts_with("event ") ? "event " + json::parse_text(line.substr(6), 16)->find("phase")->as_string()
                                                       : line);
        }
        // Consecutive "downloading" events count as one step here.
        steps.erase(std::unique(steps.begin(), steps.end(),
                                [](const auto& a, const auto& b) { return a == b && a == "event downloading"; }),
                    steps.end());
        return steps;
    }

    std::string package_;
    std::string signature_;
    std::optional<std::string> tampered_;
    std::optional<FakeReply> package_reply_;
    std::latch* hold_package_ = nullptr;
    bool offer_ = true;
    std::string offered_version_ = "0.2.0";
    std::string base_;
    std::optional<FakeUpdateServer> server_;
};

TEST_F(InstallTest, SignedPackageReplacesTheProgramAndRestarts) {
    start_server();
    ASSERT_EQ(updater::check_for_app_update(app_, state_, std::nullopt, settings()).status, "AVAILABLE");
    const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(installed_), new_program());
    EXPECT_EQ(std::filesystem::status(installed_).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event installing", "stop daemons",
                                                         "event restarting", "restart korva"}));
    // Nothing of the staging is left beside the program.
    for (const auto& entry : std::filesystem::directory_iterator(installed_.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "korva");
    }
    EXPECT_EQ(server_->requests().back().headers.at("accept"), "application/octet-stream");
    EXPECT_TRUE(state_.install_in_progress.load());
    EXPECT_NE(read_file(temp_.log_file()).find("Güncelleme indirildi ve kuruldu: v0.2.0. Yeniden başlatılıyor."),
              std::string::npos);
}

TEST_F(InstallTest, TamperedPackageOrCommentIsRefusedAndDaemonsKeepRunning) {
    struct Case {
        std::string name;
        bool flip_package;
        std::string_view error;
    };
    const Case cases[] = {{"one flipped byte", true, updater::kPackageSignatureMismatch},
                          {"trusted comment changed", false, updater::kTrustedCommentMismatch}};
    start_server();
    for (const auto& c : cases) {
        const std::string original_signature = signature_;
        tampered_.reset();
        if (c.flip_package) {
            tampered_ = package_;
            (*tampered_)[tampered_->size() / 2] ^= 0x01;
        } else {
            const std::size_t at = signature_.find("korva test release");
            signature_.replace(at, 5, "KORVA");
        }
        journal_.clear();
        const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
        signature_ = original_signature;
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_EQ(installed.error(), c.error) << c.name;
        EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event installing", "event error"}))
            << c.name;
        const auto last = journal_.progress().back();
        EXPECT_EQ(last.find("message")->as_string(), c.error);
        EXPECT_TRUE(last.find("percent")->is_null());
        EXPECT_EQ(read_file(installed_), old_program()) << c.name;
        EXPECT_FALSE(state_.install_in_progress.load()) << c.name;
    }
    const std::string log = read_file(temp_.log_file());
    EXPECT_NE(log.find("Güncelleme kurulumu başarısız (v0.2.0)"), std::string::npos);
    EXPECT_NE(log.find(updater::kPackageSignatureMismatch), std::string::npos);
}

TEST_F(InstallTest, AnOlderSignedPackageOfferedAsNewerIsRefused) {
    struct Case {
        std::string name;
        std::string trusted_comment;
        std::string error;
    };
    const Case cases[] = {
        {"an old release offered as 9.9.9", "korva release version:0.1.0",
         "The update package is signed as version 0.1.0, not as the offered version 9.9.9; it was not installed."},
        {"a signature that names no version", "korva test release", std::string(updater::kNoSignedVersion)},
    };
    offered_version_ = "9.9.9";
    start_server();
    for (const auto& c : cases) {
        signature_ = sign(package_, c.trusted_comment);
        journal_.clear();
        const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_EQ(installed.error(), c.error) << c.name;
        EXPECT_EQ(read_file(installed_), old_program()) << c.name;
        EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event installing", "event error"})) << c.name;
    }
}

TEST(SignedVersion, TheSignedVersionMustBeTheOfferedOneAndNewerThanTheRunningOne) {
    struct Case {
        const char* trusted_comment;
        const char* offered;
        const char* running;
        bool accepted;
    };
    const Case cases[] = {
        {"version:0.2.0", "0.2.0", "0.1.1", true},
        {"timestamp:1700000000\tfile:korva.tar.gz\tversion:1.0.0-beta.2", "1.0.0-beta.2", "0.9.0", true},
        {"korva version:0.2.0+build.7", "0.2.0+build.7", "0.1.1", true},
        // Signed as another build of the offered version: not the package offered.
        {"korva version:0.2.0+build.7", "0.2.0", "0.1.1", false},
        {"version:0.2.0+build.7", "0.2.0+build.8", "0.1.1", false},
        // A version no release reaches would stay newer than every later update.
        {"version:18446744073709551615.0.0", "18446744073709551615.0.0", "0.1.1", false},
        {"version:1.0.1000000", "1.0.1000000", "0.1.1", false},
        {"version:999999.999999.999999", "999999.999999.999999", "0.1.1", true},
        {"version:0.1.1", "0.1.1", "0.1.1", false},                  // the same version again
        {"version:0.1.0", "0.1.0", "0.1.1", false},                  // older
        {"version:1.0.0-beta.1", "1.0.0-beta.1", "1.0.0", false},     // a pre-release of the running one
        {"version:0.1.0", "9.9.9", "0.1.1", false},                  // offered under another number
        {"versions:9.9.9", "9.9.9", "0.1.1", false},
        {"version:", "0.2.0", "0.1.1", false},
        {"version:nine", "0.2.0", "0.1.1", false},
        // Named twice, whichever comes first: a signer never writes that.
        {"version:0.2.0 version:0.1.0", "0.2.0", "0.1.1", false},
        {"version:0.1.0\tversion:0.2.0", "0.2.0", "0.1.1", false},
        {"version:0.2.0 version:0.2.0", "0.2.0", "0.1.1", false},
        {"version:0.2.0 version:", "0.2.0", "0.1.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::check_signed_version(c.trusted_comment, c.offered, c.running).has_value(), c.accepted)
            << c.trusted_comment << " offered " << c.offered << " running " << c.running;
    }
}

TEST_F(InstallTest, FailureAfterTheDaemonsStoppedStartsThemBeforeTheError) {
    // A folder at the program's name: everything succeeds up to the rename.
    std::filesystem::remove(installed_);
    std::filesystem::create_directories(installed_ / "inside");
    start_server();
    const auto installed = install_pending_update(app_, state_, std::string("stable"), settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("The new program could not replace ")) << installed.error();
    EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event installing", "stop daemons",
                                                         "start daemons", "event error"}));
    EXPECT_FALSE(state_.install_in_progress.load());
}

TEST_F(InstallTest, ReadOnlyInstallationFailsClearlyBeforeStoppingAnything) {
    // Root writes into any mode; a folder under /proc takes no new entries for anyone.
    const bool root = geteuid() == 0;
    const auto folder = temp_.root() / "ro";
    std::filesystem::create_directories(folder);
    state_.installed_executable = root ? std::filesystem::path("/proc/self/korva") : folder / "korva";
    if (!root) std::filesystem::permissions(folder, std::filesystem::perms(0555));
    start_server();
    const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("Korva cannot update itself: its installation folder ")) << installed.error();
    EXPECT_NE(installed.error().find("is read-only for this user"), std::string::npos);
    EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event installing", "event error"}));
}

// A program that dpkg lists is left to the package tools, even where this user could write over
// it (root), before anything is fetched.
TEST_F(InstallTest, ProgramOfASystemPackageIsLeftToThePackageTools) {
    struct Case {
        std::string name;
        std::string list_file;
        std::string listed;  // "{}": the installed program's path
        std::optional<std::string> package;
    };
    const Case cases[] = {
        {"listed by korva", "korva.list", "/.\n/usr\n{}\n/usr/share/doc/korva\n", "korva"},
        {"listed by an architecture's package, last line unended", "korva:amd64.list", "/usr\n{}", "korva"},
        {"only its folder listed", "korva.list", "/.\n/usr\n{}.d\n", std::nullopt},
        {"another file's list", "korva.md5sums", "{}\n", std::nullopt},
    };
    start_server();
    for (const auto& c : cases) {
        std::filesystem::remove_all(state_.package_database);
        std::filesystem::create_directories(state_.package_database);
        write_bytes(state_.package_database / "bash.list", "/.\n/usr/bin/bash\n");
        write_bytes(state_.package_database / c.list_file, fmt::format(fmt::runtime(c.listed), installed_.string()));
        journal_.clear();
        const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
        if (!c.package) {
            EXPECT_TRUE(installed.has_value()) << c.name << ": " << installed.error();
            write_bytes(installed_, old_program());
            state_.install_in_progress.store(false);
            continue;
        }
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_EQ(installed.error(), "Korva cannot update itself: it was installed with the system's package tools "
                                     "(package korva). Install the new version's package with them; nothing was updated.")
            << c.name;
        EXPECT_EQ(station_steps(), (std::vector<std::string>{"event error"})) << c.name;
        EXPECT_EQ(server_->count("/package"), 0u) << c.name;
        EXPECT_EQ(read_file(installed_), old_program()) << c.name;
        EXPECT_FALSE(state_.install_in_progress.load()) << c.name;
    }
}

TEST_F(InstallTest, MissingOrBrokenPublicKeyFailsClosedBeforeTheDownload) {
    start_server();
    struct Case {
        std::string key;
        std::string_view error;
    };
    const Case cases[] = {{"", updater::kNoPublicKey},
                          {"  \n", updater::kNoPublicKey},
                          {"not a key", updater::kInvalidPublicKey},
                          {base64_of("untrusted comment: x\nRWQAAAA=\n"), updater::kInvalidPublicKey}};
    for (const auto& c : cases) {
        settings_.public_key = c.key;
        journal_.clear();
        const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(station_steps(), (std::vector<std::string>{"event error"}));
    }
    EXPECT_EQ(server_->count("/package"), 0u);
    // The key file's own text is accepted as well as its Base64.
    settings_.public_key = read_file(public_key_file_);
    EXPECT_TRUE(install_pending_update(app_, state_, std::nullopt, settings()).has_value());
}

TEST_F(InstallTest, ProgressEventPerReceivedPiece) {
    struct Case {
        std::string name;
        bool content_length;
        std::vector<std::string> expected;  // downloaded/total/percent per event
    };
    const Case cases[] = {
        {"announced size", true, {"400/1000/40", "800/1000/80", "1000/1000/100"}},
        {"no size", false, {"400/null/null", "800/null/null", "1000/null/null"}},
    };
    start_server();
    for (const auto& c : cases) {
        package_reply_ = FakeReply{.pieces = {std::string(400, 'a'), std::string(400, 'b'), std::string(200, 'c')},
                                   .content_length = c.content_length,
                                   .gap = std::chrono::milliseconds(150)};
        journal_.clear();
        EXPECT_FALSE(install_pending_update(app_, state_, std::nullopt, settings()).has_value());
        std::vector<std::string> seen;
        for (const auto& event : journal_.progress()) {
            if (event.find("phase")->as_string() != "downloading") continue;
            const auto text = [](const json::Value* v) { return v->is_null() ? std::string("null") : std::to_string(v->as_u64()); };
            seen.push_back(fmt::format("{}/{}/{}", event.find("downloaded_bytes")->as_u64(), text(event.find("total_bytes")),
                                       text(event.find("percent"))));
        }
        EXPECT_EQ(seen, c.expected) << c.name;
        const auto phases = journal_.phases();
        EXPECT_EQ(std::vector<std::string>(phases.end() - 2, phases.end()), (std::vector<std::string>{"installing", "error"}));
        EXPECT_EQ(journal_.progress()[phases.size() - 2].find("percent")->as_u64(), 100u);
    }
}

TEST_F(InstallTest, RefusedDownloadSaysTheStatus) {
    start_server();
    package_reply_ = FakeReply{.status = 404, .reason = "Not Found", .pieces = {"gone"}};
    const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "Download request failed with status: 404 Not Found");
    EXPECT_EQ(station_steps(), (std::vector<std::string>{"event error"}));
}

TEST_F(InstallTest, TricklingDownloadEndsAtTheDeadlineAndARetryInstalls) {
    // A byte at a time: the low-speed limit (1 KiB/s for a minute) would take a minute to see it,
    // and a trickle just above that limit never trips it; the whole download's deadline ends both.
    settings_.download_timeout_seconds = 1;
    start_server();
    package_reply_ = FakeReply{.pieces = std::vector<std::string>(3000, std::string(1, 'p')),
                               .content_length = true,
                               .gap = std::chrono::milliseconds(1)};
    const auto given_up = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_FALSE(given_up.has_value());
    EXPECT_EQ(given_up.error(),
              fmt::format("The download of the update package did not finish within 1 s and was given up ({}/package)", base_));
    EXPECT_EQ(station_steps(), (std::vector<std::string>{"event downloading", "event error"}));
    EXPECT_EQ(journal_.progress().back().find("message")->as_string(), given_up.error());
    EXPECT_FALSE(state_.install_in_progress.load());
    EXPECT_EQ(read_file(installed_), old_program());

    package_reply_.reset();
    journal_.clear();
    const auto retried = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_TRUE(retried.has_value()) << retried.error();
    EXPECT_EQ(read_file(installed_), new_program());
}

TEST_F(InstallTest, SecondInstallationWhileOneRunsIsRefused) {
    std::latch release(1);
    hold_package_ = &release;
    start_server();
    auto first = std::async(std::launch::async, [&] { return install_pending_update(app_, state_, std::nullopt, settings()); });
    while (server_->count("/package") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto second = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), updater::kInstallAlreadyRunning);
    release.count_down();
    const auto outcome = first.get();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(read_file(installed_), new_program());
}

TEST_F(InstallTest, RememberedUpdateIsReusedForFewerThan180Seconds) {
    start_server();
    const auto checks = [&] { return server_->count(check_path("stable")) + server_->count(check_path("beta")); };
    struct Case {
        std::string name;
        std::string checked_on;
        std::optional<std::string> installing_on;
        std::chrono::seconds later;
        std::string asked;  // channel asked again, or empty when the remembered update is used
    };
    const Case cases[] = {
        {"179 s is fresh", "stable", std::nullopt, std::chrono::seconds(179), ""},
        {"180 s is stale", "stable", std::nullopt, std::chrono::seconds(180), "stable"},
        {"other channel asks again", "beta", std::string("stable"), std::chrono::seconds(1), "stable"},
        {"no channel reuses beta", "beta", std::nullopt, std::chrono::seconds(1), ""},
        {"stale beta asks stable", "beta", std::nullopt, std::chrono::seconds(200), "stable"},
    };
    for (const auto& c : cases) {
        write_bytes(installed_, old_program());
        ASSERT_EQ(updater::check_for_app_update(app_, state_, c.checked_on, settings()).status, "AVAILABLE") << c.name;
        const std::size_t before = checks();
        const std::size_t stable_before = server_->count(check_path("stable"));
        now_ += c.later;
        const auto installed = install_pending_update(app_, state_, c.installing_on, settings());
        ASSERT_TRUE(installed.has_value()) << c.name << ": " << installed.error();
        state_.install_in_progress = false;  // the process would have restarted
        EXPECT_EQ(checks() - before, c.asked.empty() ? 0u : 1u) << c.name;
        if (!c.asked.empty()) {
            EXPECT_EQ(server_->count(check_path(c.asked)), stable_before + 1) << c.name;
        }
        EXPECT_FALSE(state_.take_pending().has_value()) << c.name;
    }
}

TEST_F(InstallTest, NoCheckAndNothingOfferedMeansNoPendingUpdate) {
    offer_ = false;
    start_server();
    const auto installed = install_pending_update(app_, state_, std::nullopt, settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), updater::kNoPendingUpdate);
    EXPECT_EQ(server_->count(check_path("stable")), 1u);
    EXPECT_TRUE(journal_.lines().empty());
    EXPECT_FALSE(state_.install_in_progress.load());
}

TEST(UpdatePackages, ProgramComesOutOfTheArchiveOrIsThePackage) {
    const std::string elf = std::string("\x7f" "ELF", 4) + "body";
    const auto bytes = [](const std::string& text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(*updater::program_from_package(bytes(elf), "korva"), elf);
    EXPECT_FALSE(updater::program_from_package(bytes("#!/bin/sh\nrm -rf ~\n"), "korva").has_value());
    const std::string gzip_cut = std::string("\x1f\x8b\x08\x00", 4);
    const auto cut = updater::program_from_package(bytes(gzip_cut), "korva");
    ASSERT_FALSE(cut.has_value());
}

}  // namespace
}  // namespace korva::test

namespace korva::test {
namespace {

// The station's own hooks: the client sync daemon is told to stop through its lease in every mode.
TEST(StationHooks, StopTheClientSyncDaemonThroughItsLease) {
    TempFolders temp;
    const auto data_dir = storage::process_station().data_dir();
    for (const auto mode : {storage::StorageMode::LAN_CLIENT, storage::StorageMode::APP_DATA_DEFAULT}) {
        storage::StorageConfig config;
        config.mode = mode;
        ASSERT_TRUE(storage::save_storage_config(data_dir, config).has_value());
        write_file(data_dir / storage::kLeaseFileName, "RUNNING:1");
        updater::UpdaterManagedState state;
        state.hooks.stop_daemons();
        EXPECT_EQ(read_file(data_dir / storage::kLeaseFileName), storage::kLeaseStop);
    }
}

}  // namespace
}  // namespace korva::test
