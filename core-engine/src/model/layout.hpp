/*
 * Describes what is cut and how: the panels wanted, the pieces placed on a sheet, the cut tree,
 * and the template that joins them for a number of identical sheets. GuillotineNode wraps a
 * variant of piece, waste and split, and a split holds two further nodes, which makes the tree
 * recursive. Trees are built from the leaves up with the static helpers and read through rect()
 * and the as_ accessors. These types store what they are given and do not check that children fill
 * their parent or that placements agree with the tree.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "json/box.hpp"
#include "json/field_table.hpp"
#include "json/result.hpp"
#include "model/area.hpp"
#include "model/directions.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva {

// One kind of panel to cut, with how many the plan needs.
struct PanelSpec {
    // Final tie-break of panelizer::by_net_area_desc, after net area and width.
    std::string id;
    Mm width = 0;
    Mm height = 0;
    Count quantity = 0;
    bool rotatable = false;
    // Equality looks at this and `cutouts` one by one, so the same hole stored in the other field
    // makes two specs differ.
    std::optional<VoidRect> cutout;
    std::vector<VoidRect> cutouts;

    friend bool operator==(const PanelSpec&, const PanelSpec&) = default;

    static constexpr std::string_view json_name = "PanelSpec";
    static constexpr auto json_fields() {
        using S = PanelSpec;
        // A spec must give the five plain fields; the cut-outs may be missing, and are not written
        // when there are none.
        return std::tuple{
            json::field("id", &S::id),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("quantity", &S::quantity),
            json::field("rotatable", &S::rotatable),
            json::field("cutout", &S::cutout, json::defaulted, json::omit_when_none),
            json::field("cutouts", &S::cutouts, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(PanelSpec)
};

// One piece on one sheet of a layout; sizes as laid (after turning).
struct PlacedPiece {
    std::string panel_id;
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    // The sides are already exchanged when this is set, so they must not be swapped again: a 600 x
    // 400 panel that was turned has width 400, height 600 and rotated true.
    bool rotated = false;
    // Position in the sheet's cutting sequence, from 1.
    Mm cut_order = 0;
    std::optional<VoidRect> cutout;
    std::vector<VoidRect> cutouts;
    std::vector<std::string> assigned_codes;

    // The outer rectangle, cut-outs not taken off. It is built from the fields at each call, so it
    // follows later changes to them.
    Rect rect() const { return Rect{x, y, width, height}; }
    friend bool operator==(const PlacedPiece&, const PlacedPiece&) = default;

    static constexpr std::string_view json_name = "PlacedPiece";
    static constexpr auto json_fields() {
        using S = PlacedPiece;
        return std::tuple{
            json::field("panel_id", &S::panel_id),
            json::field("x", &S::x),
            json::field("y", &S::y),
            json::field("width", &S::width),
            json::field("height", &S::height),
            json::field("rotated", &S::rotated),
            json::field("cut_order", &S::cut_order),
            json::field("cutout", &S::cutout, json::defaulted, json::omit_when_none),
            json::field("cutouts", &S::cutouts, json::defaulted, json::omit_when_empty),
            json::field("assigned_codes", &S::assigned_codes, json::defaulted,
                        json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(PlacedPiece)
};

// Declared ahead because SplitNode names it in its boxes, while GuillotineNode itself needs the
// complete SplitNode for its variant.
struct GuillotineNode;

// Cut-tree leaf: a piece of a panel.
struct PieceNode {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    std::string panel_id;
    bool rotated = false;

    Rect rect() const { return Rect{x, y, width, height}; }
    friend bool operator==(const PieceNode&, const PieceNode&) = default;

    // The tag of this node in the JSON; it also stands in GuillotineNode::json_variant_names, and
    // the two spellings must stay equal.
    static constexpr std::string_view json_name = "Piece";
    static constexpr auto json_fields() {
        using S = PieceNode;
        return std::tuple{
            json::field("x", &S::x),           json::field("y", &S::y),
            json::field("width", &S::width),   json::field("height", &S::height),
            json::field("panel_id", &S::panel_id), json::field("rotated", &S::rotated),
        };
    }
};

// Cut-tree leaf: left over; a side may be 0 (a remainder eaten by the kerf).
struct WasteNode {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;

    // Can be empty: a cut at 998 with a kerf of 4 in a width of 1000 leaves nothing beyond the
    // kerf, so the waste has width 0. Code that divides by a side or an area must allow for that.
    Rect rect() const { return Rect{x, y, width, height}; }
    friend bool operator==(const WasteNode&, const WasteNode&) = default;

    static constexpr std::string_view json_name = "Waste";
    static constexpr auto json_fields() {
        using S = WasteNode;
        return std::tuple{
            json::field("x", &S::x),
            json::field("y", &S::y),
            json::field("width", &S::width),
            json::field("height", &S::height),
        };
    }
};

// One straight cut right through the rectangle: VERTICAL along x = cut_pos, HORIZONTAL along
// y = cut_pos; `first` lies on the lower side, `second` begins `kerf` beyond the cut.
struct SplitNode {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    CutAxis axis = CutAxis::VERTICAL;
    // A coordinate on the same axis as x or y, not a distance from the node's edge. For a VERTICAL
    // cut at 600 with a kerf of 4 in a node from x = 0 to 1000, `first` is 600 wide and `second`
    // starts at 604 with 396 left.
    Mm cut_pos = 0;
    Mm kerf = 0;
    // Boxed because a node cannot contain itself by value: the variant in GuillotineNode stores
    // the SplitNode directly.
    json::Box<GuillotineNode> first;
    json::Box<GuillotineNode> second;

    // The whole rectangle before the cut, so it covers both children and the kerf between them.
    Rect rect() const { return Rect{x, y, width, height}; }
    friend bool operator==(const SplitNode&, const SplitNode&) = default;

    static constexpr std::string_view json_name = "Split";
    static constexpr auto json_fields() {
        using S = SplitNode;
        return std::tuple{
            json::field("x", &S::x),           json::field("y", &S::y),
            json::field("width", &S::width),   json::field("height", &S::height),
            json::field("axis", &S::axis),     json::field("cut_pos", &S::cut_pos),
            json::field("kerf", &S::kerf),     json::field("first", &S::first),
            json::field("second", &S::second),
        };
    }
};

// A node of a sheet's cut tree, written externally tagged: {"Split":{...}}.
struct GuillotineNode {
    using Alternatives = std::variant<PieceNode, WasteNode, SplitNode>;
    // The order of the alternatives must match json_variant_names.
    Alternatives node;

    // Gives a piece of size 0 with an empty panel id, the variant's first alternative, and not an
    // empty state. A missing tree is expressed by std::optional, as in CuttingTemplate.
    GuillotineNode() = default;
    // These constructors are implicit, which lets the helpers below return a plain node struct.
    GuillotineNode(PieceNode n) : node(std::move(n)) {}
    GuillotineNode(WasteNode n) : node(std::move(n)) {}
    GuillotineNode(SplitNode n) : node(std::move(n)) {}

    // Takes `r` as laid; `rotated` is only recorded and does not exchange the sides.
    static GuillotineNode piece(Rect r, std::string panel_id, bool rotated) {
        // Filled by position, so the values must follow the member order of PieceNode. The four
        // lengths share one type, and a mix-up among them would compile.
        return PieceNode{r.x, r.y, r.width, r.height, std::move(panel_id), rotated};
    }
    static GuillotineNode waste(Rect r) { return WasteNode{r.x, r.y, r.width, r.height}; }
    // The caller works out both halves, with the kerf left out between them. They are taken by
    // value and moved in, so passing a subtree with std::move avoids copying it.
    static GuillotineNode split(Rect r, CutAxis axis, Mm cut_pos, Mm kerf, GuillotineNode first,
                                GuillotineNode second) {
        return SplitNode{r.x,     r.y,  r.width,          r.height,         axis,
                         cut_pos, kerf, std::move(first), std::move(second)};
    }

    Rect rect() const {
        // Needs each alternative to have a rect() with the same return type, so a new node kind
        // must supply one.
        return std::visit([](const auto& n) { return n.rect(); }, node);
    }
    // Null when the node holds another kind, so trying the accessors in turn tells the kinds
    // apart. The pointer leads into this node and is no longer valid once the node is destroyed or
    // given another kind.
    const PieceNode* as_piece() const { return std::get_if<PieceNode>(&node); }
    const WasteNode* as_waste() const { return std::get_if<WasteNode>(&node); }
    const SplitNode* as_split() const { return std::get_if<SplitNode>(&node); }
    PieceNode* as_piece() { return std::get_if<PieceNode>(&node); }
    WasteNode* as_waste() { return std::get_if<WasteNode>(&node); }
    SplitNode* as_split() { return std::get_if<SplitNode>(&node); }

    // Nodes of different kinds are unequal even when their rectangles match; the fields are
    // compared only within one kind.
    friend bool operator==(const GuillotineNode&, const GuillotineNode&) = default;

    static constexpr std::string_view json_name = "GuillotineNode";
    // Position i names alternative i of the variant: a SplitNode has index 2 and is tagged
    // "Split".
    static constexpr std::array<std::string_view, 3> json_variant_names{"Piece", "Waste", "Split"};

    static Result<GuillotineNode> from_value_boxed(const json::Value& v);
    static Result<std::optional<GuillotineNode>> from_value_optional(const json::Value& v);
    std::string to_json() const;
};

// One sheet layout: the stock it is cut from, how many sheets are cut the same way, the pieces,
// the cut tree, and its waste and cut totals.
struct CuttingTemplate {
    std::string template_id;
    // Among templates of the same kind, fresh or offcut, solver::by_template_rank puts the higher
    // count first.
    Count repeat_count = 0;
    std::vector<PlacedPiece> placements;
    // none for a layout that is not a guillotine tree.
    std::optional<GuillotineNode> bsp_tree;
    // NaN sorts after every number both when low waste comes first and when high waste does.
    double waste_percent = 0.0;
    // For one sheet: solver::plan_usable_offcut_area multiplies it by repeat_count, so 500000 on 3
    // copies adds 1500000 to the plan.
    Mm2 usable_offcut_area_mm2 = 0;
    Mm sheet_width = 0;
    Mm sheet_height = 0;
    std::optional<std::string> source_sheet_id;
    bool is_offcut = false;
    double sheet_cost = 0.0;
    // None and 0 differ: they compare unequal, and none drops the key from the output.
    std::optional<Mm> edge_trim;
    std::vector<OffcutSheet> generated_offcuts;
    Count cut_count = 0;
    // Held in 64 bits, since the cuts of a sheet added up can exceed the range of a single Mm
    // length.
    std::uint64_t cut_length_mm = 0;
    bool is_uncut_full_sheet = false;

    friend bool operator==(const CuttingTemplate&, const CuttingTemplate&) = default;

    static constexpr std::string_view json_name = "CuttingTemplate";
    static constexpr auto json_fields() {
        using S = CuttingTemplate;
        // The order of the entries matters as well as the keys, because the array form has no keys
        // to tell its elements apart.
        return std::tuple{
            json::field("template_id", &S::template_id),
            json::field("repeat_count", &S::repeat_count),
            json::field("placements", &S::placements),
            // The array form needs this element (null or a tree); the object form does not.
            json::field("bsp_tree", &S::bsp_tree, json::optional),
            json::field("waste_percent", &S::waste_percent),
            json::field("usable_offcut_area_mm2", &S::usable_offcut_area_mm2),
            json::field("sheet_width", &S::sheet_width, json::defaulted),
            json::field("sheet_height", &S::sheet_height, json::defaulted),
            json::field("source_sheet_id", &S::source_sheet_id, json::defaulted,
                        json::omit_when_none),
            json::field("is_offcut", &S::is_offcut, json::defaulted),
            json::field("sheet_cost", &S::sheet_cost, json::defaulted),
            json::field("edge_trim", &S::edge_trim, json::defaulted, json::omit_when_none),
            json::field("generated_offcuts", &S::generated_offcuts, json::defaulted),
            json::field("cut_count", &S::cut_count, json::defaulted),
            json::field("cut_length_mm", &S::cut_length_mm, json::defaulted),
            json::field("is_uncut_full_sheet", &S::is_uncut_full_sheet, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(CuttingTemplate)
    KORVA_JSON_ARGUMENT(CuttingTemplate)
};

}  // namespace korva
