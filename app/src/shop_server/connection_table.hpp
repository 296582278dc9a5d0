#pragma once

// The LAN host's connections and who may hold one. Connections that have not finished sending
// their request head are the ones a flood is made of: when the host is full the one that has
// waited longest for its head makes room, and under pressure heads get less time, so a station
// that sends its request at once is always served.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace korva::shop_server {

// Live connections of one host.
inline constexpr std::size_t kMaxLiveConnections = 256;
// One address never holds more than this share of them.
inline constexpr std::size_t kMaxConnectionsPerPeer = 32;
// The whole request head must arrive within this time; once this many connections are live it
// must arrive within the shorter one, and older heads are dropped.
inline constexpr std::chrono::seconds kHeadTimeout{15};
inline constexpr std::size_t kPressureConnections = kMaxLiveConnections / 2;
inline constexpr std::chrono::seconds kHeadTimeoutUnderPressure{2};

class ConnectionTable {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Admission {
        bool admitted = false;
        std::uint64_t id = 0;
        TimePoint head_deadline{};
    };

    // Admits the connection on `fd` from `address`, dropping heads that waited too long (their
    // sockets are shut down, so their readers end at once). `fd` stays valid until `release`.
    Admission admit(int fd, const std::string& address, TimePoint now);
    // The head is whole or given up: the connection is no longer one a newcomer may displace.
    // False when it was dropped already.
    bool head_done(std::uint64_t id);
    void release(std::uint64_t id);
    std::size_t live();

private:
    struct Entry {
        int fd = -1;
        std::string address;
        TimePoint since{};
        bool in_head = true;
        bool dropped = false;
    };
    void drop(Entry& entry);

    std::mutex lock_;
    std::map<std::uint64_t, Entry> entries_;  // in arrival order
    std::map<std::string, std::size_t> per_address_;
    std::size_t live_ = 0;  // entries not dropped
    std::uint64_t next_id_ = 1;
};

}  // namespace korva::shop_server
