#pragma once

#include <string>
#include <vector>

#include "model/geometry.hpp"

namespace korva::svg {

// Each point as "{x},{y}" in decimal; the writer joins them into a polygon's `points`.
std::vector<std::string> point_texts(std::vector<model::OutlinePoint>&& points);

}  // namespace korva::svg
