#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

#include "model/directions.hpp"
#include "model/units.hpp"

namespace korva::model {

// Which way a grain (or a wanted lay axis) runs once AUTO is settled. The values are the
// one-byte orientation codes of the JSON forms: 0 horizontal, 1 vertical, 2 none.
enum class ResolvedGrain : std::uint8_t { HORIZONTAL = 0, VERTICAL = 1, NONE = 2 };

// An AUTO grain runs along the longer side of the whole sheet: VERTICAL when it is narrower than
// tall, HORIZONTAL otherwise (a square too).
constexpr ResolvedGrain grain_along_longer_side(Mm width, Mm height) {
    return width < height ? ResolvedGrain::VERTICAL : ResolvedGrain::HORIZONTAL;
}

// A sheet, offcut or stock row: anything with a grain direction, a grain flag and a size.
template <class S>
concept GrainedShape = requires(const S& s) {
    { s.grain_direction } -> std::convertible_to<GrainDirection>;
    { s.has_grain } -> std::convertible_to<bool>;
    { s.width } -> std::convertible_to<Mm>;
    { s.height } -> std::convertible_to<Mm>;
};

// HORIZONTAL and VERTICAL stay; AUTO with grain follows the longer side; NONE and AUTO without
// grain give NONE.
template <GrainedShape S>
constexpr ResolvedGrain resolved_grain(const S& s) {
    switch (s.grain_direction) {
        case GrainDirection::HORIZONTAL:
            return ResolvedGrain::HORIZONTAL;
        case GrainDirection::VERTICAL:
            return ResolvedGrain::VERTICAL;
        case GrainDirection::NONE:
            return ResolvedGrain::NONE;
        case GrainDirection::AUTO:
            break;
    }
    return s.has_grain ? grain_along_longer_side(s.width, s.height) : ResolvedGrain::NONE;
}

// Whether a grain is fixed before any size is known: HORIZONTAL, VERTICAL, or AUTO with grain.
constexpr bool is_grained(GrainDirection direction, bool has_grain) {
    return direction == GrainDirection::HORIZONTAL || direction == GrainDirection::VERTICAL ||
           (direction == GrainDirection::AUTO && has_grain);
}

constexpr GrainDirection direction_of(ResolvedGrain grain) {
    switch (grain) {
        case ResolvedGrain::HORIZONTAL:
            return GrainDirection::HORIZONTAL;
        case ResolvedGrain::VERTICAL:
            return GrainDirection::VERTICAL;
        case ResolvedGrain::NONE:
            break;
    }
    return GrainDirection::NONE;
}

constexpr std::optional<CutAxis> axis_of(ResolvedGrain grain) {
    switch (grain) {
        case ResolvedGrain::HORIZONTAL:
            return CutAxis::HORIZONTAL;
        case ResolvedGrain::VERTICAL:
            return CutAxis::VERTICAL;
        case ResolvedGrain::NONE:
            break;
    }
    return std::nullopt;
}

// An orientation code read from outside: any code other than 0 and 1 counts as no grain.
constexpr ResolvedGrain grain_of_code(std::uint8_t code) {
    if (code == 0) return ResolvedGrain::HORIZONTAL;
    if (code == 1) return ResolvedGrain::VERTICAL;
    return ResolvedGrain::NONE;
}

}  // namespace korva::model
