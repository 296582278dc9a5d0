#pragma once

// The sign-in screen's wrong-PIN lock-out, kept by the station: five wrong PINs in a row lock that
// user's entry for 30 s, every further wrong PIN locks it again for twice as long, up to 15 min; a
// right PIN clears the count. The counts live in one file of the data folder, read afresh on every
// call, so every window of the station (the desktop one, a loopback page in any browser) counts
// down to one end time, and a restart of the program does not lift a running lock. The program
// also holds them in memory: a file that is gone or cannot be read as written lifts no lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "json/result.hpp"
#include "storage/station.hpp"

namespace korva::storage {

inline constexpr std::uint32_t kFreePinAttempts = 5;
inline constexpr std::uint64_t kFirstPinLockMs = 30'000;
inline constexpr std::uint64_t kLongestPinLockMs = 15 * 60'000;
inline constexpr std::string_view kPinLockoutFileName = "pin-lockouts.json";
// A workshop has a few dozen users; the file stays small whatever ids a page sends.
inline constexpr std::size_t kMaxPinUserIdBytes = 128;
inline constexpr std::size_t kMaxPinCountedUsers = 512;
inline constexpr std::size_t kMaxPinLockoutFileBytes = 128 * 1024;
inline constexpr std::string_view kPinUserIdInvalid = "The user id is empty or longer than 128 bytes.";
inline constexpr std::string_view kPinCountNotSaved = "The wrong-PIN count could not be saved ({}): {}";
inline constexpr std::string_view kPinCountsFull =
    "Too many users of this station are locked out; try again when one of the locks has ended.";

// One user's count as the file keeps it; the end of the lock in Unix milliseconds.
struct UserPinCount {
    std::string user_id;
    std::uint32_t failures = 0;
    std::uint64_t locked_until_ms = 0;

    friend bool operator==(const UserPinCount&, const UserPinCount&) = default;

    static constexpr std::string_view json_name = "UserPinCount";
    static constexpr auto json_fields() {
        using S = UserPinCount;
        return std::tuple{
            json::field("user_id", &S::user_id),
            json::field("failures", &S::failures, json::defaulted),
            json::field("locked_until_ms", &S::locked_until_ms, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(UserPinCount)
};

struct PinCounts {
    std::vector<UserPinCount> users;
    // Every user's entry is locked until then: the counts were lost (a file that could not be
    // read when the program started), so nobody's lock can be told apart from no lock.
    std::uint64_t all_locked_until_ms = 0;

    friend bool operator==(const PinCounts&, const PinCounts&) = default;

    static constexpr std::string_view json_name = "PinCounts";
    static constexpr auto json_fields() {
        return std::tuple{json::field("users", &PinCounts::users, json::defaulted),
                          json::field("all_locked_until_ms", &PinCounts::all_locked_until_ms, json::defaulted)};
    }
    KORVA_JSON_RECORD(PinCounts)
};

// A user's entry as the screen shows it: the wrong PINs in a row and the time left of its lock.
struct PinLockout {
    std::uint32_t failures = 0;
    std::uint64_t locked_ms = 0;

    friend bool operator==(const PinLockout&, const PinLockout&) = default;

    static constexpr std::string_view json_name = "PinLockout";
    static constexpr auto json_fields() {
        return std::tuple{json::field("failures", &PinLockout::failures),
                          json::field("locked_ms", &PinLockout::locked_ms)};
    }
    KORVA_JSON_RECORD(PinLockout)
};

// The station's word on one sign-in: `accepted` lets the user in; `during_lock` says the attempt
// came while the entry was locked and was not looked at (nor counted).
struct PinAttempt {
    bool accepted = false;
    bool during_lock = false;
    std::uint32_t failures = 0;
    std::uint64_t locked_ms = 0;

    friend bool operator==(const PinAttempt&, const PinAttempt&) = default;

    static constexpr std::string_view json_name = "PinAttempt";
    static constexpr auto json_fields() {
        using S = PinAttempt;
        return std::tuple{
            json::field("accepted", &S::accepted),
            json::field("during_lock", &S::during_lock),
            json::field("failures", &S::failures),
            json::field("locked_ms", &S::locked_ms),
        };
    }
    KORVA_JSON_RECORD(PinAttempt)
};

// How long the wrong PIN that brings the count to `failures` locks the entry; 0 below five.
std::uint64_t pin_lock_ms_after(std::uint32_t failures);

// The user's entry at `now_ms`. A lock never lasts longer from now than its own length, so a
// clock set back does not stretch it.
PinLockout pin_lockout_of(const PinCounts& counts, std::string_view user_id, std::uint64_t now_ms);

// Whether a sign-in of the user would be looked at now (no lock runs on its entry).
bool pin_entry_open(const PinCounts& counts, std::string_view user_id, std::uint64_t now_ms);

// Counts one sign-in whose PIN was found right or wrong. During a lock nothing changes. Room for a
// new user is made only from an entry whose lock has ended, never from a running lock: nothing
// when a wrong PIN finds no room.
std::optional<PinAttempt> count_pin_attempt(PinCounts& counts, std::string_view user_id, bool pin_accepted,
                                            std::uint64_t now_ms);

// The two commands at a given time, on the counts of `data_dir`. `check_pin` is asked only while
// the entry is open, after the attempt was counted as a wrong PIN and outside the counts' lock;
// a right PIN then clears the count. The caller has made sure that the user is one the
// workspace holds.
Result<PinLockout> pin_lockout_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                  std::uint64_t now_ms);
Result<PinAttempt> report_pin_attempt_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                         const std::function<bool()>& check_pin, std::uint64_t now_ms);

// The command: the station's counts by the wall clock (the sign-in itself: user_pins.hpp).
Result<PinLockout> get_pin_lockout(ShopServerManagedState& station, std::string_view user_id);

}  // namespace korva::storage
