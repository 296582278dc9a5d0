#pragma once

// The clock a run reads its deadline from. Runs use the machine's steady clock; a test gives a
// stepping clock instead, which moves by a fixed step at every reading (or not at all), so that
// where a phase stops depends on the code alone and not on how fast or busy the machine is.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace korva::solver {

class RunClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    // A clock that starts at zero and moves `step` forward at each reading; a zero step never
    // moves, so no share of any budget is ever spent. Readings from several threads at once
    // come in no fixed order: only a one-thread run is repeatable with a non-zero step.
    explicit RunClock(std::chrono::microseconds step) : stepping_(true), step_(step) {}
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;

    // The machine's steady clock, for every run that is given no other.
    static const RunClock& steady() {
        static const RunClock clock;
        return clock;
    }

    time_point now() const {
        if (!stepping_) return std::chrono::steady_clock::now();
        return time_point{} + step_ * readings_.fetch_add(1, std::memory_order_relaxed);
    }

  private:
    RunClock() = default;

    bool stepping_ = false;
    std::chrono::microseconds step_{0};
    mutable std::atomic<std::int64_t> readings_{0};
};

}  // namespace korva::solver
