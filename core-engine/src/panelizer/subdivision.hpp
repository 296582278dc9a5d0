#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "model/units.hpp"

namespace korva::panelizer {

struct SubdivisionNode;

// One rectangular piece of an area.
struct SubdivisionLeaf {
    Mm width = 0;
    Mm height = 0;

    friend bool operator==(const SubdivisionLeaf&, const SubdivisionLeaf&) = default;

    static constexpr std::string_view json_name = "Leaf";
    static constexpr auto json_fields() {
        using S = SubdivisionLeaf;
        return std::tuple{json::field("width", &S::width), json::field("height", &S::height)};
    }
};

// Children laid one after the other: along x when `along_x` (a row: widths add up, the height is
// the first child's), along y otherwise (a column: heights add up, the width is the first child's).
struct SubdivisionSplit {
    std::vector<SubdivisionNode> children;
    bool along_x = false;

    friend bool operator==(const SubdivisionSplit& a, const SubdivisionSplit& b);

    static constexpr std::string_view json_name = "Split";
    static constexpr auto json_fields();
};

// A node of an area's subdivision tree. A plain value: it owns its children and copies deeply.
// Written externally tagged: {"Leaf":{"width":600,"height":1200}} or
// {"Split":{"children":[...],"along_x":true}}.
struct SubdivisionNode {
    using Alternatives = std::variant<SubdivisionLeaf, SubdivisionSplit>;
    Alternatives node;

    SubdivisionNode() = default;
    SubdivisionNode(SubdivisionLeaf n) : node(n) {}
    SubdivisionNode(SubdivisionSplit n) : node(std::move(n)) {}

    static SubdivisionNode leaf(Mm width, Mm height) { return SubdivisionLeaf{width, height}; }
    static SubdivisionNode split(std::vector<SubdivisionNode> children, bool along_x) {
        return SubdivisionSplit{std::move(children), along_x};
    }
    static SubdivisionNode row(std::vector<SubdivisionNode> children) {
        return split(std::move(children), true);
    }
    static SubdivisionNode column(std::vector<SubdivisionNode> children) {
        return split(std::move(children), false);
    }

    const SubdivisionLeaf* as_leaf() const { return std::get_if<SubdivisionLeaf>(&node); }
    const SubdivisionSplit* as_split() const { return std::get_if<SubdivisionSplit>(&node); }
    SubdivisionLeaf* as_leaf() { return std::get_if<SubdivisionLeaf>(&node); }
    SubdivisionSplit* as_split() { return std::get_if<SubdivisionSplit>(&node); }

    friend bool operator==(const SubdivisionNode&, const SubdivisionNode&) = default;

    static constexpr std::string_view json_name = "SubdivisionNode";
    static constexpr std::array<std::string_view, 2> json_variant_names{"Leaf", "Split"};
};

constexpr auto SubdivisionSplit::json_fields() {
    using S = SubdivisionSplit;
    return std::tuple{json::field("children", &S::children), json::field("along_x", &S::along_x)};
}

inline bool operator==(const SubdivisionSplit& a, const SubdivisionSplit& b) {
    return a.along_x == b.along_x && a.children == b.children;
}

}  // namespace korva::panelizer
