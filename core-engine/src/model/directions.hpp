/*
 * Names the directions used for sheet grain, laying and cut lines, and gives each enum its JSON
 * names and display texts. Both arrays list the enumerators in declared order, so a new enumerator
 * needs an entry at the same place in each and a larger array size.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "json/field_table.hpp"

namespace korva {

enum class GrainDirection : std::uint8_t { AUTO, NONE, HORIZONTAL, VERTICAL };
enum class LayDirection : std::uint8_t { AUTO, HORIZONTAL, VERTICAL };
// A horizontal line lies at a y position, a vertical line at an x position.
enum class CutAxis : std::uint8_t { HORIZONTAL, VERTICAL };

}  // namespace korva

template <>
struct korva::json::EnumNames<korva::GrainDirection> {
    static constexpr std::array<std::string_view, 4> names{"AUTO", "NONE", "HORIZONTAL", "VERTICAL"};
    static constexpr std::array<std::string_view, 4> texts{"Auto", "None", "Horizontal", "Vertical"};
};
template <>
struct korva::json::EnumNames<korva::LayDirection> {
    // HORIZONTAL is 1 here but 2 in GrainDirection, which has NONE before it.
    static constexpr std::array<std::string_view, 3> names{"AUTO", "HORIZONTAL", "VERTICAL"};
    static constexpr std::array<std::string_view, 3> texts{"Auto", "Horizontal", "Vertical"};
};
template <>
struct korva::json::EnumNames<korva::CutAxis> {
    static constexpr std::array<std::string_view, 2> names{"HORIZONTAL", "VERTICAL"};
    static constexpr std::array<std::string_view, 2> texts{"Horizontal", "Vertical"};
};
