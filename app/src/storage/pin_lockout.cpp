#include "storage/pin_lockout.hpp"

#include <algorithm>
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

bool valid_user_id(std::string_view user_id) {
    return !user_id.empty() && user_id.size() <= kMaxPinUserIdBytes;
}

std::vector<UserPinCount>::iterator find_user(PinCounts& counts, std::string_view user_id) {
    return std::ranges::find(counts.users, user_id, &UserPinCount::user_id);
}

std::uint64_t remaining_ms(const UserPinCount& count, std::uint64_t now_ms) {
    if (count.locked_until_ms <= now_ms) return 0;
    return std::min(count.locked_until_ms - now_ms, pin_lock_ms_after(count.failures));
}

// Room for one more user: first a user whose lock has ended goes, else the one whose lock ends soonest.
void make_room(PinCounts& counts, std::uint64_t now_ms) {
    if (counts.users.size() < kMaxPinCountedUsers) return;
    auto unlocked = std::ranges::find_if(counts.users, [&](const UserPinCount& c) { return remaining_ms(c, now_ms) == 0; });
    if (unlocked == counts.users.end()) unlocked = std::ranges::min_element(counts.users, {}, &UserPinCount::locked_until_ms);
    counts.users.erase(unlocked);
}

std::filesystem::path counts_file(const std::filesystem::path& data_dir) { return data_dir / kPinLockoutFileName; }

Result<void> store_pin_counts(const std::filesystem::path& data_dir, const PinCounts& counts) {
    const auto file = counts_file(data_dir);
    if (counts.users.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        if (!std::filesystem::exists(file, ignored)) return {};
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
    if (found == counts.users.end()) return {};
    return {.failures = found->failures, .locked_ms = remaining_ms(*found, now_ms)};
}

PinAttempt count_pin_attempt(PinCounts& counts, std::string_view user_id, bool pin_accepted, std::uint64_t now_ms) {
    auto found = find_user(counts, user_id);
    if (found != counts.users.end()) {
        if (const auto left = remaining_ms(*found, now_ms); left > 0) {
            return {.during_lock = true, .failures = found->failures, .locked_ms = left};
        }
    }
    if (pin_accepted) {
        if (found != counts.users.end()) counts.users.erase(found);
        return {.accepted = true};
    }
    if (found == counts.users.end()) {
        make_room(counts, now_ms);
        counts.users.push_back({.user_id = std::string(user_id)});
        found = counts.users.end() - 1;
    }
    found->failures = found->failures == UINT32_MAX ? UINT32_MAX : found->failures + 1;
    const auto lock_ms = pin_lock_ms_after(found->failures);
    found->locked_until_ms = lock_ms > 0 ? now_ms + lock_ms : 0;
    return {.failures = found->failures, .locked_ms = lock_ms};
}

PinCounts load_pin_counts(const std::filesystem::path& data_dir) {
    const auto file = counts_file(data_dir);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxPinLockoutFileBytes) return {};
    auto text = platform::read_whole_file(file);
    if (!text) return {};
    auto counts = json::read_whole_text<PinCounts>(*text);
    if (!counts) return {};
    // Only well-formed users, each once, within the bounds the commands keep.
    PinCounts kept;
    for (auto& user : counts->users) {
        if (!valid_user_id(user.user_id) || find_user(kept, user.user_id) != kept.users.end()) continue;
        if (kept.users.size() == kMaxPinCountedUsers) break;
        kept.users.push_back(std::move(user));
    }
    return kept;
}

Result<PinLockout> pin_lockout_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                  std::uint64_t now_ms) {
    if (!valid_user_id(user_id)) return std::unexpected(std::string(kPinUserIdInvalid));
    std::lock_guard guard(counts_lock);
    return pin_lockout_of(load_pin_counts(data_dir), user_id, now_ms);
}

Result<PinAttempt> report_pin_attempt_at(const std::filesystem::path& data_dir, std::string_view user_id,
                                         bool pin_accepted, std::uint64_t now_ms) {
    if (!valid_user_id(user_id)) return std::unexpected(std::string(kPinUserIdInvalid));
    std::lock_guard guard(counts_lock);
    PinCounts counts = load_pin_counts(data_dir);
    const PinCounts before = counts;
    const PinAttempt attempt = count_pin_attempt(counts, user_id, pin_accepted, now_ms);
    // A count that cannot be kept lets nobody in: the lock would not hold.
    if (counts != before) {
        if (auto stored = store_pin_counts(data_dir, counts); !stored) {
            return std::unexpected(fmt::format(kPinCountNotSaved, platform::path_text(counts_file(data_dir)), stored.error()));
        }
    }
    return attempt;
}

Result<PinLockout> get_pin_lockout(ShopServerManagedState& station, std::string_view user_id) {
    return pin_lockout_at(station.data_dir(), user_id, platform::now_unix_ms());
}

Result<PinAttempt> report_pin_attempt(ShopServerManagedState& station, std::string_view user_id,
                                      bool pin_accepted) {
    return report_pin_attempt_at(station.data_dir(), user_id, pin_accepted, platform::now_unix_ms());
}

}  // namespace korva::storage
