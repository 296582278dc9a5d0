#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "model/units.hpp"

namespace korva::panelizer {

struct SubdivisionNode;

// One rectangular piece of an area.
struct SubdivisionLeaf {
    Mm width = 0;
    Mm height = 0;

    friend bool operator==(const SubdivisionLeaf&, const SubdivisionLeaf&) = default;
};

// Children laid one after the other: along x when `along_x` (a row: widths add up, the height is
// the first child's), along y otherwise (a column: heights add up, the width is the first child's).
struct SubdivisionSplit {
    std::vector<SubdivisionNode> children;
    bool along_x = false;

    friend bool operator==(const SubdivisionSplit& a, const SubdivisionSplit& b);
};

// A node of an area's subdivision tree. A plain value: it owns its children and copies deeply.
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
};

inline bool operator==(const SubdivisionSplit& a, const SubdivisionSplit& b) {
    return a.along_x == b.along_x && a.children == b.children;
}

}  // namespace korva::panelizer
