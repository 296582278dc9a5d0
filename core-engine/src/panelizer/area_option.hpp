#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "json/record.hpp"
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

    static constexpr std::string_view json_name = "NotchedPiece";
    static constexpr auto json_fields() {
        using S = NotchedPiece;
        return std::tuple{
            json::field("cutouts", &S::cutouts, json::defaulted),
            json::field("x", &S::x),
            json::field("y", &S::y),
            json::field("width", &S::width),
            json::field("height", &S::height),
        };
    }
};

// A subtree whose corner sits at (x, y) of the area.
struct PlacedTree {
    Mm x = 0;
    Mm y = 0;
    SubdivisionNode node;

    friend bool operator==(const PlacedTree&, const PlacedTree&) = default;

    static constexpr std::string_view json_name = "PlacedTree";
    static constexpr auto json_fields() {
        using S = PlacedTree;
        return std::tuple{
            json::field("x", &S::x),
            json::field("y", &S::y),
            json::field("node", &S::node),
        };
    }
};

// The whole area as one subdivision tree from its corner (0, 0).
struct TreeOption {
    SubdivisionNode root;

    friend bool operator==(const TreeOption&, const TreeOption&) = default;

    // Written as the tree itself: {"Tree":{"Leaf":{...}}}.
    static constexpr std::string_view json_name = "Tree";
    static constexpr auto json_newtype = &TreeOption::root;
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

    static constexpr std::string_view json_name = "Layout";
    static constexpr auto json_fields() {
        using S = LayoutOption;
        return std::tuple{
            json::field("notched_pieces", &S::notched_pieces, json::defaulted),
            json::field("placed_trees", &S::placed_trees, json::defaulted),
            json::field("course_aligned", &S::course_aligned, json::defaulted),
            json::field("orientation", &S::orientation, json::defaulted),
        };
    }
};

// One way of covering one target area that the panelizer offers to the search. Written
// externally tagged: {"Tree":<SubdivisionNode>} or {"Layout":{...}}.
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

    static constexpr std::string_view json_name = "AreaOption";
    static constexpr std::array<std::string_view, 2> json_variant_names{"Tree", "Layout"};
    static constexpr auto json_variant_member = &AreaOption::option;
};

// Option equality: two trees with equal nodes; two layouts with equal `course_aligned`, equal
// notched pieces in order (cut-out ids included), equal placed trees in order and equal
// `orientation`. A tree never equals a layout.
bool area_option_eq(const AreaOption& a, const AreaOption& b);
// Whether two trees differ: leaves by size, splits by axis and children in order.
bool subdivision_node_ne(const SubdivisionNode& a, const SubdivisionNode& b);
// Whether the first `count` placed trees of both lists are equal (position and node); false when
// either list is shorter than `count`.
bool placed_trees_eq(const std::vector<PlacedTree>& a, const std::vector<PlacedTree>& b,
                     std::size_t count);
// Appends the option unless an equal one is already in the list.
void append_unique_option(std::vector<AreaOption>& options, AreaOption option);
// Whether some node of the list equals `node`.
bool contains_node(const SubdivisionNode& node, const std::vector<SubdivisionNode>& list);

}  // namespace korva::panelizer
