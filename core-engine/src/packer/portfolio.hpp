#pragma once

// The steps of the packer entry: whole plates, the offcut portfolio and the stock-usage order.
// Callers outside the packers use packer/packer.hpp.

#include <string>
#include <vector>

#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/packer.hpp"
#include "packer/packing_measures.hpp"
#include "packer/stop_request.hpp"

namespace korva::packer {

// One offcut layout taken by the offcut portfolio.
struct OffcutUsage {
    std::string offcut_id;
    // The layout's used area over the offcut's area.
    double fill_ratio = 0.0;

    friend bool operator==(const OffcutUsage&, const OffcutUsage&) = default;
};

struct UsageOrderPlan {
    std::vector<CuttingTemplate> templates;
    std::vector<OffcutUsage> usages;
};

// The pieces packed in the order the stock-usage order sets: whole plates, offcuts and plates
// to be cut, with the plates-first order's tail moved onto offcuts when they take it all.
EngineResult<UsageOrderPlan> pack_by_usage_order(const PortfolioInput& input);

// A panel without cut-outs exactly the size of an untrimmed plate takes whole plates, uncut,
// as far as the caps allow. Emptied pieces leave the wanted list.
void take_whole_sheets(const std::vector<StockSheet>& stock, RemainingCaps& caps,
                       std::vector<PanelSpec>& wanted, std::vector<CuttingTemplate>& templates);

// Fills offcuts one layout per pass, the least wasteful layout first, each repeated on
// identical offcuts as demand allows; what no offcut takes stays wanted.
std::vector<OffcutUsage> offcut_portfolio(CuttingMode cutting_mode, const StockSheet& main_sheet,
                                          const std::vector<OffcutSheet>& offcuts,
                                          std::vector<PanelSpec>& wanted,
                                          std::vector<CuttingTemplate>& templates);

// Whether pieces may be turned on an offcut: its own grain when set, else the main sheet's.
bool offcut_grain_locked(const OffcutSheet& offcut, const StockSheet& main_sheet);

// Measures of a template list that the entry compares plans by.
struct PlanMeasures {
    // Plates cut or used whole (saturating).
    Count plate_count = 0;
    double plate_cost = 0.0;
    // Offcut sheets used (saturating).
    Count offcut_sheet_count = 0;
};
PlanMeasures plan_measures(const std::vector<CuttingTemplate>& templates);

}  // namespace korva::packer
