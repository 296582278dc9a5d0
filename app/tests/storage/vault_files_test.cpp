// Vault files: reads, the replacement through a temporary file, and the rotating backups.

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "storage/vault_files.hpp"
#include "storage_fixture.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Exercises the vault file functions on real files under each test's own folder. Writes go through
// write_vault_with_backups, which replaces the target and moves its former content into numbered
// backups; the tests then look at contents, permissions and leftovers on disk. Other tests provoke
// failures and compare the exact error text, since callers get the reason as a string. Reads are
// checked for a missing file, malformed files, a folder and a file over the size bound.
kavdb::ByteView view(const std::string& text) { return kavdb::bytes_of(text); }

// The mask drops the file type bits and keeps the permissions. The result of stat is not checked,
// but info starts zeroed, so a missing path gives 0 and fails a comparison with 0600 or 0700.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class VaultFiles : public test::StationTest {};

TEST_F(VaultFiles, SixWritesKeepTheFivePreviousContents) {
    const fs::path target = root() / "v" / "workspace.kavdb";
    const fs::path backups = root() / "v" / "backups";
    // Write i moves content i-1 into backup 1 and pushes older ones down a slot. The first write
    // finds no target, so it has nothing to back up.
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(storage::write_vault_with_backups(target, view("content-" + std::to_string(i)), backups));
        if (i == 1) {
            EXPECT_FALSE(fs::exists(backups)) << "the first write makes no backup folder";
        }
    }
    EXPECT_EQ(read_file(target), "content-6");
    for (int n = 1; n <= 5; ++n) {
        // Backup 1 is the newest: n = 1 holds content-5 and n = 5 holds content-1.
        EXPECT_EQ(read_file(storage::backup_path(backups, n)), "content-" + std::to_string(6 - n)) << n;
    }
    EXPECT_FALSE(fs::exists(backups / "vault-backup-6.kavdb"));
    // Target, backups and their folder are open to the owner alone; the comparison is exact, so
    // one extra bit for group or others fails.
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(storage::backup_path(backups, 1)), 0600u);
    EXPECT_EQ(mode_of(backups), 0700u);
    // Nothing but the target and the backups folder is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) names.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"backups", "workspace.kavdb"}));
}

TEST_F(VaultFiles, AMissingBackupLeavesAGapThatMovesUp) {
    const fs::path target = root() / "workspace.kavdb";
    const fs::path backups = root() / "backups";
    write_file(target, "now");
    // Slot 3 is left empty, as if that backup had been deleted by hand.
    for (int n : {1, 2, 4, 5}) write_file(storage::backup_path(backups, n), "b" + std::to_string(n));
    ASSERT_TRUE(storage::write_vault_with_backups(target, view("next"), backups));
    // Each slot moves by one, the empty one included: now goes to 1, b1 to 2, b2 to 3, the gap
    // from 3 to 4, b4 to 5, and b5 drops out.
    EXPECT_EQ(read_file(storage::backup_path(backups, 1)), "now");
    EXPECT_EQ(read_file(storage::backup_path(backups, 2)), "b1");
    EXPECT_EQ(read_file(storage::backup_path(backups, 3)), "b2");
    EXPECT_FALSE(fs::exists(storage::backup_path(backups, 4)));
    EXPECT_EQ(read_file(storage::backup_path(backups, 5)), "b4");
}

TEST_F(VaultFiles, RepeatedContentDoesNotPushHistoryOut) {
    // A save retried after a failure writes the same bytes: backup 1 already holds them.
    const fs::path target = root() / "workspace.kavdb";
    const fs::path backups = root() / "backups";
    ASSERT_TRUE(storage::write_vault_with_backups(target, view("a"), backups));
    ASSERT_TRUE(storage::write_vault_with_backups(target, view("b"), backups));
    // The write of b put a into backup 1, so now the target and backup 1 hold the same bytes.
    write_file(target, "a");  // the file as it was before the last write
    ASSERT_TRUE(storage::write_vault_with_backups(target, view("c"), backups));
    EXPECT_EQ(read_file(storage::backup_path(backups, 1)), "a");
    // Had the target been backed up regardless, a would fill both slots 1 and 2, and repeated
    // retries would push out the real history.
    EXPECT_FALSE(fs::exists(storage::backup_path(backups, 2)));
}

TEST_F(VaultFiles, WriteFailures) {
    // Neither an empty path nor the root names a file that could be written.
    EXPECT_EQ(storage::write_vault_with_backups("", view("x"), root()).error(), "Invalid vault target path.");
    EXPECT_EQ(storage::write_vault_with_backups("/", view("x"), root()).error(), "Invalid vault target path.");
    EXPECT_EQ(storage::write_file_atomic("", view("x")).error(), "Invalid file target path.");
    // A regular file stands where a parent folder is needed, so creating the folder fails; the two
    // write functions word this differently.
    write_file(root() / "plain", "file");
    EXPECT_EQ(storage::write_vault_with_backups(root() / "plain" / "v.kavdb", view("x"), root()).error(),
              "Failed to create vault directory (" + (root() / "plain").string() + "): Not a directory");
    EXPECT_EQ(storage::write_file_atomic(root() / "plain" / "o.kavtx", view("x")).error(),
              "Failed to create directory (" + (root() / "plain").string() + "): Not a directory");
    const fs::path locked = root() / "locked";
    fs::create_directories(locked);
    // The folder can be listed and entered but takes no new entries, so creating the temporary
    // file in it fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by permission bits, so the write would succeed there.
    if (geteuid() != 0) {
        const auto failed = storage::write_vault_with_backups(locked / "workspace.kavdb", view("x"), root() / "b");
        ASSERT_FALSE(failed);
        // The temporary name ends in a part the test does not know, so the message is compared by
        // its start and its end.
        EXPECT_TRUE(failed.error().starts_with("Failed to write temporary vault (" + (locked / ".workspace.kavdb.tmp-").string()))
            << failed.error();
        EXPECT_TRUE(failed.error().ends_with("): Permission denied")) << failed.error();
    }
    // Without write permission an ordinary user could not remove anything from this folder later.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(VaultFiles, ParentsAreCreated) {
    const fs::path target = root() / "a" / "b" / "workspace.kavdb";
    ASSERT_TRUE(storage::write_vault_with_backups(target, view("x"), root() / "backups"));
    EXPECT_EQ(read_file(target), "x");
    // The outermost created folder is checked, so the private mode must hold for intermediate
    // parents too.
    EXPECT_EQ(mode_of(root() / "a"), 0700u);
}

TEST_F(VaultFiles, Reads) {
    // A missing vault is a successful read with no document, distinct from an unreadable one,
    // which is an error.
    EXPECT_EQ(storage::read_vault_file(root() / "missing.kavdb").value(), std::nullopt);
    write_file(root() / "short.kavdb", "KAVDB001");
    EXPECT_EQ(storage::read_vault_file(root() / "short.kavdb").error(),
              "Invalid encrypted container: file is too short.");
    fs::create_directories(root() / "folder.kavdb");
    EXPECT_EQ(storage::read_vault_file(root() / "folder.kavdb").error(),
              "Cannot read encrypted vault (" + (root() / "folder.kavdb").string() + "): not a regular file");
    write_file(root() / "good.kavdb", test::sealed_text(test::document_at(4)));
    EXPECT_EQ(storage::read_vault_file(root() / "good.kavdb").value()->meta.revision, 4u);
}

// A vault grown by another member of a shared folder (truncate -s 3G) held the station for
// minutes on every load, save and poll; it is judged by its size before any of it is read.
TEST_F(VaultFiles, AVaultOverTheLoadableSizeIsRefusedByItsSize) {
    struct Case {
        std::string_view name;
        std::uint64_t size;
        bool refused_by_size;
    };
    for (const Case& c : {Case{"at the bound", storage::kMaxVaultFileBytes, false},
                          Case{"one byte over", storage::kMaxVaultFileBytes + 1, true}}) {
        const fs::path vault = root() / "big.kavdb";
        write_file(vault, "");
        // Growing a file this way fills it with zero bytes, so neither case is a real vault and
        // both reads fail; what differs is the reason.
        fs::resize_file(vault, c.size);
        const std::string error = storage::read_vault_file(vault).error();
        const std::string by_size = fmt::format("Cannot read encrypted vault ({}): the file holds {} bytes, more than the "
                                                "33554432 a station loads.", vault.string(), c.size);
        // At 33554432 bytes the size check lets the file through and another error follows; at
        // 33554433 the size itself must be the reason.
        EXPECT_EQ(error == by_size, c.refused_by_size) << c.name << ": " << error;
    }
    // A save over such a file keeps the backups a station can still load.
    const fs::path backups = root() / "backups";
    write_file(storage::backup_path(backups, 1), "good");
    // big.kavdb still has the size of the last case, one byte over, so it is replaced without
    // being moved into backup 1.
    ASSERT_TRUE(storage::write_vault_with_backups(root() / "big.kavdb", view("new"), backups));
    EXPECT_EQ(read_file(storage::backup_path(backups, 1)), "good");
    EXPECT_FALSE(fs::exists(storage::backup_path(backups, 2)));
}

TEST_F(VaultFiles, SealAndWriteDropsFailures) {
    storage::seal_and_write_vault(root() / "cache.kavdb", root() / "backups", test::document_at(3));
    EXPECT_EQ(test::read_document(root() / "cache.kavdb").meta.revision, 3u);
    storage::seal_and_write_vault("", root() / "backups", test::document_at(3));  // no crash, nothing written
}

}  // namespace
}  // namespace korva
