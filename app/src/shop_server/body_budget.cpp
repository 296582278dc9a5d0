#include "shop_server/body_budget.hpp"

#include <malloc.h>

namespace korva::shop_server {

bool BodyBudget::take(std::uint64_t bytes) {
    std::uint64_t held = in_flight_.load();
    do {
        if (held + bytes > kMaxBodiesInFlightBytes) return false;
    } while (!in_flight_.compare_exchange_weak(held, held + bytes));
    return true;
}

void BodyBudget::give_back(std::uint64_t bytes) { in_flight_.fetch_sub(bytes); }

BodyReservation::BodyReservation(BodyBudget& budget, std::uint64_t bytes) : budget_(budget) {
    if (bytes <= kSmallBodyBytes) {
        granted_ = true;
        return;
    }
    granted_ = budget_.take(bytes);
    if (granted_) bytes_ = bytes;
}

BodyReservation::~BodyReservation() {
    if (bytes_ == 0) return;
    budget_.give_back(bytes_);
    // The allocator keeps freed large blocks for reuse; a host that took many large bodies at
    // once would go on holding their memory long after they ended. Under AddressSanitizer the
    // allocator is its own, and glibc's trim would walk an arena that was never set up.
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

void hand_large_blocks_to_the_system() {
#if !defined(__SANITIZE_ADDRESS__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSmallBodyBytes));
#endif
}

}  // namespace korva::shop_server
