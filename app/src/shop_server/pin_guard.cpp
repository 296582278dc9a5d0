/*
 * Judges the PIN that an address presents and slows down guessing in two ways: a lock-out for each
 * address, and one budget of wrong PINs shared by the whole host. A call to judge first refills
 * the budget, then checks the address's lock-out, then the budget, and only then compares the PIN.
 * A right PIN clears the address's failures and may make it known, which lets it be judged even
 * when the budget is spent. Known addresses are kept in a file, so they outlast a restart. The
 * private helpers take no lock themselves and rely on the public methods holding it.
 */
#include "shop_server/pin_guard.hpp"

#include <algorithm>
#include <sstream>

#include "kavdb/codecs.hpp"
#include "kavdb/container.hpp"
#include "platform/files.hpp"

namespace korva::shop_server {
namespace {

// Rounds up and gives at least one second, so a caller told to wait never comes back early: 1.2 s
// becomes 2, and zero or less becomes 1.
std::chrono::seconds whole_seconds_until(std::chrono::steady_clock::duration left) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
    return std::max(seconds, std::chrono::seconds(1));
}

// An address as the host writes it: an IPv4 address, or an IPv6 one in brackets.
bool address_text(std::string_view line) {
    // An empty line fails, and so does one ending in a carriage return.
    return !line.empty() && line.size() <= kMaxAddressBytes && std::ranges::all_of(line, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':' ||
               c == '[' || c == ']';
    });
}

}  // namespace

std::chrono::seconds PinGuard::until_refill(TimePoint now) const {
    if (!refilled_at_) return std::chrono::seconds(1);
    return whole_seconds_until(*refilled_at_ + kWrongPinRefill - now);
}

void PinGuard::refill(TimePoint now) {
    // While the budget is full the clock restarts at each call, so idle time earns nothing in
    // advance.
    if (!refilled_at_ || budget_ >= kWrongPinBurst) {
        refilled_at_ = now;
        if (budget_ >= kWrongPinBurst) spent_logged_ = false;
        return;
    }
    // Only whole intervals count, and the start moves on by just those: after 2.5 intervals the
    // budget gains 2 and the half carries over.
    const auto steps = (now - *refilled_at_) / kWrongPinRefill;
    if (steps <= 0) return;
    budget_ = static_cast<int>(std::min<std::int64_t>(kWrongPinBurst, budget_ + steps));
    *refilled_at_ += steps * kWrongPinRefill;
}

PinJudgement PinGuard::judge(const std::string& address, bool address_is_proof, std::string_view pin,
                             std::string_view host_pin, TimePoint now) {
    std::lock_guard guard(lock_);
    refill(now);
    // A locked address is turned away before its PIN is compared, so even the right one is refused
    // and no budget is spent.
    if (auto peer = peers_.find(address); peer != peers_.end() && peer->second.locked_until) {
        if (now < *peer->second.locked_until) {
            return {PinVerdict::locked_out, std::nullopt, whole_seconds_until(*peer->second.locked_until - now)};
        }
        peers_.erase(peer);
    }
    const bool known = address_is_proof && known_.contains(address);
    const bool spends = budget_ > 0;
    if (!spends && !known) {
        // The event is reported once, and again only after the budget has been full.
        if (spent_logged_) return {PinVerdict::throttled, std::nullopt, until_refill(now)};
        spent_logged_ = true;
        return {PinVerdict::throttled, PinEvent{PinEvent::Kind::budget_spent, address}, until_refill(now)};
    }
    // A known address judged on an empty budget takes nothing, so the count stays at zero or
    // above.
    if (spends) --budget_;
    if (kavdb::constant_time_eq(kavdb::bytes_of(pin), kavdb::bytes_of(host_pin))) {
        if (spends) ++budget_;  // only wrong PINs spend it
        peers_.erase(address);
        if (address_is_proof) remember(address, now);
        return {PinVerdict::accepted, std::nullopt};
    }
    ++wrong_judged_;
    // A known address that guesses is known no longer: the budget holds for it again.
    if (known_.erase(address) != 0) write_known();
    // The failure that triggers the lock still answers wrong; the next try gets locked_out.
    if (record_failure(address, now)) return {PinVerdict::wrong, PinEvent{PinEvent::Kind::address_locked, address}};
    return {PinVerdict::wrong, std::nullopt};
}

std::uint64_t PinGuard::wrong_pins_judged() {
    std::lock_guard guard(lock_);
    return wrong_judged_;
}

bool PinGuard::record_failure(const std::string& address, TimePoint now) {
    // Only a new address needs room; one already tracked keeps its entry.
    if (peers_.size() >= tracked_peers_ && !peers_.contains(address)) {
        std::erase_if(peers_, [&](const auto& entry) {
            const Peer& peer = entry.second;
            if (peer.locked_until) return now >= *peer.locked_until;
            return peer.failures.empty() || now - peer.failures.back() > kFailedPinWindow;
        });
        // Still full: the address that failed longest ago goes, never a locked one. When every
        // entry is locked the new address goes untracked; the host's budget still holds for it.
        if (peers_.size() >= tracked_peers_) {
            auto oldest = peers_.end();
            for (auto it = peers_.begin(); it != peers_.end(); ++it) {
                if (it->second.locked_until) continue;
                // Unlocked entries without failures were erased above, so back() has an element
                // here.
                if (oldest == peers_.end() || it->second.failures.back() < oldest->second.failures.back()) oldest = it;
            }
            if (oldest == peers_.end()) return false;
            peers_.erase(oldest);
        }
    }
    Peer& peer = peers_[address];
    std::erase_if(peer.failures, [&](TimePoint t) { return now - t > kFailedPinWindow; });
    peer.failures.push_back(now);
    if (peer.failures.size() < static_cast<std::size_t>(kMaxFailedPins)) return false;
    peer.locked_until = now + kPinLockout;
    // From here locked_until alone holds the state, and judge drops the entry once it has passed.
    peer.failures.clear();
    return true;
}

void PinGuard::remember(const std::string& address, TimePoint now) {
    // Taken before the insert, because the file is rewritten only for a new address; a repeat
    // sighting changes just the time in memory.
    const bool added = !known_.contains(address);
    if (known_.size() >= kMaxKnownStations && added) {
        known_.erase(std::ranges::min_element(known_, {}, [](const auto& entry) { return entry.second; }));
    }
    known_[address] = now;
    if (added) write_known();
}

// Most recently seen first, so that a restarted host forgets the longest unseen first too.
void PinGuard::write_known() {
    if (known_file_.empty()) return;
    std::vector<std::pair<TimePoint, std::string>> order;
    for (const auto& [address, seen] : known_) order.emplace_back(seen, address);
    std::ranges::sort(order, std::greater<>{});
    std::string text;
    for (const auto& entry : order) text += entry.second + "\n";
    (void)platform::write_file_atomically(known_file_, text, platform::kOwnerOnlyFileMode);
}

void PinGuard::keep_known_in(std::filesystem::path file) {
    std::lock_guard guard(lock_);
    // Set before reading, so that later changes are written there even when nothing could be read.
    known_file_ = std::move(file);
    auto text = platform::read_whole_file(known_file_);
    if (!text) return;
    std::istringstream lines(*text);
    const TimePoint now = std::chrono::steady_clock::now();
    std::size_t index = 0;
    // Accepted lines get times 1 s, 2 s, 3 s before now, which makes the last one the first to be
    // evicted. A repeated address keeps its earlier, more recent place.
    for (std::string line; known_.size() < kMaxKnownStations && std::getline(lines, line);) {
        if (!address_text(line)) continue;
        // The file's order is kept as the order of last sight.
        known_.emplace(line, now - std::chrono::seconds(++index));
    }
}

}  // namespace korva::shop_server
