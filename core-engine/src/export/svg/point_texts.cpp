/*
 * Formats outline points as text and leaves the caller's vector empty, since the points arrive by
 * rvalue reference.
 */
#include "export/svg/point_texts.hpp"

#include <fmt/format.h>

namespace korva::svg {

std::vector<std::string> point_texts(std::vector<model::OutlinePoint>&& points) {
    std::vector<std::string> texts;
    texts.reserve(points.size());
    for (const model::OutlinePoint& p : points) texts.push_back(fmt::format("{},{}", p.x, p.y));
    points.clear();
    return texts;
}

}  // namespace korva::svg
