/*
 * Reads the system clock as unsigned milliseconds and judges from it whether a stamp is recent.
 */
#include "platform/clock.hpp"

#include <chrono>

namespace korva::platform {

std::uint64_t now_unix_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool stamp_is_fresh(std::uint64_t stamp_ms, std::uint64_t window_ms) {
    const std::uint64_t now = now_unix_ms();
    // The limit is exclusive: with a window of 6000, an age of 5999 is fresh and 6000 is not.
    return now == 0 || stamp_age_ms(stamp_ms, now) < window_ms;
}

}  // namespace korva::platform
