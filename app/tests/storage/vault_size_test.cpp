// A vault no station could load again is never written, and a station that meets one says so.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <map>
#include <regex>

#include <fmt/format.h>

#include "../shop_server/raw_http.hpp"
#include "base/app_config.hpp"
#include "kavdb/changeset.hpp"
#include "main/startup_options.hpp"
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

// Checks both sides of the vault size limit: a save that would seal to more than a station can
// load is refused with nothing written, and a file already over the limit is reported, kept, and
// replaced by a backup when asked. The save tests lower the limit to 64 KiB in the station's state
// and steer the size through the length of a customer's name; most others plant a sparse file one
// byte over the real bound. The parameterized fixtures repeat their tests for different holders of
// the workspace, which must be set up before anything is saved or planted. The last tests start
// the LAN host daemon on such a file, first inside the test and then as a separate process.
kavdb::CustomerRow customer(std::string id, std::size_t name_bytes) {
    kavdb::CustomerRow row;
    row.id = std::move(id);
    row.name = std::string(name_bytes, 'n');
    row.created_at = row.updated_at = "2026";
    return row;
}

// The customer table is replaced by a single row, so name_bytes all but decides the size: 1000
// stays far below the 65536 byte limit, while 65236 passes it once the rest of the document and
// the sealing are added.
kavdb::KavDbDocument workspace_at(std::uint64_t revision, std::size_t name_bytes) {
    kavdb::KavDbDocument document = document_at(revision, "db-size");
    document.customers_table = {customer("c-1", name_bytes)};
    return document;
}

// Every file under a folder with its content, to see that nothing was written.
std::map<fs::path, std::string> files_under(const fs::path& folder) {
    std::map<fs::path, std::string> found;
    // Iterating over a missing folder would throw; here it counts as holding no files.
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Keyed by path with the full content, two such maps differ if a file was added, removed
        // or changed. Empty folders do not show.
        if (entry.is_regular_file()) found[entry.path()] = test::read_file(entry.path());
    }
    return found;
}

// Who writes the workspace file: this station to its own file, this station to a shared one, or a
// host the station reaches over the network.
enum class Holder { own_file, shared_file, lan_host };

// The name also becomes part of the test's name, so it must be unique within a suite and made of
// letters, digits and underscores.
struct HolderCase {
    const char* name;
    Holder holder;
};

// Runs each of its tests once per holder, as a refusal must look the same to the station wherever
// the size is judged.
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
        // Not reached for the three holders above; it gives the function a return value on every
        // path.
        return {};
    }
    // The holder holds a small workspace, which this station has loaded.
    kavdb::KavDbDocument hold_small_workspace(std::optional<test::RunningHost>& host) {
        // Lowered before the first save, so the whole test runs under it. A LAN host keeps a limit
        // of its own and is given the same figure below.
        state().vault_file_limit = kLimit;
        const kavdb::KavDbDocument small = workspace_at(3, 1000);
        switch (GetParam().holder) {
        case Holder::own_file: break;
        case Holder::shared_file: use_shared_file(shared()); break;
        case Holder::lan_host:
            // The host lives in the caller's optional, so it is still there for the saves the test
            // makes after this method returns.
            host.emplace(host_folder(), small, "123456", kLimit);
            test::link_to_host(data_dir(), host->address(), "Saw-2");
            break;
        }
        // A LAN host was started with the small workspace already in it; the two file holders need
        // it saved first.
        if (!host) {
            auto saved = storage::save_workspace_vault(kApp, state(), small, std::nullopt);
            // Thrown rather than asserted, because the ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            if (!saved) throw std::runtime_error(saved.error());
        }
        // Returns the document as loaded rather than the one passed in, so later saves build on
        // the revision and stamps the holder really has.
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
    // The whole message must match, wording included. Anything else gives 0, which fails the
    // callers' comparisons, as they expect a figure above 65536.
    if (!std::regex_match(text, match, pattern)) return 0;
    return std::stoull(match[1].str());
}

TEST_P(VaultSize, ASaveThatWouldPassTheLimitIsRefusedWithNothingWritten) {
    std::optional<test::RunningHost> host;
    const kavdb::KavDbDocument held = hold_small_workspace(host);
    // Taken after the small workspace is in place, so its files belong to the state that must not
    // change.
    const auto before = files_under(held_vault().parent_path());

    // Just over the limit once sealed: the customer's name alone is nearly all of it.
    const kavdb::KavDbDocument large = test::as_written(workspace_at(held.meta.revision + 1, kLimit - 300), held);
    const std::uint64_t sealed = test::sealed_text(large).size();
    // Guards the premise of the test: if the document sealed to less than the limit, a successful
    // save would prove nothing.
    ASSERT_GT(sealed, kLimit);
    const auto refused = storage::save_workspace_vault(kApp, state(), large, std::nullopt);
    ASSERT_FALSE(refused);
    const std::uint64_t named = refused_size(refused.error());
    // The holder's own stamps of the write, and its binding of the station's key, may add a few bytes
    // to what the page sent.
    EXPECT_GE(named, sealed) << refused.error();
    EXPECT_LE(named, sealed + 400) << refused.error();

    EXPECT_EQ(files_under(held_vault().parent_path()), before) << "no vault, backup or temporary file written";
    EXPECT_FALSE(fs::exists(data_dir() / storage::kOutboxFileName)) << "not queued to be sent again";
    // Loading again shows that the station still opens the earlier workspace after the refusal.
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.meta.revision, held.meta.revision);
    EXPECT_EQ(loaded->document.customers_table, held.customers_table);

    // Room made: the next save goes through.
    const auto next = storage::save_workspace_vault(kApp, state(), test::as_written(workspace_at(held.meta.revision + 1, 2000), held),
                                                    std::nullopt);
    ASSERT_TRUE(next) << next.error();
    // The same revision number as the refused save carried, so the refusal did not use it up.
    EXPECT_EQ(next->document.meta.revision, held.meta.revision + 1);
}

TEST_P(VaultSize, ChangesThatWouldPassTheLimitAreRefusedWhole) {
    std::optional<test::RunningHost> host;
    const kavdb::KavDbDocument held = hold_small_workspace(host);
    const auto before = files_under(held_vault().parent_path());

    kavdb::KavDbDocument grown = held;
    grown.meta.revision += 1;
    // Either new customer would fit alone: about 31000 bytes with the first, about 41000 with the
    // second. Together with the held row the names come to 71000, over 65536, so applying the
    // changes row by row would let one in.
    grown.customers_table.push_back(customer("c-2", 30'000));
    grown.customers_table.push_back(customer("c-3", 40'000));
    const kavdb::Changeset changes = kavdb::changes_between(held, grown, platform::now_unix_ms());
    // The save carries a changeset and no whole document, the other way to hand edits to
    // save_workspace_vault.
    const auto refused = storage::save_workspace_vault(kApp, state(), {.document = nullptr, .delta = std::nullopt,
                                                                       .changes = &changes});
    ASSERT_FALSE(refused);
    EXPECT_GT(refused_size(refused.error()), kLimit) << refused.error();
    EXPECT_EQ(files_under(held_vault().parent_path()), before);
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.customers_table.size(), 1u) << "neither customer is in: the save is refused whole";
}

// The last argument names each run after its holder; without it the runs would be numbered.
INSTANTIATE_TEST_SUITE_P(Holders, VaultSize,
                         ::testing::Values(HolderCase{"own_file", Holder::own_file},
                                           HolderCase{"shared_file", Holder::shared_file},
                                           HolderCase{"lan_host", Holder::lan_host}),
                         [](const auto& row) { return std::string(row.param.name); });

// Carries no parameter, so its tests run once.
class VaultRoom : public test::StationTest {};

TEST_F(VaultRoom, TheStatusSaysFromThreeQuartersOfTheLimitOnAndWhenItIsPassed) {
    // A limit of 1000 bytes puts the three quarter mark at exactly 750.
    state().vault_file_limit = 1000;
    struct Case {
        const char* name;
        std::size_t bytes;
        bool near_full;
        bool too_large;
    };
    // The two bounds differ in kind: 750 already counts as near full, while 1000 is still allowed
    // and 1001 is the first size too large. Near full stays set once the limit is passed.
    for (const Case& c : {Case{"below three quarters", 749, false, false}, Case{"at three quarters", 750, true, false},
                          Case{"at the limit", 1000, true, false}, Case{"one byte over", 1001, true, true}}) {
        // The content is no vault at all, so these flags have to come from the file's size without
        // opening it.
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
    // The file must exist before it can be resized, hence the short write first. The size becomes
    // 32 * 1024 * 1024 + 1 = 33554433 bytes.
    fs::resize_file(path, storage::kMaxVaultFileBytes + 1);
}

TEST_F(VaultRoom, AVaultTooLargeAtStartUpIsToldAndKept) {
    plant_too_large_vault(vault());
    const auto loaded = storage::load_workspace_vault(kApp, state());
    // It has to be an error: a successful load without a document would look like a station with
    // no workspace yet.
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

// The page's poll of a shared file another station grew too large: no document, no error, and
// the status the page words it from.
TEST_F(VaultRoom, APollOfASharedFileGrownTooLargeTellsItInItsStatus) {
    use_shared_file(shared());
    plant_too_large_vault(shared());
    // A load of such a file fails, but the poll must succeed and leave the news to the size flag,
    // with the status error empty.
    const auto polled = storage::check_vault_sync(kApp, state(), 3);
    ASSERT_TRUE(polled) << polled.error();
    EXPECT_FALSE(polled->updated);
    EXPECT_EQ(polled->status.error, std::nullopt);
    EXPECT_TRUE(polled->status.vault_too_large);
    EXPECT_EQ(polled->status.file_size_bytes, storage::kMaxVaultFileBytes + 1);
}

// Every file beside `vault` whose name starts with the vault's own followed by `suffix`.
std::vector<fs::path> beside(const fs::path& vault, std::string_view suffix) {
    std::vector<fs::path> found;
    // For a vault v.kavdb and the suffix x this is "v.kavdb.x-". The dash keeps out longer
    // suffixes that begin the same way; what follows it is not compared.
    const std::string start = vault.filename().string() + "." + std::string(suffix) + "-";
    for (const auto& entry : fs::directory_iterator(vault.parent_path())) {
        if (entry.path().filename().string().starts_with(start)) found.push_back(entry.path());
    }
    return found;
}

// Covers the two holders whose file this station writes itself.
class NewestBackup : public test::StationTest, public ::testing::WithParamInterface<HolderCase> {
protected:
    // Backups are kept in the station's own data folder even when the vault is a shared file
    // elsewhere.
    fs::path backups() const { return data_dir() / "backups"; }
    fs::path backup(int n) const { return backups() / fmt::format("vault-backup-{}.kavdb", n); }
    fs::path held_vault() const { return GetParam().holder == Holder::shared_file ? shared() : vault(); }
    void hold_here() {
        // A station's own file needs no set-up.
        if (GetParam().holder == Holder::shared_file) use_shared_file(shared());
    }
};

TEST_P(NewestBackup, TheNewestBackupThatOpensTakesThePlaceOfAVaultTooLargeWhichIsKeptAside) {
    hold_here();
    plant_too_large_vault(held_vault());
    fs::create_directories(backups());
    // Backup 1 is damaged; backup 2 opens, and so does the older backup 3.
    test::write_file(backup(1), "KAVDB001 not a vault");
    // Kept as bytes, so the checks below can tell a plain copy of the backup from the same
    // document sealed anew. Revision 7 against 6 in backup 3 shows which one was opened.
    const std::string second = test::sealed_text(workspace_at(7, 1000));
    test::write_file(backup(2), second);
    test::write_file(backup(3), test::sealed_text(workspace_at(6, 1000)));

    // Backup 1 does not open, so the search has to go on to 2 and stop there, although 3 would
    // open as well.
    const auto opened = storage::open_newest_backup(kApp, state());
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(*opened);
    EXPECT_EQ((*opened)->document.meta.revision, 7u);
    EXPECT_EQ((*opened)->document.customers_table, workspace_at(7, 1000).customers_table);
    // The status must describe the file now in place, not the large one it replaced.
    EXPECT_FALSE((*opened)->status.vault_too_large);

    EXPECT_EQ(test::read_file(held_vault()), second) << "the backup's bytes, as they were";
    const auto aside = beside(held_vault(), storage::kUnopenedVaultSuffix);
    // Must hold before the first element is used below.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), storage::kMaxVaultFileBytes + 1) << "the large file is kept, not deleted";
    // The call succeeded, yet the status carries a text here: it tells the user which backup was
    // taken and where the other file went.
    EXPECT_EQ((*opened)->status.error,
              fmt::format("Opened backup 2 of the workspace file (revision 7). The file that did not open is kept "
                          "beside it as {}.",
                          aside[0].string()));
    // Going through the normal save would have shifted the backups; opening one must leave every
    // slot where it was.
    EXPECT_EQ(test::read_file(backup(1)), "KAVDB001 not a vault") << "no backup rotated or removed";
    EXPECT_EQ(test::read_file(backup(2)), second);

    // The workspace opens again, and the next save is written over the backup's content.
    const auto loaded = storage::load_workspace_vault(kApp, state()).value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document.meta.revision, 7u);
    // Revision 8 follows the restored 7, so work goes on from the backup as from any loaded
    // workspace.
    const auto saved = storage::save_workspace_vault(kApp, state(), test::as_written(workspace_at(8, 900), loaded->document),
                                                     std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(test::read_document(held_vault()).meta.revision, 8u);
}

// The LAN host is left out, because a client station is refused this operation, as a test further
// down checks.
INSTANTIATE_TEST_SUITE_P(Holders, NewestBackup,
                         ::testing::Values(HolderCase{"own_file", Holder::own_file},
                                           HolderCase{"shared_file", Holder::shared_file}),
                         [](const auto& row) { return std::string(row.param.name); });

class OpeningABackup : public test::StationTest {};

TEST_F(OpeningABackup, IsRefusedWithNothingChangedWhereItWouldNotHelp) {
    struct Case {
        const char* name;
        bool too_large;        // else the vault opens
        bool backup_opens;     // else backup 1 is damaged and no other is there
        bool lan_client;
        std::string expected;  // the refusal, with {} for the backups folder
    };
    // Each case has one obstacle. The LAN client has a vault too large and a backup that opens, so
    // its link to a host is the sole reason left to refuse.
    const Case cases[] = {
        {"the vault opens", false, true, false,
         "The workspace file opens as it is, or is not there: no backup was put in its place."},
        {"no backup opens", true, false, false,
         "No backup of the workspace file opens ({}): the workspace file was left as it is."},
        {"a LAN client", true, true, true,
         "This station works on its LAN host's workspace: open a backup at the host station."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the backups and any host link of the previous case, which would otherwise decide
        // this one.
        fs::remove_all(data_dir());
        // No host is started for this case: the refusal has to come from the station being linked,
        // without an answer from the host.
        if (c.lan_client) test::link_to_host(data_dir(), "127.0.0.1:9", "Saw-2");
        if (c.too_large) {
            plant_too_large_vault(vault());
        } else {
            test::write_file(vault(), test::sealed_text(workspace_at(9, 1000)));
        }
        fs::create_directories(data_dir() / "backups");
        const fs::path first = data_dir() / "backups" / "vault-backup-1.kavdb";
        const std::string kept = c.backup_opens ? test::sealed_text(workspace_at(4, 1000)) : "damaged";
        test::write_file(first, kept);
        // The size is enough to see that the vault was not replaced, and spares reading 32 MiB.
        const std::uintmax_t size = fs::file_size(vault());

        const auto opened = storage::open_newest_backup(kApp, state());
        ASSERT_FALSE(opened);
        // The text is chosen at run time, so it cannot be checked as a constant format. Texts
        // without {} ignore the folder passed to them.
        EXPECT_EQ(opened.error(), fmt::format(fmt::runtime(c.expected), (data_dir() / "backups").string()));
        EXPECT_EQ(fs::file_size(vault()), size);
        EXPECT_TRUE(beside(vault(), storage::kUnopenedVaultSuffix).empty());
        EXPECT_EQ(test::read_file(first), kept);
    }
}

TEST_F(VaultRoom, TheHostDaemonEndsWithItsReasonOnAVaultItCannotLoad) {
    storage::StorageConfig config;
    config.mode = storage::StorageMode::LAN_HOST;
    config.machine_label = "Saw-1";
    // Port 0 lets the system pick a free port, so a port in use cannot be what ends the daemon.
    config.host_port = 0;
    config.host_pin = "482913";
    // Found in the storage namespace through the type of its argument.
    save_config(config);
    plant_too_large_vault(vault());
    ::testing::internal::CaptureStderr();
    // Runs inside the test and is expected to return at once with an error; a host that came up
    // would keep serving.
    const auto ended = storage::run_shop_server_daemon(data_dir());
    // Fetched before the first assertion, so a failing one does not leave standard error captured
    // for later tests.
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ended);
    const std::string why = fmt::format("The LAN host did not start: its vault cannot be loaded. Cannot read encrypted "
                                        "vault ({}): the file holds 33554433 bytes, more than the 33554432 a station "
                                        "loads.",
                                        vault().string());
    EXPECT_EQ(ended.error(), why);
    // Searched for rather than compared whole, since standard error is shared with everything else
    // in the test process.
    EXPECT_NE(told.find("korva: " + why + "\n"), std::string::npos) << told;
}

// The daemon as its autostart entry starts it, a process of its own: it ends at once, not with
// the status of a host that was stopped, and says why on standard error and in its log.
TEST_F(VaultRoom, TheHostDaemonProcessEndsNonZeroAndSaysWhy) {
    storage::StorageConfig config;
    config.mode = storage::StorageMode::LAN_HOST;
    config.machine_label = "Saw-1";
    config.host_port = 0;
    config.host_pin = "482913";
    save_config(config);
    plant_too_large_vault(vault());
    const fs::path told = root() / "daemon-stderr.txt";
    std::vector<std::string> words = {KORVA_PROBE_PATH, "--shop-server-daemon", "--data-dir", data_dir().string()};
    // The child gets these variables and no others, so its home, settings, state and log all fall
    // under the test's folder.
    std::vector<std::string> settings = {"HOME=" + (root() / "home").string(),
                                         "XDG_DATA_HOME=" + (root() / "data").string(),
                                         "XDG_STATE_HOME=" + (root() / "state").string(),
                                         "XDG_CONFIG_HOME=" + (root() / "config").string()};
    // The pointers refer into the strings of words, which must stay unchanged until execve. Both
    // lists end in a null pointer, as execve requires.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    // Opened before the fork, so that a failure can be asserted in the test process.
    const int err = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    // All strings and arrays are ready by now: the child of a process that may have threads should
    // do little more than system calls before execve.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached when execve fails. _exit leaves without running the test process's exit handlers
        // or flushing its copied buffers; 127 is the shell's status for a command not found.
        _exit(127);
    }
    close(err);
    // Only a hang is cut short: a host that came up would serve until stopped.
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t ended = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, so the
    // loop asks every 50 ms up to the time limit.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        // Collects the killed child, so it does not stay behind as a zombie.
        waitpid(pid, &status, 0);
        FAIL() << "the host daemon did not end";
    }
    // An exit status has meaning only for a process that exited by itself, not for one ended by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), main::kExitDaemonFailed);
    const std::string why = fmt::format("The LAN host did not start: its vault cannot be loaded. Cannot read encrypted "
                                        "vault ({}): the file holds 33554433 bytes, more than the 33554432 a station "
                                        "loads.",
                                        vault().string());
    // Compared whole, unlike in the test above: the file holds the child's output alone, so the
    // reason must be the one line there.
    EXPECT_EQ(test::read_file(told), "korva: " + why + "\n");
    const fs::path log = root() / "state" / main::kAppIdentifier / "logs" / "kavrell-optimizer.log";
    EXPECT_NE(test::read_file(log).find(why), std::string::npos) << test::read_file(log);
    // The daemon must leave the vault it could not load at its full size.
    EXPECT_EQ(fs::file_size(vault()), storage::kMaxVaultFileBytes + 1);
}

}  // namespace
}  // namespace korva
