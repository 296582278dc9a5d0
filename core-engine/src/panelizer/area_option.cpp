/*
 * Compares the panelizer's options by value and keeps lists free of repeats, each lookup being a
 * linear scan with the types' own equality.
 */
#include "panelizer/area_option.hpp"

#include <algorithm>
#include <utility>

namespace korva::panelizer {

bool area_option_eq(const AreaOption& a, const AreaOption& b) {
    return a == b;
}

bool subdivision_node_ne(const SubdivisionNode& a, const SubdivisionNode& b) {
    return !(a == b);
}

bool placed_trees_eq(const std::vector<PlacedTree>& a, const std::vector<PlacedTree>& b,
                     std::size_t count) {
    // The length test keeps both ranges below within bounds; a count of zero compares nothing and
    // gives true.
    if (a.size() < count || b.size() < count) return false;
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin());
}

void append_unique_option(std::vector<AreaOption>& options, AreaOption option) {
    if (std::find(options.begin(), options.end(), option) == options.end()) {
        options.push_back(std::move(option));
    }
}

bool contains_node(const SubdivisionNode& node, const std::vector<SubdivisionNode>& list) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

}  // namespace korva::panelizer
