// The station's wrong-PIN lock-out: its lengths, one user's attempts through the data folder's
// file (each call reads it afresh, as another window or a restarted program does), and the file's
// faults. The clock is handed in: no test waits.

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/pin_lockout.hpp"
#include "support/temp_folders.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;
using storage::PinAttempt;
using storage::PinCounts;
using storage::PinLockout;

TEST(PinLockout, LockLengthsDoubleFromTheFifthWrongPinUpToFifteenMinutes) {
    struct Case {
        std::uint32_t failures;
        std::uint64_t lock_ms;
    };
    for (const auto& c : {Case{0, 0}, Case{4, 0}, Case{5, 30'000}, Case{6, 60'000}, Case{7, 120'000},
                          Case{9, 480'000}, Case{10, storage::kLongestPinLockMs}, Case{40, storage::kLongestPinLockMs},
                          Case{UINT32_MAX, storage::kLongestPinLockMs}}) {
        EXPECT_EQ(storage::pin_lock_ms_after(c.failures), c.lock_ms) << c.failures << " wrong PINs";
    }
}

class PinLockoutFile : public ::testing::Test {
protected:
    test::TempFolders folders;
    fs::path data_dir = folders.root() / "data";
    fs::path file = data_dir / storage::kPinLockoutFileName;

    void SetUp() override { fs::create_directories(data_dir); }
    PinAttempt attempt(std::string_view user, bool right, std::uint64_t now_ms) {
        auto answer = storage::report_pin_attempt_at(data_dir, user, [right] { return right; }, now_ms);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        return answer.value_or(PinAttempt{});
    }
    PinLockout lockout(std::string_view user, std::uint64_t now_ms) {
        auto answer = storage::pin_lockout_at(data_dir, user, now_ms);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        return answer.value_or(PinLockout{});
    }
};

TEST_F(PinLockoutFile, CountsEachUsersAttemptsToOneEndTime) {
    struct Step {
        const char* what;
        const char* user;
        bool right;
        std::uint64_t now_ms;
        PinAttempt expected;
    };
    const Step steps[] = {
        {"first wrong PIN", "ayla", false, 1'000, {.failures = 1}},
        {"second", "ayla", false, 1'000, {.failures = 2}},
        {"third", "ayla", false, 1'000, {.failures = 3}},
        {"the fourth leaves the entry open", "ayla", false, 1'000, {.failures = 4}},
        {"fifth wrong PIN locks 30 s", "ayla", false, 2'000, {.failures = 5, .locked_ms = 30'000}},
        {"the right PIN waits for the lock, uncounted", "ayla", true, 12'000,
         {.during_lock = true, .failures = 5, .locked_ms = 20'000}},
        {"a wrong one during the lock is not counted", "ayla", false, 31'999,
         {.during_lock = true, .failures = 5, .locked_ms = 1}},
        {"another user is not locked", "bora", true, 12'000, {.accepted = true}},
        {"after the lock a wrong PIN locks twice as long", "ayla", false, 32'000, {.failures = 6, .locked_ms = 60'000}},
        {"the right PIN after the lock clears the count", "ayla", true, 92'000, {.accepted = true}},
        {"counting starts again", "ayla", false, 93'000, {.failures = 1}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(attempt(step.user, step.right, step.now_ms), step.expected) << step.what;
    }
    EXPECT_EQ(lockout("ayla", 93'000), (PinLockout{.failures = 1}));
    EXPECT_EQ(lockout("bora", 93'000), PinLockout{});
}

TEST_F(PinLockoutFile, ALockHoldsForEveryReaderOfTheFolderAndNeverStretchesPastItsLength) {
    for (int i = 0; i < 5; ++i) attempt("ayla", false, 100'000);
    // What a second window or the program after a restart reads, 10 s on.
    EXPECT_EQ(lockout("ayla", 110'000), (PinLockout{.failures = 5, .locked_ms = 20'000}));
    // A clock set back 50 s still shows at most the lock's own 30 s.
    EXPECT_EQ(lockout("ayla", 50'000), (PinLockout{.failures = 5, .locked_ms = 30'000}));
    EXPECT_EQ(lockout("ayla", 130'000), (PinLockout{.failures = 5, .locked_ms = 0}));

    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    attempt("ayla", true, 130'000);
    EXPECT_FALSE(fs::exists(file)) << "no counts, no file";
}

// The check ran under the counts' lock: a slow one held every other sign-in and lock-out read
// (here, calls made from inside the check would never return). The attempt is counted before
// the check, so attempts checked side by side stay within the five.
TEST_F(PinLockoutFile, TheCheckRunsOutsideTheLockAfterTheAttemptIsCounted) {
    std::optional<PinLockout> while_checked;
    std::optional<PinAttempt> other_user;
    const auto right = storage::report_pin_attempt_at(data_dir, "ayla", [&] {
        while_checked = lockout("ayla", 1'000);
        other_user = attempt("bora", true, 1'000);
        return true;
    }, 1'000);
    EXPECT_EQ(while_checked, (PinLockout{.failures = 1}));
    EXPECT_EQ(other_user, (PinAttempt{.accepted = true}));
    EXPECT_EQ(right.value_or(PinAttempt{}), (PinAttempt{.accepted = true}));
    EXPECT_EQ(lockout("ayla", 1'000), PinLockout{});

    for (int i = 0; i < 4; ++i) attempt("ayla", false, 2'000);
    std::optional<PinAttempt> alongside;
    const auto fifth = storage::report_pin_attempt_at(data_dir, "ayla", [&] {
        alongside = attempt("ayla", true, 2'000);
        return false;
    }, 2'000);
    EXPECT_EQ(alongside, (PinAttempt{.during_lock = true, .failures = 5, .locked_ms = 30'000}));
    EXPECT_EQ(fifth.value_or(PinAttempt{}), (PinAttempt{.failures = 5, .locked_ms = 30'000}));
    // A right PIN whose check began while the entry was open is let in, though its own count locked it.
    for (int i = 0; i < 4; ++i) attempt("bora", false, 3'000);
    EXPECT_EQ(attempt("bora", true, 3'000), (PinAttempt{.accepted = true}));
    EXPECT_EQ(lockout("bora", 3'000), PinLockout{});
}

TEST_F(PinLockoutFile, BadIdsAndAFolderThatCannotBeWritten) {
    const std::string long_id(storage::kMaxPinUserIdBytes + 1, 'u');
    for (const std::string& id : {std::string(), long_id}) {
        EXPECT_EQ(storage::report_pin_attempt_at(data_dir, id, [] { return true; }, 0).error(), storage::kPinUserIdInvalid);
        EXPECT_EQ(storage::pin_lockout_at(data_dir, id, 0).error(), storage::kPinUserIdInvalid);
    }
    // A data folder that is a file: a wrong PIN that cannot be counted is an error, not a pass.
    const fs::path not_a_folder = folders.root() / "plain-file";
    test::write_file(not_a_folder, "x");
    auto wrong = storage::report_pin_attempt_at(not_a_folder, "ayla", [] { return false; }, 0);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_TRUE(wrong.error().starts_with("The wrong-PIN count could not be saved (")) << wrong.error();
}

// A damaged, oversized or deleted file, or a FIFO at its name, used to clear every lock.
TEST_F(PinLockoutFile, AFileThatCannotBeReadAsWrittenLiftsNoLock) {
    const std::string oversized = R"({"users":[],"pad":")" + std::string(storage::kMaxPinLockoutFileBytes, ' ') + R"("})";
    struct Case {
        std::string_view name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"damaged", [](const fs::path& f) { test::write_file(f, "{"); }},
        {"not the record", [](const fs::path& f) { test::write_file(f, "[1]"); }},
        {"oversized", [&](const fs::path& f) { test::write_file(f, oversized); }},
        {"a FIFO", [](const fs::path& f) { fs::remove(f); ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        {"deleted", [](const fs::path& f) { fs::remove(f); }},
    };
    for (const Case& c : cases) {
        const fs::path dir = folders.root() / std::string(c.name);
        fs::create_directories(dir);
        const fs::path f = dir / storage::kPinLockoutFileName;
        const auto report = [&](bool right, std::uint64_t now_ms) {
            return storage::report_pin_attempt_at(dir, "ayla", [right] { return right; }, now_ms).value_or(PinAttempt{});
        };
        for (int i = 0; i < 5; ++i) report(false, 1'000);
        c.damage(f);
        // The running lock holds, and the file is written again to hold it.
        EXPECT_EQ(storage::pin_lockout_at(dir, "ayla", 2'000).value_or(PinLockout{}),
                  (PinLockout{.failures = 5, .locked_ms = 29'000})) << c.name;
        EXPECT_EQ(report(true, 2'000), (PinAttempt{.during_lock = true, .failures = 5, .locked_ms = 29'000})) << c.name;
        EXPECT_EQ(test::read_file(f).find(R"("user_id":"ayla")") != std::string::npos, true) << c.name;
    }
    // At start-up (no counts held yet) a file that cannot be read locks every entry for the
    // longest time rather than reading as no locks; a missing one is a fresh station.
    test::write_file(file, "{");
    EXPECT_EQ(lockout("bora", 5'000), (PinLockout{.locked_ms = storage::kLongestPinLockMs}));
    EXPECT_EQ(attempt("ayla", true, 6'000),
              (PinAttempt{.during_lock = true, .locked_ms = storage::kLongestPinLockMs - 1'000}));
    EXPECT_EQ(attempt("ayla", true, 5'000 + storage::kLongestPinLockMs), (PinAttempt{.accepted = true}));
    const fs::path fresh = folders.root() / "fresh";
    fs::create_directories(fresh);
    EXPECT_EQ(storage::pin_lockout_at(fresh, "bora", 5'000).value_or(PinLockout{.failures = 9}), PinLockout{});
}

// Filler ids used to push a running lock out of the full table (512 ids, 2,560 calls).
TEST(PinLockout, AFullTableNeverDropsARunningLock) {
    PinCounts counts;
    const auto wrong = [&](const std::string& user, int times, std::uint64_t now_ms) {
        std::optional<PinAttempt> last;
        for (int n = 0; n < times; ++n) last = storage::count_pin_attempt(counts, user, false, now_ms);
        return last;
    };
    wrong("ayla", 5, 1'000);
    for (std::size_t i = 1; i < storage::kMaxPinCountedUsers; ++i) wrong("u" + std::to_string(i), 1, 1'000);
    EXPECT_EQ(counts.users.size(), storage::kMaxPinCountedUsers);
    // 512 more ids, each wrong five times: room comes only from entries without a running lock.
    for (std::size_t i = 0; i < storage::kMaxPinCountedUsers; ++i) wrong("filler" + std::to_string(i), 5, 2'000);
    EXPECT_EQ(storage::pin_lockout_of(counts, "ayla", 2'000), (PinLockout{.failures = 5, .locked_ms = 29'000}));
    EXPECT_EQ(counts.users.size(), storage::kMaxPinCountedUsers);
    // Every entry locked: a wrong PIN of a new id finds no room and is not taken.
    EXPECT_EQ(wrong("one-more", 1, 2'000), std::nullopt);
    EXPECT_EQ(storage::count_pin_attempt(counts, "one-more", true, 2'000), (PinAttempt{.accepted = true}));
    EXPECT_EQ(storage::pin_lockout_of(counts, "ayla", 2'000), (PinLockout{.failures = 5, .locked_ms = 29'000}));
}

}  // namespace
}  // namespace korva
