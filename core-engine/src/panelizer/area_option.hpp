#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "model/area.hpp"
#include "model/units.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {

// A piece given by its rectangle in area coordinates, less its cut-outs (in the piece's frame).
struct NotchedPiece {
    std::vector<VoidRect> cutouts;
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;

    friend bool operator==(const NotchedPiece&, const NotchedPiece&) = default;
};

// A subtree whose corner sits at (x, y) of the area.
struct PlacedTree {
    Mm x = 0;
    Mm y = 0;
    SubdivisionNode node;

    friend bool operator==(const PlacedTree&, const PlacedTree&) = default;
};

// The whole area as one subdivision tree from its corner (0, 0).
struct TreeOption {
    SubdivisionNode root;

    friend bool operator==(const TreeOption&, const TreeOption&) = default;
};

// A fixed layout of explicit pieces and placed subtrees.
struct LayoutOption {
    std::vector<NotchedPiece> notched_pieces;
    std::vector<PlacedTree> placed_trees;
    // Set by course-aligned panelizing only.
    bool course_aligned = false;
    // Which way the courses run: 0 horizontal, 1 vertical, 2 not fixed.
    std::uint8_t orientation = 2;

    friend bool operator==(const LayoutOption&, const LayoutOption&) = default;
};

// One way of covering one target area that the panelizer offers to the search.
struct AreaOption {
    using Alternatives = std::variant<TreeOption, LayoutOption>;
    Alternatives option;

    AreaOption() = default;
    AreaOption(TreeOption o) : option(std::move(o)) {}
    AreaOption(LayoutOption o) : option(std::move(o)) {}

    static AreaOption tree(SubdivisionNode root) { return TreeOption{std::move(root)}; }

    const TreeOption* as_tree() const { return std::get_if<TreeOption>(&option); }
    const LayoutOption* as_layout() const { return std::get_if<LayoutOption>(&option); }
    TreeOption* as_tree() { return std::get_if<TreeOption>(&option); }
    LayoutOption* as_layout() { return std::get_if<LayoutOption>(&option); }

    friend bool operator==(const AreaOption&, const AreaOption&) = default;
};

}  // namespace korva::panelizer
