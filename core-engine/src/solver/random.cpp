/*
 * Turns a 64-bit seed into a repeatable stream of numbers and shapes the outputs into fractions,
 * bounded integers and yes/no events. The seed is stretched into four state words, which `next`
 * then steps. The drawing methods take their bits from `next`, so the order and number of calls
 * decide what later calls return, and a bounded draw may use up more than one output.
 */
#include "solver/random.hpp"

#include <bit>
#include <cmath>

namespace korva::solver {

namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint32_t pcg32_step(std::uint64_t& x) {
    x = x * 6364136223846793005ULL + 11634580027462260723ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((x >> 18) ^ x) >> 27);
    const auto rot = static_cast<int>(x >> 59);
    return std::rotr(xorshifted, rot);
}

}  // namespace

Xoshiro256pp Xoshiro256pp::from_seed(std::uint64_t seed) {
    // Eight 32-bit outputs, little-endian one after another, read back as four little-endian
    // 64-bit words: word i holds output 2i in its low half and output 2i + 1 in its high half.
    State s{};
    std::uint64_t x = seed;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t low = pcg32_step(x);
        const std::uint64_t high = pcg32_step(x);
        s[i] = low | (high << 32);
    }
    // The step uses only sums, shifts, XORs and rotations, so four zero words would yield zero for
    // ever.
    if (s == State{}) {
        std::uint64_t z = 0;
        for (auto& word : s) word = splitmix64(z);
    }
    return Xoshiro256pp(s);
}

std::uint64_t Xoshiro256pp::next() {
    const std::uint64_t result = std::rotl(s_[0] + s_[3], 23) + s_[0];
    // Taken before s_[1] changes; the updates below rely on their order too.
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 45);
    return result;
}

double Xoshiro256pp::unit_float() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

std::optional<std::uint64_t> Xoshiro256pp::index_below(std::uint64_t n) {
    if (n == 0) return std::nullopt;
    // zone + 1 is n shifted up to the top bit, a multiple of n, so each index keeps equally many
    // accepted outputs. For n = 3 it is 3 × 2^62.
    const std::uint64_t zone = (n << std::countl_zero(n)) - 1;
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(next()) * n;
        if (static_cast<std::uint64_t>(product) <= zone) {
            return static_cast<std::uint64_t>(product >> 64);
        }
    }
}

std::optional<std::uint32_t> Xoshiro256pp::small_range(std::uint32_t lo, std::uint32_t k) {
    if (k == 0) return std::nullopt;
    const std::uint32_t zone = (k << std::countl_zero(k)) - 1;
    for (;;) {
        const auto v = static_cast<std::uint32_t>(next() >> 32);
        const std::uint64_t product = static_cast<std::uint64_t>(v) * k;
        if (static_cast<std::uint32_t>(product) <= zone) {
            return lo + static_cast<std::uint32_t>(product >> 32);
        }
    }
}

std::uint64_t Xoshiro256pp::event_threshold(double p) {
    // The negated test also catches NaN, which must not reach the cast.
    if (!(p > 0.0)) return 0;
    if (p >= 1.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(p * 0x1.0p64);
}

bool Xoshiro256pp::event(double p) {
    // Drawn before p is looked at, so an event uses one output whatever p is.
    const std::uint64_t v = next();
    // p × 2^64 is beyond every output once p reaches 1.
    if (p >= 1.0) return true;
    return v < event_threshold(p);
}

}  // namespace korva::solver
