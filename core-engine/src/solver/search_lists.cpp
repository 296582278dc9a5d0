/*
 * Builds the plain lists that the search works on, each in one pass over its input. Lists made
 * from maps come out in key order, so equal maps give equal lists. Lists made from vectors keep
 * the input order, and the functions that take the first n entries rely on the caller's ordering.
 * Nothing is shared between calls, and the functions taking an rvalue vector leave it empty.
 */
#include "solver/search_lists.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"

namespace korva::solver {

// ---- stock and offcut lists ---------------------------------------------------------------

std::vector<OffcutSheet> normalize_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           model::ResolvedGrain sheet_grain) {
    std::vector<OffcutSheet> out;
    out.reserve(offcuts.size());
    for (const OffcutSheet& o : offcuts) {
        out.push_back(model::offcut_to_sheet_grain(o, sheet_grain, model::AutoOffcuts::SETTLE));
    }
    return out;
}

std::vector<StockSheet> offcut_stock_sheets(const OffcutQuantities& quantities,
                                            const StockSheet& sheet) {
    std::vector<StockSheet> out;
    out.reserve(quantities.size());
    // The direction is part of the key, so offcuts of one size with different directions become
    // separate sheets that share the same name text.
    for (const auto& [key, quantity] : quantities) {
        const auto& [width, height, direction] = key;
        // The frame is told only whether there is grain; the exact direction is passed on
        // separately, next to the quantity that limits the sheet's use.
        out.push_back(model::frame_stock_sheet(
            model::offcut_frame(fmt::format("voff-{}x{}", width, height), width, height,
                                direction != GrainDirection::NONE, sheet),
            direction, quantity));
    }
    return out;
}

std::vector<OffcutSheet> collect_generated_offcuts(const GeneratedOffcutCounts& counts,
                                                   GrainDirection direction) {
    // A grained offcut must not carry NONE, which would contradict its grain flag, so AUTO stands
    // in when the caller has no direction to give.
    const GrainDirection grained =
        direction == GrainDirection::NONE ? GrainDirection::AUTO : direction;
    std::vector<OffcutSheet> out;
    out.reserve(counts.size());
    for (const auto& [key, count] : counts) {
        const auto& [width, height, has_grain] = key;
        OffcutSheet o;
        o.width = width;
        o.height = height;
        o.quantity = count;
        o.has_grain = has_grain;
        o.grain_direction = has_grain ? grained : GrainDirection::NONE;
        out.push_back(std::move(o));
    }
    return out;
}

std::vector<SheetSize> first_offcut_sizes(const std::vector<OffcutSheet>& offcuts, std::size_t n) {
    std::vector<SheetSize> out;
    // Clamping first keeps the loop within the list, and an empty list or n of zero gives an empty
    // result.
    const std::size_t count = std::min(n, offcuts.size());
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(offcuts[i].width, offcuts[i].height);
    return out;
}

// ---- candidate record lists ---------------------------------------------------------------

std::vector<SheetUsageSummary> collect_sheet_usage(const SheetUsageMap& usage) {
    std::vector<SheetUsageSummary> out;
    out.reserve(usage.size());
    for (const auto& [key, tally] : usage) {
        // The key supplies identity and size while the tally supplies count and unit cost, so
        // sheets sharing an id but differing in size stay separate entries.
        const auto& [id, width, height] = key;
        out.push_back(SheetUsageSummary{id, width, height, tally.count, tally.unit_cost});
    }
    return out;
}

std::vector<PanelValue> collect_panel_values(const std::vector<PanelSpec>& panels,
                                             const std::vector<double>& values) {
    std::vector<PanelValue> out;
    out.reserve(panels.size());
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const PanelSpec& p = panels[i];
        // A short value list is accepted, and panels past its end weigh nothing.
        const double value = i < values.size() ? values[i] : 0.0;
        // The net area is in mm², hence the division by a million. A value of 3.0 on 500,000 mm²
        // gives a weight of 6.0, while 50 mm² is raised to 0.0001 m² before dividing, which also
        // rules out division by zero.
        const double area_m2 = static_cast<double>(model::piece_net_area(p)) / 1'000'000.0;
        out.push_back(PanelValue{value / std::max(area_m2, kMinValueAreaM2), p.width, p.height});
    }
    return out;
}

// Takes the leading entries as they stand without sorting, so they must already be ranked by
// weight if the most valuable panels are wanted.
std::vector<SheetSize> first_panel_sizes(std::vector<PanelValue>&& entries, std::size_t n) {
    std::vector<SheetSize> out;
    const std::size_t count = std::min(n, entries.size());
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(entries[i].width, entries[i].height);
    entries.clear();
    return out;
}

std::vector<PieceRect> clone_pieces(const std::vector<PlacedPiece>& placements) {
    std::vector<PieceRect> out;
    out.reserve(placements.size());
    for (const PlacedPiece& p : placements) {
        // Only position, size and panel id are kept, so two layouts that differ in other placement
        // data compare equal. The order of placements still counts in a vector comparison.
        out.push_back(PieceRect{p.x, p.y, p.width, p.height, p.panel_id});
    }
    return out;
}

// ---- search moves -------------------------------------------------------------------------

std::vector<panelizer::SubdivisionNode> collect_option_trees(
    const std::vector<panelizer::AreaOption>& options) {
    std::vector<panelizer::SubdivisionNode> out;
    for (const panelizer::AreaOption& option : options) {
        // The pointer is null for an option without a tree. The root is copied, so a later edit of
        // the result leaves the option untouched.
        if (const auto* tree = option.as_tree()) out.push_back(tree->root);
    }
    return out;
}

std::vector<panelizer::SubdivisionNode> leaves_from_widths(std::vector<Mm>&& sizes, Mm height) {
    std::vector<panelizer::SubdivisionNode> out;
    out.reserve(sizes.size());
    // The sizes are neither checked nor summed here; the caller has to make them fill the parent,
    // including any kerf.
    for (Mm s : sizes) out.push_back(panelizer::SubdivisionNode::leaf(s, height));
    sizes.clear();
    return out;
}

std::vector<panelizer::SubdivisionNode> leaves_from_heights(std::vector<Mm>&& sizes, Mm width) {
    std::vector<panelizer::SubdivisionNode> out;
    out.reserve(sizes.size());
    // Here each size is the leaf's height and the shared width comes first, the reverse of the row
    // version.
    for (Mm s : sizes) out.push_back(panelizer::SubdivisionNode::leaf(width, s));
    sizes.clear();
    return out;
}

std::vector<Mm> collect_candidate_widths(const std::vector<Mm>& widths, Mm lo, Mm hi, Mm cur) {
    std::vector<Mm> out;
    for (Mm w : widths) {
        // The sum is widened to 64 bits so that two large lengths cannot wrap and pass. With lo
        // 100, hi 1000 and cur 400, a width of 900 is kept, while 901, 99 and 400 are dropped.
        if (w >= lo && static_cast<std::uint64_t>(lo) + w <= hi && w != cur) out.push_back(w);
    }
    return out;
}

}  // namespace korva::solver
