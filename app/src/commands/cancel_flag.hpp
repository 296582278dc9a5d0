#pragma once

#include <atomic>
#include <cstdint>

namespace korva::commands {

// The one process-wide cancel flag shared with the engine (one atomic byte, non-zero: cancel):
// set by cancel_optimization, cleared when a run starts, read by the search loops. Every store
// is sequentially consistent.
inline std::atomic<std::uint8_t> OPTIMIZATION_CANCEL_FLAG{0};

}  // namespace korva::commands
