#pragma once

// The search's list steps: the stock made from offcuts, the lists of a candidate record, and the
// nodes a search move puts into a subdivision tree.

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/assembly.hpp"
#include "model/directions.hpp"
#include "model/layout.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::solver {

// (width, height).
using SheetSize = std::pair<Mm, Mm>;

// ---- stock and offcut lists ---------------------------------------------------------------

// The offcuts turned to the settled grain of a sheet; the direction of an AUTO offcut is settled
// here.
std::vector<OffcutSheet> normalize_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           model::ResolvedGrain sheet_grain);

// Summed quantities of the available offcuts by (width, height, direction).
using OffcutQuantities = std::map<std::tuple<Mm, Mm, GrainDirection>, Count>;
// One virtual stock sheet "voff-{w}x{h}" per entry, in key order, capped at the entry's quantity,
// free of cost and trim, with the kerf and minimum offcut of `sheet`.
std::vector<StockSheet> offcut_stock_sheets(const OffcutQuantities& quantities,
                                            const StockSheet& sheet);

// Counts of the offcuts a plan leaves, by (width, height, grained).
using GeneratedOffcutCounts = std::map<std::tuple<Mm, Mm, bool>, Count>;
// One unnamed offcut per entry, in key order; a grained one takes `direction` (AUTO for NONE).
std::vector<OffcutSheet> collect_generated_offcuts(const GeneratedOffcutCounts& counts,
                                                   GrainDirection direction);

// The sizes of the first n offcuts (all when there are fewer).
std::vector<SheetSize> first_offcut_sizes(const std::vector<OffcutSheet>& offcuts, std::size_t n);

// ---- candidate record lists ---------------------------------------------------------------

// Sheets of a plan by (sheet id, width, height); ids compare byte by byte.
using SheetUsageKey = std::tuple<std::string, Mm, Mm>;
struct SheetUsageTally {
    Count count = 0;
    double unit_cost = 0.0;

    friend bool operator==(const SheetUsageTally&, const SheetUsageTally&) = default;
};
using SheetUsageMap = std::map<SheetUsageKey, SheetUsageTally>;
std::vector<SheetUsageSummary> collect_sheet_usage(const SheetUsageMap& usage);

// A panel's value per square metre of its net area, with its size.
struct PanelValue {
    // The value density: value per m² of net panel; the ordering `solver::by_weight_desc` reads it.
    double weight = 0.0;
    Mm width = 0;
    Mm height = 0;

    friend bool operator==(const PanelValue&, const PanelValue&) = default;
};
// The net area below which a panel's value density is not raised further, in m².
inline constexpr double kMinValueAreaM2 = 0.0001;
// Panel i takes value i (0.0 past the end of `values`), divided by its net area in m², that area
// never counted below kMinValueAreaM2.
std::vector<PanelValue> collect_panel_values(const std::vector<PanelSpec>& panels,
                                             const std::vector<double>& values);
// The sizes of the first n entries (all when there are fewer).
std::vector<SheetSize> first_panel_sizes(std::vector<PanelValue>&& entries, std::size_t n);

// A placement as layouts are compared.
struct PieceRect {
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    std::string panel_id;

    friend bool operator==(const PieceRect&, const PieceRect&) = default;
};
std::vector<PieceRect> clone_pieces(const std::vector<PlacedPiece>& placements);

// ---- search moves -------------------------------------------------------------------------

// Copies of the roots of the area's tree options; fixed layouts are skipped.
std::vector<panelizer::SubdivisionNode> collect_option_trees(
    const std::vector<panelizer::AreaOption>& options);

// A leaf of width s and the given height per size s (a row across the width).
std::vector<panelizer::SubdivisionNode> leaves_from_widths(std::vector<Mm>&& sizes, Mm height);
// A leaf of the given width and height s per size s (a column).
std::vector<panelizer::SubdivisionNode> leaves_from_heights(std::vector<Mm>&& sizes, Mm width);

// The widths w with w >= lo, lo + w <= hi and w != cur: both neighbours keep at least lo and the
// size changes.
std::vector<Mm> collect_candidate_widths(const std::vector<Mm>& widths, Mm lo, Mm hi, Mm cur);

}  // namespace korva::solver
