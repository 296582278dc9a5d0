#pragma once

// Turning the chosen option of every area of a plan into the plan's panels and one assembly map
// per area, checking that every piece can be cut from one of the stock sheets.

#include <span>
#include <vector>

#include "model/area.hpp"
#include "model/assembly.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "panelizer/area_option.hpp"

namespace korva::panelizer {

struct MaterializedPlan {
    // Larger net area first, then wider, then id.
    std::vector<PanelSpec> panels;
    // One per materialised area, in area order.
    std::vector<AssemblyMap> assembly_maps;

    friend bool operator==(const MaterializedPlan&, const MaterializedPlan&) = default;
};

// The plan of one option per area, in area order; only the first min(areas, options) areas are
// materialised. Panels shared by several areas add up their areas' quantities. A piece that no
// sheet can give fails the whole plan with NoFeasiblePacking.
EngineResult<MaterializedPlan> build_subdivision_tree(std::span<const StockSheet> sheets,
                                                      std::span<const TargetArea> areas,
                                                      std::span<const AreaOption> options);

}  // namespace korva::panelizer
