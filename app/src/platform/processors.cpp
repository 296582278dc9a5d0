/*
 * Counts the processors in the affinity mask and falls back to the hardware count when the mask
 * cannot be read; zero there means unknown.
 */
#include "platform/processors.hpp"

#include <sched.h>

#include <thread>

namespace korva::platform {

std::optional<unsigned> available_cpu_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    if (hardware > 0) return hardware;
    return std::nullopt;
}

}  // namespace korva::platform
