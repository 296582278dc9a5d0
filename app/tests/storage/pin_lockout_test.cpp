// The station's wrong-PIN lock-out: its lengths, one user's attempts through the data folder's
// file (each call reads it afresh, as another window or a restarted program does), and the file's
// faults. The clock is handed in: no test waits.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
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
        auto answer = storage::report_pin_attempt_at(data_dir, user, right, now_ms);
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

TEST_F(PinLockoutFile, BadIdsDamagedFilesAndAFolderThatCannotBeWritten) {
    const std::string long_id(storage::kMaxPinUserIdBytes + 1, 'u');
    for (const std::string& id : {std::string(), long_id}) {
        EXPECT_EQ(storage::report_pin_attempt_at(data_dir, id, true, 0).error(), storage::kPinUserIdInvalid);
        EXPECT_EQ(storage::pin_lockout_at(data_dir, id, 0).error(), storage::kPinUserIdInvalid);
    }
    for (const char* damaged : {"{", "[1]", R"({"users":[{"user_id":"","failures":9}]})"}) {
        test::write_file(file, damaged);
        EXPECT_EQ(attempt("ayla", false, 0), (PinAttempt{.failures = 1})) << damaged;
        fs::remove(file);
    }
    // A data folder that is a file: a wrong PIN that cannot be counted is an error, not a pass.
    const fs::path not_a_folder = folders.root() / "plain-file";
    test::write_file(not_a_folder, "x");
    auto wrong = storage::report_pin_attempt_at(not_a_folder, "ayla", false, 0);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_TRUE(wrong.error().starts_with("The wrong-PIN count could not be saved (")) << wrong.error();
    // A right PIN with nothing to clear needs no write.
    EXPECT_EQ(storage::report_pin_attempt_at(not_a_folder, "ayla", true, 0).value_or(PinAttempt{}),
              (PinAttempt{.accepted = true}));
}

TEST(PinLockout, AFullTableMakesRoomFromAnOpenEntryElseFromTheLockEndingSoonest) {
    PinCounts counts;
    const auto wrong = [&](const std::string& user, int times, std::uint64_t now_ms) {
        for (int n = 0; n < times; ++n) storage::count_pin_attempt(counts, user, false, now_ms);
    };
    for (std::size_t i = 1; i < storage::kMaxPinCountedUsers; ++i) wrong("u" + std::to_string(i), 5, 1'000 + i);
    wrong("open", 1, 1'000);
    wrong("late", 5, 2'000);
    EXPECT_EQ(storage::pin_lockout_of(counts, "open", 2'000), PinLockout{}) << "the open entry made room";
    EXPECT_EQ(storage::pin_lockout_of(counts, "u1", 2'000), (PinLockout{.failures = 5, .locked_ms = 29'001}));
    wrong("later", 1, 2'000);
    EXPECT_EQ(counts.users.size(), storage::kMaxPinCountedUsers);
    EXPECT_EQ(storage::pin_lockout_of(counts, "u1", 2'000), PinLockout{}) << "the soonest end made room";
    EXPECT_EQ(storage::pin_lockout_of(counts, "u2", 2'000), (PinLockout{.failures = 5, .locked_ms = 29'002}));
    EXPECT_EQ(storage::pin_lockout_of(counts, "later", 2'000), (PinLockout{.failures = 1}));
}

}  // namespace
}  // namespace korva
