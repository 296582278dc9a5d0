#pragma once

// The memory all request bodies in flight may take together. Each connection may announce up to
// 32 MiB; without a shared bound a few dozen connections with the PIN hold gigabytes at once.
// Small bodies (every head and status request, an ordinary commit) never wait on the bound.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace korva::shop_server {

inline constexpr std::uint64_t kMaxBodiesInFlightBytes = 256ull << 20;
inline constexpr std::uint64_t kSmallBodyBytes = 1ull << 20;
// What a body that does not fit is told (503), with "Retry-After".
inline constexpr std::string_view kBodiesBusyText =
    "This host is receiving too many large saves at once; try again in {} s.";
inline constexpr std::uint64_t kBodiesBusyRetrySeconds = 5;

class BodyBudget {
public:
    // Takes `bytes` of the bound for the life of the reservation; false when they do not fit.
    bool take(std::uint64_t bytes);
    void give_back(std::uint64_t bytes);
    std::uint64_t in_flight() const { return in_flight_.load(); }

private:
    std::atomic<std::uint64_t> in_flight_{0};
};

// One body's share of the bound, given back when it ends.
class BodyReservation {
public:
    BodyReservation(BodyBudget& budget, std::uint64_t bytes);
    ~BodyReservation();
    BodyReservation(const BodyReservation&) = delete;
    BodyReservation& operator=(const BodyReservation&) = delete;
    bool granted() const { return granted_; }

private:
    BodyBudget& budget_;
    std::uint64_t bytes_ = 0;
    bool granted_ = false;
};

// For a process that only hosts: blocks of a large body's size come from the system and go back
// to it when freed. Otherwise the freed top of each thread's heap stays resident, which trimming
// does not return. Not for a process that also runs the engine, whose large blocks would each
// cost a system call.
void hand_large_blocks_to_the_system();

}  // namespace korva::shop_server
