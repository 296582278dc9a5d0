#pragma once

// Consistency checks of sheet layouts, apart from the packers: used by the tests, the benchmark
// harness and the packers' own tests. Each check returns the first violation as a text.

#include <expected>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "model/layout.hpp"
#include "model/units.hpp"

namespace korva::packer {


// What a layout is checked against besides itself.
struct LayoutRules {
    // The sheet's kerf: every two pieces lie at least this far apart on one axis, and every cut
    // of the tree has it.
    Mm kerf = 0;
    // Guillotine mode: the layout must have a cut tree.
    bool require_tree = false;
};

// One sheet layout: repeat count at least 1; every placement inside the usable rectangle (the
// sheet less the recorded edge trim), with sides above 0, cut orders 1..n, its one cut-out
// given alike as `cutout` and in `cutouts`; the solid parts of every two placements (cut-outs
// respected) at least the kerf apart; waste percent and usable offcut area as the placements
// and offcuts give them; an uncut full sheet only without cuts. With a cut tree: a well-formed
// guillotine tree over the usable rectangle whose cuts have the sheet's kerf, whose Piece
// leaves are exactly the placements, whose usable Waste leaves hold every generated offcut,
// and whose cut tally (with the trim cuts of a trimmed stock sheet) is the layout's cut count
// and length. Without a tree: the cut numbers of the free-cut estimate.
Result<void> check_layout(const CuttingTemplate& layout, const LayoutRules& rules);

// A whole plan: every panel id placed (repeat count x copies per sheet) exactly as often as the
// pieces want it, and no other id placed.
Result<void> check_plan_demand(const std::vector<CuttingTemplate>& plan,
                              const std::vector<PanelSpec>& pieces);

}  // namespace korva::packer
