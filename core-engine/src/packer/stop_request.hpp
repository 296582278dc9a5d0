#pragma once

// What a long packing step asks between its iterations: true ends it early, with what it has.
// Column generation reads it, so that a run's deadline or cancel reaches inside one evaluation.

#include <functional>

namespace korva::packer {

// Empty: never stop. Called from the thread that packs; must be safe to call from several.
using StopRequest = std::function<bool()>;

inline bool stop_requested(const StopRequest& stop) { return stop && stop(); }

}  // namespace korva::packer
