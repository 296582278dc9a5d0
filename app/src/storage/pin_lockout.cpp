#include "storage/pin_lockout.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(UserPinCount)
KORVA_JSON_RECORD_DEFINE(PinCounts)
KORVA_JSON_RECORD_DEFINE(PinLockout)
KORVA_JSON_RECORD_DEFINE(PinAttempt)

namespace {

// Orders this process's reads and writes of the file, so two windows' attempts both count.
std::mutex counts_lock;

// The counts this process last read or wrote, per data folder, under `counts_lock`.
std::map<std::filesystem::path, PinCounts>& held_counts() {
    static std::map<std::filesystem::path, PinCounts> held;
    return held;
}

bool valid_user_id(std::string_view user_id) {
    return !user_id.empty() && user_id.size() <= kMaxPinUserIdBytes;
}

std::vector<UserPinCount>::iterator find_user(PinCounts& counts, std::string_view user_id) {
    return std::ranges::find(counts.users, user_id, &UserPinCount::user_id);
}

std::uint64_t own_remaining_ms(const UserPinCount& count, std::uint64_t now_ms) {
    if (count.locked_until_ms <= now_ms) return 0;
    return std::min(count.locked_until_ms - now_ms, pin_lock_ms_after(count.failures));
}

std::uint64_t all_remaining_ms(const PinCounts& counts, std::uint64_t now_ms) {
    if (counts.all_locked_until_ms <= now_ms) return 0;
    return std::min(counts.all_locked_until_ms - now_ms, kLongestPinLockMs);
}

std::uint64_t remaining_ms(const PinCounts& counts, std::string_view user_id, std::uint64_t now_ms) {
    auto found = std::ranges::find(counts.users, user_id, &UserPinCount::user_id);
    const std::uint64_t own = found == counts.users.end() ? 0 : own_remaining_ms(*found, now_ms);
    return std::max(own, all_remaining_ms(counts, now_ms));
}

// Room for one more user, from an entry whose lock has ended; a running lock is never dropped.
bool make_room(PinCounts& counts, std::uint64_t now_ms) {
    if (counts.users.size() < kMaxPinCountedUsers) return true;
    auto ended = std::ranges::find_if(counts.users, [&](const UserPinCount& c) { return own_remaining_ms(c, now_ms) == 0; });
    if (ended == counts.users.end()) return false;
    counts.users.erase(ended);
    return true;
}

std::filesystem::path counts_file(const std::filesystem::path& data_dir) { return data_dir / kPinLockoutFileName; }

enum class FileState { read, missing, unreadable };

// Only well-formed users, each once, within the bounds the commands keep.
PinCounts kept_users(PinCounts counts) {
    PinCounts kept{.all_locked_until_ms = counts.all_locked_until_ms};
    for (auto& user : counts.users) {
        if (!valid_user_id(user.user_id) || find_user(kept, user.user_id) != kept.users.end()) continue;
        if (kept.users.size() == kMaxPinCountedUsers) break;
        kept.users.push_back(std::move(user));
    }
    return kept;
}

std::pair<FileState, PinCounts> read_counts_file(const std::filesystem::path& data_dir) {
    const auto file = counts_file(data_dir);
    std::error_code ignored;
    if (std::filesystem::symlink_status(file, ignored).type() == std::filesystem::file_type::not_found) {
        return {FileState::missing, {}};
    }
    auto text = platform::read_file_within(file, kMaxPinLockoutFileBytes);
    if (!text) return {FileState::unreadable, {}};
    auto counts = json::read_whole_text<PinCounts>(*text);
    if (!counts) return {FileState::unreadable, {}};
    return {FileState::read, kept_users(std::move(*counts))};
}

// A lock this process holds that the file lacks, or holds shorter, still runs.
void keep_running_locks(PinCounts& counts, const PinCounts& held, std::uint64_t now_ms) {
    counts.all_locked_until_ms = std::max(counts.all_locked_until_ms, held.all_locked_until_ms);
    for (const UserPinCount& running : held.users) {
        if (own_remaining_ms(running, now_ms) == 0) continue;
        auto found = find_user(counts, running.user_id);
        if (found == counts.users.end()) {
            if (make_room(counts, now_ms)) counts.users.push_back(running);
        } else if (found->locked_until_ms < running.locked_until_ms) {
            *found = running;
        }
    }
}

// The counts to go by, and whether the file must be written again to hold them. A file that is
// gone or cannot be read as written keeps what this process holds; one that cannot be read when
// the process holds nothing yet (just started) locks every entry for the longest time.
std::pair<PinCounts, bool> current_counts(const std::filesystem::path& data_dir, std::uint64_t now_ms) {
    auto& held = held_counts();
    auto kept = held.find(data_dir);
    auto [state, counts] = read_counts_file(data_dir);
    bool rewrite = false;
    if (state == FileState::unreadable) {
        counts = kept != held.end() ? kept->second : PinCounts{.all_locked_until_ms = now_ms + kLongestPinLockMs};
        rewrite = true;
    } else if (kept != held.end()) {
        const PinCounts before = counts;
        keep_running_locks(counts, kept->second, now_ms);
        rewrite = counts != before;
    }
    if (counts.all_locked_until_ms != 0 && counts.all_locked_until_ms <= now_ms) {
        counts.all_locked_until_ms = 0;
        rewrite = rewrite || state == FileState::read;
    }
    held[data_dir] = counts;
    return {std::move(counts), rewrite};
}

Result<void> store_pin_counts(const std::filesystem::path& data_dir, const PinCounts& counts) {
    held_counts()[data_dir] = counts;
    const auto file = counts_file(data_dir);
    if (counts.users.empty() && counts.all_locked_until_ms == 0) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) return {};
    }
    return platform::write_file_atomically(file, counts.to_json(), platform::kOwnerOnlyFileMode);
}

}  // namespace

std::uint64_t pin_lock_ms_after(std::uint32_t failures) {
    if (failures < kFreePinAttempts) return 0;
    const std::uint32_t doublings = std::min<std::uint32_t>(failures - kFreePinAttempts, 30);
    return std::min(kLongestPinLockMs, kFirstPinLockMs << doublings);
}

PinLockout pin_lockout_of(const PinCounts& counts, std::string_view user_id, std::uint64_t now_ms) {
    auto found = std::ranges::find(counts.users, user_id, &UserPinCount::user_id);
    return {.failures = found == counts.users.end() ? 0 : found->failures,
            .locked_ms = remaining_ms(counts, user_id, now_ms)};
}

bool pin_entry_open(const PinCounts& counts, std::string_view user_id, std::uint64_t now_ms) {
    return remaining_ms(counts, user_id, now_ms) == 0;
}

std::optional<PinAttempt> count_pin_attempt(PinCounts& counts, std::string_view user_id, bool pin_accepted,
                                            std::uint64_t now_ms) {
    if (const auto left = remaining_ms(counts, user_id, now_ms); left > 0) {
        return PinAttempt{.during_lock = true, .failures = pin_lockout_of(counts, user_id, now_ms).failures,
                          .locked_ms = left};
    }
    auto found = find_user(counts, user_id);
    if (pin_accepted) {
        if (found != counts.users.end()) counts.users.erase(found);
        return PinAttempt{.accepted = true};
    }
    if (found == counts.users.end()) {
        if (!make_room(counts, now_ms)) return std::nullopt;
        counts.users.push_back({.user_id = std::string(user_id)});
        found = counts.users.end() - 1;
    }
    found->failures = found->failures == UINT32_MAX ? UINT32_MAX : found->failures + 1;
    const auto lock_ms = pin_lock_ms_after(found->failures);
    found->locked_until_ms = lock_ms > 0 ? now_ms + lock_ms : 0;
    return PinAttempt{.failures = found->failures, .locked_ms = lock_ms};
}

Result<PinLockout> pin_lockout_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                  std::uint64_t now_ms) {
    if (!valid_user_id(user_id)) return std::unexpected(std::string(kPinUserIdInvalid));
    std::lock_guard guard(counts_lock);
    auto [counts, rewrite] = current_counts(data_dir, now_ms);
    if (rewrite) (void)store_pin_counts(data_dir, counts);
    return pin_lockout_of(counts, user_id, now_ms);
}

Result<PinAttempt> report_pin_attempt_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                         const std::function<bool()>& check_pin, std::uint64_t now_ms) {
    if (!valid_user_id(user_id)) return std::unexpected(std::string(kPinUserIdInvalid));
    // The attempt is counted as a wrong PIN before the check and settled after it, and the check
    // runs without the lock: a slow check holds up no other command, and attempts checked side
    // by side stay within the count.
    std::optional<PinAttempt> counted;
    Result<void> kept_count;
    {
        std::lock_guard guard(counts_lock);
        auto [counts, rewrite] = current_counts(data_dir, now_ms);
        const PinCounts before = counts;
        const bool open = pin_entry_open(counts, user_id, now_ms);
        counted = count_pin_attempt(counts, user_id, false, now_ms);
        if (rewrite || counts != before) kept_count = store_pin_counts(data_dir, counts);
        if (!open) return *counted;
        // A count that cannot be kept lets nobody in: the lock would not hold.
        if (!kept_count && counts != before) {
            return std::unexpected(fmt::format(kPinCountNotSaved, platform::path_text(counts_file(data_dir)),
                                               kept_count.error()));
        }
    }
    const bool accepted = check_pin();
    std::lock_guard guard(counts_lock);
    if (accepted) {
        auto [counts, rewrite] = current_counts(data_dir, now_ms);
        // Cleared even where the attempt's own count has locked the entry since: it was open when
        // the check began. A count that cannot be cleared keeps more wrong PINs than there were.
        auto found = find_user(counts, user_id);
        const bool cleared = found != counts.users.end();
        if (cleared) counts.users.erase(found);
        if (rewrite || cleared) (void)store_pin_counts(data_dir, counts);
        return PinAttempt{.accepted = true};
    }
    if (!counted) return std::unexpected(std::string(kPinCountsFull));
    return *counted;
}

Result<PinLockout> get_pin_lockout(ShopServerManagedState& station, std::string_view user_id) {
    return pin_lockout_at(station.data_dir(), user_id, platform::now_unix_ms());
}

}  // namespace korva::storage
