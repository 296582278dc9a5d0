#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korva::solver {

// The search's random generator: xoshiro256++ on four 64-bit words. Each search and each genetic
// cascade owns one, made from a 64-bit seed, so a run with the same inputs and seed repeats
// itself. Never shared between threads.
class Xoshiro256pp {
  public:
    using State = std::array<std::uint64_t, 4>;

    // The four state words as given. An all-zero state never leaves zero; use `from_seed`.
    static Xoshiro256pp from_state(const State& state) { return Xoshiro256pp(state); }
    // The state expanded from a 64-bit seed by eight PCG32 steps; an all-zero expansion is
    // replaced by the SplitMix64 expansion of 0.
    static Xoshiro256pp from_seed(std::uint64_t seed);

    const State& state() const { return s_; }

    // One xoshiro256++ step.
    std::uint64_t next();
    // True when the top bit of one output is set.
    bool coin() { return (next() >> 63) != 0; }
    // Uniform in [0, 1): the top 53 bits of one output.
    double unit_float();
    // Uniform index in [0, n) by the widening multiply with rejection; a draw is made even for
    // n = 1. For n = 0 there is no index: nothing is drawn and the result is empty.
    std::optional<std::uint64_t> index_below(std::uint64_t n);
    // lo plus a uniform value in [0, k) by the 32-bit widening multiply on the upper half of each
    // output. For k = 0 nothing is drawn and the result is empty.
    std::optional<std::uint32_t> small_range(std::uint32_t lo, std::uint32_t k);
    // True with probability p: one output below p × 2^64 (converted once, see event_threshold).
    bool event(double p);

    // p × 2^64 as an unsigned 64-bit threshold; 0 for p ≤ 0 or NaN, the top for p ≥ 1.
    static std::uint64_t event_threshold(double p);

  private:
    explicit Xoshiro256pp(const State& state) : s_(state) {}
    State s_;
};

}  // namespace korva::solver
