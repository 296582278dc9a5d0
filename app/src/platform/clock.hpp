#pragma once

// The wall clock in Unix milliseconds, and the age of the stamps processes write with it.

#include <cstdint>

namespace korva::platform {

// Milliseconds since the Unix epoch; 0 before it.
std::uint64_t now_unix_ms();

// How long before `now_ms` a stamp was written; 0 for a stamp ahead of it (a clock set back).
constexpr std::uint64_t stamp_age_ms(std::uint64_t stamp_ms, std::uint64_t now_ms) {
    return now_ms > stamp_ms ? now_ms - stamp_ms : 0;
}

// Whether a stamp that a live process keeps writing is younger than `window_ms` now. While the
// clock reads before the epoch every stamp counts as fresh, so a wrong clock never takes a live
// process for a dead one.
bool stamp_is_fresh(std::uint64_t stamp_ms, std::uint64_t window_ms);

}  // namespace korva::platform
