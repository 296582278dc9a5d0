// Saves that must lose no acknowledged commit and tell the person of every failure: a file that
// holds what the save lacks, saves out of order, a share that went away, read errors, two
// accounts on one group folder, a folder that refuses renames, a planted link, crash leftovers.
// Where a fault needs a system call to fail, korva-probe runs the real command under strace.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <fstream>
#include <thread>

#include "json/result.hpp"
#include "platform/files.hpp"
#include "storage/merge_bases.hpp"
#include "storage/station_commands.hpp"
#include "storage/storage_status.hpp"
#include "kavdb/changeset.hpp"
#include "storage/vault_commands.hpp"
#include "storage/vault_files.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::StorageConfig;
using storage::StorageMode;
using test::document_at;
using test::kApp;

kavdb::KavDbDocument with_commit(kavdb::KavDbDocument document, const std::string& tx_id) {
    document.stock_ledger_table.insert(document.stock_ledger_table.begin(),
                                       test::ledger_row(tx_id, document.meta.revision));
    return document;
}

kavdb::AuditLogEntry audit_row(std::string id, std::uint64_t at) {
    kavdb::AuditLogEntry entry;
    entry.id = std::move(id);
    entry.timestamp_ms = at;
    entry.action = "CUSTOMER_CREATED";
    return entry;
}

kavdb::CustomerRow customer(std::string id, std::string updated_at) {
    kavdb::CustomerRow row;
    row.id = std::move(id);
    row.name = "Customer " + row.id;
    row.created_at = "2026-01-01T00:00:00Z";
    row.updated_at = std::move(updated_at);
    return row;
}

bool has_commit(const kavdb::KavDbDocument& document, const std::string& tx_id) {
    return std::ranges::any_of(document.stock_ledger_table, [&](const auto& row) { return row.tx_id == tx_id; });
}

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

struct CommandRun {
    int status = -1;
    std::string output;
};

// One storage command in its own korva-probe process, behind `prefix` (strace, setpriv, env).
CommandRun run_command(const fs::path& scratch, const std::string& prefix, const std::string& command,
                       const std::string& input) {
    const fs::path in = scratch / ("input-" + std::to_string(getpid()) + ".json");
    std::ofstream(in, std::ios::binary) << input;
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                            fs::perms::group_read);
    // Leak checks cannot run under a tracer.
    const std::string line = "export ASAN_OPTIONS=detect_leaks=0; " + prefix + " " + KORVA_PROBE_PATH + " invoke " +
                             command + " < " + in.string();
    CommandRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : (WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1);
    fs::remove(in);
    if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    return run;
}

std::string save_input(const kavdb::KavDbDocument& document, const std::string& tx_id) {
    return "{\"document\":" + document.to_json() + ",\"delta\":" +
           test::delta_with(tx_id, document.meta.revision).to_json() + "}";
}

bool strace_usable() {
    return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

class SaveFaults : public test::StationTest {
protected:
    fs::path share() const { return root() / "share"; }
    fs::path backups() const { return data_dir() / "backups"; }

    // The interface's save: the next revision, its ledger row in the document and the delta.
    Result<storage::VaultLoadResult> save(kavdb::KavDbDocument document, const std::string& tx_id) {
        document = with_commit(std::move(document), tx_id);
        return storage::save_workspace_vault(kApp, state(), document, test::delta_with(tx_id, document.meta.revision));
    }

    void require_strace() {
        if (!strace_usable()) GTEST_SKIP() << "strace cannot trace here";
    }
    void require_root() {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
        if (std::system("setpriv --reuid 2001 --regid 3000 --clear-groups true") != 0) {
            GTEST_SKIP() << "setpriv cannot change accounts here";
        }
    }
};

// The file holds revision 5 with another station's commit; this station sends revision 6 that
// claims to be newer but was not built on it.
TEST_F(SaveFaults, ASaveNeverOverwritesWhatTheSharedFileHoldsAndItLacks) {
    use_shared_file(shared());
    struct Case {
        std::string name;
        std::function<void(kavdb::KavDbDocument& held, kavdb::KavDbDocument& sent)> arrange;
        std::function<void(const kavdb::KavDbDocument& result)> check;
    } cases[] = {
        {"another station's commit and customer",
         [](auto& held, auto&) {
             held = with_commit(held, "tx-other");
             held.customers_table.push_back(customer("cust-b", "2026-02-01"));
             held.audit_log_table.push_back(audit_row("audit-b", 900));
         },
         [](const auto& result) {
             EXPECT_TRUE(has_commit(result, "tx-other"));
             ASSERT_EQ(result.customers_table.size(), 1u);
             EXPECT_EQ(result.customers_table[0].id, "cust-b");
         }},
        {"another station's audit row alone",
         [](auto& held, auto&) {
             held.customers_table.push_back(customer("cust-b", "2026-02-01"));
             held.audit_log_table.push_back(audit_row("audit-b", 900));
         },
         [](const auto& result) { EXPECT_EQ(result.customers_table.size(), 1u); }},
        {"a newer version of a customer both have",
         [](auto& held, auto& sent) {
             held.customers_table.push_back(customer("cust-a", "2026-03-01"));
             sent.customers_table.push_back(customer("cust-a", "2026-01-01"));
         },
         [](const auto& result) {
             ASSERT_EQ(result.customers_table.size(), 1u);
             EXPECT_EQ(result.customers_table[0].updated_at, "2026-03-01");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a station that has not seen the file yet.
        storage::forget_shared_vault(data_dir());
        fs::remove_all(data_dir() / storage::kMergeBasesFolderName);
        auto held = with_commit(document_at(5, "db-shared"), "tx-base");
        auto sent = with_commit(document_at(5, "db-shared"), "tx-base");
        sent.meta.revision = 6;
        c.arrange(held, sent);
        test::write_file(shared(), test::sealed_text(held));
        const std::string before = test::read_file(shared());
        // The station never took that file: nothing is merged on a guess, and nothing written.
        const auto saved = save(sent, "tx-mine");
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), "The shared vault changed since this copy was loaded (held revision 5, this copy "
                                 "from revision 5); reload and make the change again.");
        EXPECT_EQ(test::read_file(shared()), before);
        c.check(test::read_document(shared()));
    }

    // A document built on the file the station took is written as sent, as before.
    storage::forget_shared_vault(data_dir());
    fs::remove_all(data_dir() / storage::kMergeBasesFolderName);
    auto held = with_commit(document_at(5, "db-shared"), "tx-base");
    held.audit_log_table.push_back(audit_row("audit-b", 900));
    test::write_file(shared(), test::sealed_text(held));
    ASSERT_TRUE(storage::load_workspace_vault(kApp, state()));
    auto next = held;
    next.meta.revision = 6;
    next.meta.updated_by = "kept as sent";
    const auto saved = save(next, "tx-next");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->document.meta.updated_by, "kept as sent");
}

// The interface's saves can reach the back end out of order and at once: an older revision never
// replaces a newer one, and no two saves of one vault interleave.
TEST_F(SaveFaults, LocalSavesAreSerialisedAndNeverGoBack) {
    auto newer = with_commit(with_commit(document_at(3), "tx-2"), "tx-3");
    ASSERT_TRUE(storage::save_workspace_vault(kApp, state(), newer, test::delta_with("tx-3", 3)));
    const auto older = save(document_at(2), "tx-2");
    ASSERT_TRUE(older) << older.error();
    auto on_disk = test::read_document(vault());
    EXPECT_GE(on_disk.meta.revision, 3u);
    EXPECT_TRUE(has_commit(on_disk, "tx-3")) << "the older save replaced the newer one";
    EXPECT_EQ(on_disk, older->document);

    // Two saves of one page on the same revision, the second made after the first: the second
    // holds all the first wrote, so its own changes are kept, not merged away.
    auto first = on_disk;
    first.meta.revision += 1;
    kavdb::MaterialRow material;
    material.id = "mat-1";
    material.name = "Birch 18";
    first.materials_table.push_back(material);
    ASSERT_TRUE(save(first, "tx-first"));
    auto second = with_commit(first, "tx-first");
    second.materials_table[0].name = "Birch 18 mm";
    const auto kept = save(second, "tx-second");
    ASSERT_TRUE(kept) << kept.error();
    on_disk = test::read_document(vault());
    EXPECT_EQ(on_disk.meta.revision, first.meta.revision + 1);
    ASSERT_EQ(on_disk.materials_table.size(), 1u);
    EXPECT_EQ(on_disk.materials_table[0].name, "Birch 18 mm");
    EXPECT_TRUE(has_commit(on_disk, "tx-first"));
    EXPECT_TRUE(has_commit(on_disk, "tx-second"));

    // Twelve saves at once, each one a commit on the revision the page held.
    const std::uint64_t held = on_disk.meta.revision;
    std::vector<std::thread> savers;
    std::atomic<int> failed = 0;
    for (int i = 0; i < 12; ++i) {
        savers.emplace_back([&, i] {
            auto document = on_disk;
            document.meta.revision = held + 1;
            // A large document takes longer to seal and write than a small one.
            for (int k = 0; k < (i % 3) * 4000; ++k) document.customers_table.push_back(customer("c" + std::to_string(k), "x"));
            // Each carries what it changed since the document its page held, as pages send them.
            const std::string tx_id = "tx-at-once-" + std::to_string(i);
            document = with_commit(std::move(document), tx_id);
            const auto changes = kavdb::changes_between(on_disk, document, 1);
            const auto delta = test::delta_with(tx_id, document.meta.revision);
            if (!storage::save_workspace_vault(kApp, state(), {.document = &document, .delta = delta, .changes = &changes})) {
                ++failed;
            }
        });
    }
    for (auto& saver : savers) saver.join();
    EXPECT_EQ(failed.load(), 0);
    on_disk = test::read_document(vault());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(has_commit(on_disk, "tx-at-once-" + std::to_string(i))) << i;
    EXPECT_TRUE(has_commit(on_disk, "tx-3"));
}

// The share's folder is there but empty (unmounted): the file is not made anew there, the person
// is told, and once the share is back the next save keeps the other station's commits.
TEST_F(SaveFaults, ASharedVaultThatWentAwayIsNotCreatedAnew) {
    use_shared_file(shared());
    ASSERT_TRUE(save(document_at(1, "db-shared"), "tx-1"));
    const fs::path away = root() / "share-away";
    fs::rename(share(), away);
    fs::create_directories(share());

    const auto saved = save(document_at(2, "db-shared"), "tx-2");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "The shared vault is not reachable.");
    EXPECT_TRUE(fs::is_empty(share())) << "nothing is made in the empty mount point";
    const auto status = storage::get_storage_status(state());
    EXPECT_FALSE(status.reachable);
    EXPECT_EQ(status.error, "The shared vault is not reachable.");
    EXPECT_FALSE(storage::check_vault_sync(kApp, state(), 1)->status.reachable);

    // With no local copy either, a load is no first start.
    fs::remove(vault());
    const auto loaded = storage::load_workspace_vault(kApp, state());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "The shared vault is not reachable.");

    // Meanwhile another station committed twice; the share comes back.
    auto other = with_commit(with_commit(test::read_document(away / "workshop-shared.kavdb"), "tx-other-1"), "tx-other-2");
    other.meta.revision = 3;
    test::write_file(away / "workshop-shared.kavdb", test::sealed_text(other));
    fs::remove(share());
    fs::rename(away, share());
    // The page's copy was made before the other station's commits, which this station never
    // took: refused and told; the page reloads and makes the change again.
    auto mine = with_commit(document_at(4, "db-shared"), "tx-1");
    const auto stale = save(mine, "tx-4");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), "The shared vault changed since this copy was loaded (held revision 3, this copy from "
                             "revision 3); reload and make the change again.");
    auto reloaded = storage::load_workspace_vault(kApp, state());
    ASSERT_TRUE(reloaded && *reloaded);
    mine = (*reloaded)->document;
    mine.meta.revision += 1;
    const auto back = save(mine, "tx-4");
    ASSERT_TRUE(back) << back.error();
    const auto on_disk = test::read_document(shared());
    for (const char* tx : {"tx-1", "tx-other-1", "tx-other-2", "tx-4"}) EXPECT_TRUE(has_commit(on_disk, tx)) << tx;
    EXPECT_TRUE(storage::get_storage_status(state()).reachable);

    // Linking the path again lets the person start a new file there.
    fs::remove_all(share());
    ASSERT_TRUE(storage::set_custom_vault_path(kApp, state(), shared().string(), std::nullopt));
    EXPECT_TRUE(save(document_at(1, "db-new"), "tx-new"));
}

// A file that is there but cannot be read, or read but not opened, is never written over.
TEST_F(SaveFaults, AFileThatCannotBeReadIsAnErrorAndNothingIsWritten) {
    use_shared_file(shared());
    test::write_file(shared(), test::sealed_text(with_commit(document_at(4, "db-shared"), "tx-held")));
    const std::string before = test::read_file(shared());

    test::write_file(root() / "damaged.kavdb", "KAVDB001 cut short");
    use_shared_file(root() / "damaged.kavdb");
    const auto damaged = save(document_at(5, "db-shared"), "tx-1");
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), "Invalid encrypted container: file is too short.");
    EXPECT_EQ(test::read_file(root() / "damaged.kavdb"), "KAVDB001 cut short");
    use_shared_file(shared());

    require_strace();
    const auto run = run_command(root(), "strace -f -qq -o /dev/null -P " + shared().string() +
                                             " -e inject=read:error=EIO:when=1",
                                 "save_workspace_vault", save_input(document_at(5, "db-shared"), "tx-1"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "error: Cannot read encrypted vault (" + shared().string() + "): Input/output error");
    EXPECT_EQ(test::read_file(shared()), before) << "the unreadable file was written over";
}

// A folder that refuses a rename over the vault: the vault is written in place only once backup 1
// is a complete, flushed copy; a kill in the middle of that write loses nothing.
TEST_F(SaveFaults, ARefusedRenameNeverRisksTheOnlyGoodCopy) {
    require_strace();
    use_shared_file(shared());
    // Rename 1 puts backup 1 in place, rename 2 is the vault's own; without a backups folder the
    // vault's is the first.
    const std::string refuse = "strace -f -qq -o /dev/null -e inject=rename:error=EPERM:when=";
    struct Case {
        std::string name;
        std::string strace;  // which rename is refused, more options
        bool backups_blocked;
        int status;
        std::uint64_t vault_revision;
    } cases[] = {
        {"written in place", "2", false, 0, 5},
        {"killed while writing in place", "2 -e inject=pwrite64:signal=SIGKILL", false, 128 + SIGKILL, 4},
        {"no backup can be kept", "1", true, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backups());
        // Each case's file is a new one, not the last case's put back.
        fs::remove(data_dir() / storage::kSharedSeenFileName);
        test::write_file(shared(), test::sealed_text(with_commit(document_at(4, "db-shared"), "tx-held")));
        // The page took that file before its save.
        ASSERT_EQ(run_command(root(), "", "load_workspace_vault", "{}").status, 0);
        if (c.backups_blocked) test::write_file(backups(), "a file where the backups folder should be");
        auto sent = with_commit(document_at(5, "db-shared"), "tx-held");
        const auto run = run_command(root(), refuse + c.strace, "save_workspace_vault", save_input(sent, "tx-5"));
        EXPECT_EQ(run.status, c.status) << run.output;
        const auto on_disk = storage::read_vault_file(shared());
        ASSERT_TRUE(on_disk && *on_disk) << (on_disk ? "missing" : on_disk.error());
        EXPECT_EQ((*on_disk)->meta.revision, c.vault_revision);
        EXPECT_TRUE(has_commit(**on_disk, "tx-held"));
        if (c.status == 1) {
            EXPECT_TRUE(run.output.starts_with("error: Failed to write vault (" + shared().string() +
                                               "): rename=Operation not permitted, direct="))
                << run.output;
        }
        if (!c.backups_blocked) {
            EXPECT_EQ(test::read_document(storage::backup_path(backups(), 1)).meta.revision, 4u);
        }
        fs::remove_all(backups());
    }
}

// Temporary files a crash left beside the vault and its backups go at the next save; one that a
// live writer holds stays.
TEST_F(SaveFaults, CrashLeftoversAreRemovedAtTheNextSave) {
    use_shared_file(shared());
    ASSERT_TRUE(save(document_at(1, "db-shared"), "tx-1"));
    ASSERT_TRUE(save(document_at(2, "db-shared"), "tx-2"));
    const fs::path left_shared = share() / ".workshop-shared.kavdb.tmp-1700000000000";
    const fs::path left_backup = backups() / ".vault-backup-1.kavdb.tmp-1700000000000";
    const fs::path left_earlier = backups() / ".korva-00c0ffee00c0ffee.tmp";
    const fs::path in_progress = share() / ".workshop-shared.kavdb.tmp-1700000000001";
    for (const auto& path : {left_shared, left_backup, left_earlier, in_progress}) test::write_file(path, std::string(1000, 'x'));
    const int held = open(in_progress.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_TRUE(save(document_at(3, "db-shared"), "tx-3"));
    EXPECT_FALSE(fs::exists(left_shared));
    EXPECT_FALSE(fs::exists(left_backup));
    EXPECT_FALSE(fs::exists(left_earlier));
    EXPECT_TRUE(fs::exists(in_progress)) << "a temporary file being written was removed";
    close(held);
}

// A small file system of its own for the share, to fill up or make read-only; unmounted at the end.
class MountedShare {
public:
    explicit MountedShare(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = geteuid() == 0 &&
                   std::system(("mount -t tmpfs -o size=256k tmpfs " + folder.string() + " 2>/dev/null").c_str()) == 0;
    }
    ~MountedShare() {
        if (mounted_) (void)std::system(("umount -l " + folder_.string()).c_str());
    }
    bool mounted() const { return mounted_; }
    void fill() {
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {}
    }
    bool read_only() { return std::system(("mount -o remount,ro " + folder_.string()).c_str()) == 0; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// A full share: the save fails and says why, the local copy keeps it, and the backups rotate once.
// A read-only share: the status says so before any save is tried.
TEST_F(SaveFaults, AFullOrReadOnlyShare) {
    MountedShare mounted(share());
    if (!mounted.mounted()) GTEST_SKIP() << "needs root and a mount of its own";
    use_shared_file(shared());
    ASSERT_TRUE(save(document_at(1, "db-shared"), "tx-1"));
    ASSERT_TRUE(save(document_at(2, "db-shared"), "tx-2"));
    test::write_file(vault(), test::sealed_text(document_at(1, "db-local")));
    mounted.fill();
    const auto failed = save(with_commit(document_at(3, "db-shared"), "tx-2"), "tx-3");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to write temporary vault (")) << failed.error();
    EXPECT_TRUE(failed.error().ends_with("No space left on device")) << failed.error();
    EXPECT_EQ(test::read_document(vault()).meta.revision, 3u) << "the local copy keeps the failed save";
    EXPECT_EQ(test::read_document(shared()).meta.revision, 2u);
    // One set rotated: backup 1 is the share's revision 2, backup 2 its revision 1, nothing more.
    const auto first = test::read_document(storage::backup_path(backups(), 1));
    EXPECT_EQ(first.meta.db_id, "db-shared");
    EXPECT_EQ(first.meta.revision, 2u);
    EXPECT_EQ(test::read_document(storage::backup_path(backups(), 2)).meta.revision, 1u);
    EXPECT_FALSE(fs::exists(storage::backup_path(backups(), 3)));
    // The same failure again pushes no history out.
    ASSERT_FALSE(save(with_commit(document_at(3, "db-shared"), "tx-2"), "tx-3"));
    EXPECT_FALSE(fs::exists(storage::backup_path(backups(), 3)));

    fs::remove(share() / "filler");
    ASSERT_TRUE(mounted.read_only());
    const auto status = storage::get_storage_status(state());
    EXPECT_TRUE(status.reachable);
    EXPECT_EQ(status.error, "The vault's folder is read-only: changes cannot be saved.");
}

// Backup 1 is what an in-place write falls back on: it is flushed to disk like the vault.
TEST_F(SaveFaults, BackupOneIsFlushed) {
    require_strace();
    test::write_file(vault(), test::sealed_text(document_at(1)));
    const fs::path trace = root() / "fsync.trace";
    const auto run = run_command(root(), "strace -f -qq -y -e trace=fsync -o " + trace.string(), "save_workspace_vault",
                                 save_input(document_at(2), "tx-2"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(test::read_file(trace).find("/backups/.vault-backup-1.kavdb.tmp-"), std::string::npos)
        << test::read_file(trace);
}

// Two accounts of one group on one shared folder: each can open what the other made, and a lock
// file that cannot be opened fails the save with a clear text instead of saving without it.
TEST_F(SaveFaults, TwoAccountsOfOneGroupShareAFolder) {
    require_root();
    fs::permissions(root(), fs::perms::all);
    fs::create_directories(share());
    ASSERT_EQ(chown(share().c_str(), 0, 3000), 0);
    fs::permissions(share(), fs::perms::owner_all | fs::perms::group_all);
    struct Account {
        uid_t uid;
        fs::path home;
        std::string prefix;
    };
    std::vector<Account> accounts;
    for (uid_t uid : {2001u, 2002u}) {
        const fs::path home = root() / ("u" + std::to_string(uid));
        fs::create_directories(home / "data" / "com.tornexa.kavrellopt");
        StorageConfig config;
        config.mode = StorageMode::CUSTOM_FILE_PATH;
        config.custom_vault_path = shared().string();
        config.machine_label = "Saw-" + std::to_string(uid);
        ASSERT_TRUE(storage::save_storage_config(home / "data" / "com.tornexa.kavrellopt", config));
        ASSERT_EQ(std::system(("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " " + home.string()).c_str()), 0);
        // The usual umask, which alone would make the files 0640.
        accounts.push_back({uid, home,
                            "umask 022; env HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() +
                                " XDG_STATE_HOME=" + (home / "state").string() + " TMPDIR=" + home.string() +
                                " setpriv --reuid " + std::to_string(uid) + " --regid " + std::to_string(uid) +
                                " --groups 3000"});
    }

    auto document = document_at(1, "db-group");
    for (int round = 0; round < 4; ++round) {
        const Account& account = accounts[round % 2];
        document = with_commit(document, "tx-" + std::to_string(round));
        document.meta.revision = round + 1;
        // Its page took the file the other account wrote.
        if (round > 0) {
            ASSERT_EQ(run_command(root(), account.prefix, "load_workspace_vault", "{}").status, 0);
        }
        const auto run = run_command(root(), account.prefix, "save_workspace_vault",
                                     save_input(document, "tx-" + std::to_string(round)));
        ASSERT_EQ(run.status, 0) << account.uid << ": " << run.output;
    }
    const auto on_disk = test::read_document(shared());
    for (int round = 0; round < 4; ++round) EXPECT_TRUE(has_commit(on_disk, "tx-" + std::to_string(round))) << round;
    struct stat info{};
    ASSERT_EQ(stat(shared().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, 3000u);
    EXPECT_EQ(mode_of(storage::shared_vault_lock_path(shared())), 0660u);
    // The station's own files stay private.
    const fs::path own = accounts[0].home / "data" / "com.tornexa.kavrellopt";
    EXPECT_EQ(mode_of(own / "backups" / "vault-backup-1.kavdb"), 0600u);
    EXPECT_EQ(mode_of(own / "backups"), 0700u);

    // A lock file left private by the account that made it (the first one).
    ASSERT_EQ(chmod(storage::shared_vault_lock_path(shared()).c_str(), 0600), 0);
    const auto refused = run_command(root(), accounts[1].prefix, "save_workspace_vault",
                                     save_input(document_at(9, "db-group"), "tx-refused"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "error: The shared vault's lock file is not writable for this user (" +
                                  storage::shared_vault_lock_path(shared()).string() + "): Permission denied");
    EXPECT_FALSE(has_commit(test::read_document(shared()), "tx-refused"));

    // A vault left private by the account that wrote it last (the second one).
    ASSERT_EQ(chmod(storage::shared_vault_lock_path(shared()).c_str(), 0660), 0);
    ASSERT_EQ(chmod(shared().c_str(), 0600), 0);
    const std::string before = test::read_file(shared());
    const auto unreadable = run_command(root(), accounts[0].prefix, "save_workspace_vault",
                                        save_input(document_at(9, "db-group"), "tx-refused"));
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.output, "error: Cannot read encrypted vault (" + shared().string() + "): Permission denied");
    EXPECT_EQ(test::read_file(shared()), before);
}

// In a group folder another member puts a FIFO where the vault or its lock file belongs, or
// makes the lock file 0644: the station's save and load answer at once with what is wrong, and
// once the folder is sound again the same station saves as before, nothing lost.
TEST_F(SaveFaults, AFifoOrAClosedLockFileInAGroupFolderIsRefusedAtOnce) {
    require_root();
    fs::permissions(root(), fs::perms::all);
    fs::create_directories(share());
    ASSERT_EQ(chown(share().c_str(), 0, 3000), 0);
    ASSERT_EQ(chmod(share().c_str(), 02770), 0);
    const fs::path home = root() / "u2001";
    const fs::path data = home / "data" / "com.tornexa.kavrellopt";
    fs::create_directories(data);
    StorageConfig config;
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = shared().string();
    ASSERT_TRUE(storage::save_storage_config(data, config));
    ASSERT_EQ(std::system(("chown -R 2001:2001 " + home.string()).c_str()), 0);
    // A hang ends after a minute rather than never; a sound answer comes at once.
    const std::string station = "umask 022; env HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() +
                                " XDG_STATE_HOME=" + (home / "state").string() + " TMPDIR=" + home.string() +
                                " timeout 60 setpriv --reuid 2001 --regid 2001 --groups 3000";
    const auto other_member = [&](const std::string& line) {
        return std::system(("setpriv --reuid 2002 --regid 2002 --groups 3000 sh -c 'umask 022; " + line + "'").c_str());
    };
    const fs::path lock = storage::shared_vault_lock_path(shared());
    auto document = with_commit(document_at(1, "db-group"), "tx-1");
    ASSERT_EQ(run_command(root(), station, "save_workspace_vault", save_input(document, "tx-1")).status, 0);
    const std::string sound = test::read_file(shared());
    ASSERT_EQ(other_member("rm -f " + shared().string() + " && mkfifo -m 666 " + shared().string()), 0);
    document = with_commit(with_commit(document_at(2, "db-group"), "tx-1"), "tx-2");

    const std::string fifo_refused = "error: Cannot read encrypted vault (" + shared().string() + "): not a regular file";
    EXPECT_EQ(run_command(root(), station, "save_workspace_vault", save_input(document, "tx-2")).output, fifo_refused);
    EXPECT_EQ(run_command(root(), station, "load_workspace_vault", "{}").output, fifo_refused);

    ASSERT_EQ(other_member("rm -f " + shared().string() + " " + lock.string() + " && mkfifo -m 666 " + lock.string()), 0);
    test::write_file(shared(), sound);
    ASSERT_EQ(chmod(shared().c_str(), 0660), 0);
    EXPECT_EQ(run_command(root(), station, "save_workspace_vault", save_input(document, "tx-2")).output,
              "error: Cannot open the shared vault's lock file (" + lock.string() + "): not a regular file");

    ASSERT_EQ(other_member("rm -f " + lock.string() + " && touch " + lock.string() + " && chmod 644 " + lock.string()), 0);
    EXPECT_EQ(run_command(root(), station, "save_workspace_vault", save_input(document, "tx-2")).output,
              "error: The shared vault's lock file is not writable for this user (" + lock.string() +
                  "): Permission denied");
    EXPECT_EQ(test::read_file(shared()), sound) << "no refused save touched the vault";

    ASSERT_EQ(other_member("chmod 660 " + lock.string()), 0);
    const auto saved = run_command(root(), station, "save_workspace_vault", save_input(document, "tx-2"));
    ASSERT_EQ(saved.status, 0) << saved.output;
    const auto on_disk = test::read_document(shared());
    EXPECT_TRUE(has_commit(on_disk, "tx-1"));
    EXPECT_TRUE(has_commit(on_disk, "tx-2"));
}

// In a sticky shared folder another account plants a link where the vault belongs, pointing at a
// file of the person's own; the save never writes through it, whatever the kernel's setting.
TEST_F(SaveFaults, APlantedLinkIsNeverFollowed) {
    require_root();
    fs::permissions(root(), fs::perms::all);
    fs::create_directories(share());
    fs::permissions(share(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path home = root() / "u2001";
    const fs::path own_file = home / "my-export.kavdb";
    const fs::path data = home / "data" / "com.tornexa.kavrellopt";
    fs::create_directories(data);
    test::write_file(own_file, test::sealed_text(with_commit(document_at(7, "db-mine"), "tx-mine")));
    StorageConfig config;
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    config.custom_vault_path = shared().string();
    ASSERT_TRUE(storage::save_storage_config(data, config));
    ASSERT_EQ(std::system(("chown -R 2001:2001 " + home.string()).c_str()), 0);
    ASSERT_EQ(std::system(("setpriv --reuid 2002 --regid 2002 --clear-groups ln -s " + own_file.string() + " " +
                           shared().string())
                              .c_str()),
              0);
    const std::string before = test::read_file(own_file);
    const std::string prefix = "env HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() +
                               " TMPDIR=" + home.string() + " setpriv --reuid 2001 --regid 2001 --clear-groups";
    const auto run = run_command(root(), prefix, "save_workspace_vault",
                                 save_input(with_commit(document_at(8, "db-mine"), "tx-mine"), "tx-8"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "error: Cannot read encrypted vault (" + shared().string() +
                              "): a symbolic link, which is never followed");
    EXPECT_EQ(test::read_file(own_file), before) << "the save wrote through the planted link";
    EXPECT_TRUE(fs::is_symlink(shared()));
}

}  // namespace
}  // namespace korva
