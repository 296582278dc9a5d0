#pragma once

#include <cstdint>
#include <limits>

namespace korva {

// Lengths and positions are whole millimetres; areas square millimetres.
using Mm = std::uint32_t;
using Mm2 = std::uint64_t;
// Copies, pieces, sheets and progress units: how many, never how long.
using Count = std::uint32_t;

inline constexpr Mm kMaxMm = std::numeric_limits<Mm>::max();
inline constexpr Count kMaxCount = std::numeric_limits<Count>::max();

// Lengths that could go below zero stop at zero; sums stop at the top of the range.
constexpr Mm sat_sub(Mm a, Mm b) { return a > b ? a - b : 0; }
constexpr Mm sat_add(Mm a, Mm b) { return a > kMaxMm - b ? kMaxMm : a + b; }
constexpr std::uint64_t sat_add64(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}
constexpr std::uint64_t sat_mul64(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}
constexpr Mm sat_mul(Mm a, Mm b) {
    const std::uint64_t p = static_cast<std::uint64_t>(a) * b;
    return p > kMaxMm ? kMaxMm : static_cast<Mm>(p);
}
constexpr Mm sat_mm(std::uint64_t v) { return v > kMaxMm ? kMaxMm : static_cast<Mm>(v); }
constexpr Mm2 area_of(Mm w, Mm h) { return static_cast<Mm2>(w) * h; }

// An axis-parallel rectangle, x along the width, y along the height.
struct Rect {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;

    constexpr std::uint64_t right() const { return static_cast<std::uint64_t>(x) + width; }
    constexpr std::uint64_t top() const { return static_cast<std::uint64_t>(y) + height; }
    constexpr Mm2 area() const { return area_of(width, height); }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace korva
