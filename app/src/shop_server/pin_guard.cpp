#include "shop_server/pin_guard.hpp"

#include <algorithm>

#include "kavdb/codecs.hpp"
#include "kavdb/container.hpp"

namespace korva::shop_server {

void PinGuard::refill(TimePoint now) {
    if (!refilled_at_ || budget_ >= kWrongPinBurst) {
        refilled_at_ = now;
        if (budget_ >= kWrongPinBurst) spent_logged_ = false;
        return;
    }
    const auto steps = (now - *refilled_at_) / kWrongPinRefill;
    if (steps <= 0) return;
    budget_ = static_cast<int>(std::min<std::int64_t>(kWrongPinBurst, budget_ + steps));
    *refilled_at_ += steps * kWrongPinRefill;
}

PinJudgement PinGuard::judge(const std::string& address, bool address_is_proof, std::string_view pin,
                             std::string_view host_pin, TimePoint now) {
    std::lock_guard guard(lock_);
    refill(now);
    if (auto peer = peers_.find(address); peer != peers_.end() && peer->second.locked_until) {
        if (now < *peer->second.locked_until) return {PinVerdict::locked_out, std::nullopt};
        peers_.erase(peer);
    }
    const bool known = address_is_proof && known_.contains(address);
    const bool spends = budget_ > 0;
    if (!spends && !known) {
        if (spent_logged_) return {PinVerdict::throttled, std::nullopt};
        spent_logged_ = true;
        return {PinVerdict::throttled, PinEvent{PinEvent::Kind::budget_spent, address}};
    }
    if (spends) --budget_;
    if (kavdb::constant_time_eq(kavdb::bytes_of(pin), kavdb::bytes_of(host_pin))) {
        if (spends) ++budget_;  // only wrong PINs spend it
        peers_.erase(address);
        if (address_is_proof) remember(address, now);
        return {PinVerdict::accepted, std::nullopt};
    }
    ++wrong_judged_;
    // A known address that guesses is known no longer: the budget holds for it again.
    known_.erase(address);
    if (record_failure(address, now)) return {PinVerdict::wrong, PinEvent{PinEvent::Kind::address_locked, address}};
    return {PinVerdict::wrong, std::nullopt};
}

std::uint64_t PinGuard::wrong_pins_judged() {
    std::lock_guard guard(lock_);
    return wrong_judged_;
}

bool PinGuard::record_failure(const std::string& address, TimePoint now) {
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
    peer.failures.clear();
    return true;
}

void PinGuard::remember(const std::string& address, TimePoint now) {
    if (known_.size() >= kMaxKnownStations && !known_.contains(address)) {
        known_.erase(std::ranges::min_element(known_, {}, [](const auto& entry) { return entry.second; }));
    }
    known_[address] = now;
}

}  // namespace korva::shop_server
