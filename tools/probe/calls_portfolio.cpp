// The packer entry, with its inputs as the optimisation driver passes them.

#include <string>
#include <vector>

#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/packer.hpp"
#include "registry.hpp"

using namespace korva;

// Hands one packing request to the packer entry and writes the templates it returns, or fails with
// the packer's message. The first unreadable input ends the call, so the packer runs only on a
// complete request. Mode, stock order, main sheet, stock and pieces are required. The main sheet
// is a separate input and is not added to the stock list here.
KORVA_PROBE_CALL(pack_portfolio, [](const json::Value& in) -> Result<std::string> {
    auto cutting_mode = probe::input<CuttingMode>(in, "cutting_mode");
    if (!cutting_mode) return json::failure(cutting_mode.error());
    auto order = probe::input<StockUsageOrder>(in, "stock_usage_order");
    if (!order) return json::failure(order.error());
    auto main_sheet = probe::input<StockSheet>(in, "main_sheet");
    if (!main_sheet) return json::failure(main_sheet.error());
    auto stock = probe::input<std::vector<StockSheet>>(in, "stock");
    if (!stock) return json::failure(stock.error());
    auto offcuts = probe::input_or<std::vector<OffcutSheet>>(in, "offcuts", {});
    if (!offcuts) return json::failure(offcuts.error());
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    // The three weights default to 0, so a caller names just those it wants to count.
    auto cut_weight = probe::input_or<double>(in, "cut_weight", 0.0);
    if (!cut_weight) return json::failure(cut_weight.error());
    auto uncut_weight = probe::input_or<double>(in, "uncut_weight", 0.0);
    if (!uncut_weight) return json::failure(uncut_weight.error());
    auto template_weight = probe::input_or<double>(in, "template_weight", 0.0);
    if (!template_weight) return json::failure(template_weight.error());
    // Defaults to true, so a caller must pass false to keep column generation out.
    auto allow_cg = probe::input_or<bool>(in, "allow_column_generation", true);
    if (!allow_cg) return json::failure(allow_cg.error());

    auto templates = packer::pack_portfolio({
        .cutting_mode = *cutting_mode,
        .stock_usage_order = *order,
        .main_sheet = *main_sheet,
        .stock = *stock,
        .offcuts = *offcuts,
        .pieces = *pieces,
        .weights = {.cut_weight = *cut_weight,
                    .uncut_weight = *uncut_weight,
                    .template_weight = *template_weight},
        .allow_column_generation = *allow_cg,
    });
    if (!templates) return json::failure(templates.error().message());
    return probe::write(*templates);
});
