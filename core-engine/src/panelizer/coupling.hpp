#pragma once

// Coupling across areas: when the leading options of the areas cut pieces of length L, a sheet
// side minus L and a kerf is left over; an option with exactly that rest as one of its two courses
// lets one sheet serve pieces of two areas.

#include <cstddef>
#include <vector>

#include "model/area.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"

namespace korva::panelizer {

// Seed lengths are collected until the set holds this many (a leaf adds up to two, so 17 at
// most), from the first few options of each area.
inline constexpr std::size_t kCouplingSeedLengths = 16;
inline constexpr std::size_t kCouplingOptionsInspected = 4;
// An area's shortlist takes coupled options only while it holds fewer than this.
inline constexpr std::size_t kShortlistCap = 16;

// Adds two-course `Tree` options to the shortlists (one per area, in the areas' order) of the
// areas that qualify; returns how many were added.
std::size_t couple_area_options(const std::vector<StockSheet>& sheets,
                                const std::vector<TargetArea>& areas,
                                std::vector<std::vector<AreaOption>>& shortlists);

}  // namespace korva::panelizer
