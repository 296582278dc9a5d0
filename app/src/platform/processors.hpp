#pragma once

#include <optional>

namespace korva::platform {

// How many threads this process may run in parallel (the processors of its affinity mask), or
// nothing when the system cannot tell.
std::optional<unsigned> available_cpu_threads();

}  // namespace korva::platform
