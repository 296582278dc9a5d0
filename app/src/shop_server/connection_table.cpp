/*
 * Tracks admitted sockets under one mutex, counting live entries apart from dropped ones. Dropping
 * only shuts the socket down and frees its place in live_; the entry and its share of the address
 * count stay until release, so each admitted id has to be released before its descriptor is
 * closed.
 */
#include "shop_server/connection_table.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace korva::shop_server {

// Needs lock_ held and an entry not yet dropped, or live_ would be lowered twice.
void ConnectionTable::drop(Entry& entry) {
    entry.dropped = true;
    entry.in_head = false;
    --live_;
    (void)shutdown(entry.fd, SHUT_RDWR);
}

ConnectionTable::Admission ConnectionTable::admit(int fd, const std::string& address, TimePoint now) {
    std::lock_guard guard(lock_);
    if (auto held = per_address_.find(address); held != per_address_.end() && held->second >= kMaxConnectionsPerPeer) {
        return {};
    }
    // Read before any drop, so at 128 live connections the newcomer gets the 2 s deadline even if
    // the sweep brings the count down.
    const bool pressed = live_ >= kPressureConnections;
    if (pressed) {
        for (auto& [id, entry] : entries_) {
            if (entry.in_head && now - entry.since >= kHeadTimeoutUnderPressure) drop(entry);
        }
    }
    if (live_ >= kMaxLiveConnections) {
        // Ids only grow and order the map, so the first match was admitted earliest.
        auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.second.in_head; });
        if (oldest == entries_.end()) return {};
        drop(oldest->second);
    }
    const std::uint64_t id = next_id_++;
    entries_.emplace(id, Entry{.fd = fd, .address = address, .since = now, .in_head = true, .dropped = false});
    ++per_address_[address];
    ++live_;
    return {.admitted = true, .id = id, .head_deadline = now + (pressed ? kHeadTimeoutUnderPressure : kHeadTimeout)};
}

bool ConnectionTable::head_done(std::uint64_t id) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->second.dropped) return false;
    found->second.in_head = false;
    return true;
}

void ConnectionTable::release(std::uint64_t id) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    if (!found->second.dropped) --live_;
    const auto held = per_address_.find(found->second.address);
    if (held != per_address_.end() && --held->second == 0) per_address_.erase(held);
    entries_.erase(found);
}

std::size_t ConnectionTable::live() {
    std::lock_guard guard(lock_);
    return live_;
}

}  // namespace korva::shop_server
