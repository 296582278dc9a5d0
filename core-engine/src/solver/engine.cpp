#include "solver/engine.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "export/labels/part_labels.hpp"
#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"
#include "model/validation.hpp"

namespace korva::solver {

namespace {

// The largest piece any stock can give: no piece is larger than a usable sheet or an offcut.
Mm2 largest_piece_area(const StockSheet& sheet, const OptimizationConfig& config) {
    Mm2 largest = 0;
    auto consider = [&](const StockSheet& s) {
        if (!model::is_active_sheet(s)) return;
        if (const auto r = model::usable_rect(model::effective_stock_sheet(s, config.apply_edge_trim))) {
            largest = std::max(largest, r->area());
        }
    };
    consider(sheet);
    for (const StockSheet& s : config.extra_sheets) consider(s);
    for (const OffcutSheet& o : config.available_offcuts) largest = std::max(largest, area_of(o.width, o.height));
    return largest;
}

// Pieces one copy of the area needs at the fewest: its net area over the largest piece.
std::uint64_t fewest_pieces_of_copy(const TargetArea& a, Mm2 largest_piece) {
    if (largest_piece == 0) return 0;
    const Mm2 net = model::net_area(a.width, a.height, a.voids);
    return net / largest_piece + (net % largest_piece != 0 ? 1 : 0);
}

// The fewest pieces the areas can be covered with: each copy's net area over the largest piece.
std::uint64_t fewest_pieces(std::span<const TargetArea> areas, Mm2 largest_piece) {
    if (largest_piece == 0) return 0;
    std::uint64_t pieces = 0;
    for (const TargetArea& a : areas) {
        pieces = sat_add64(pieces, sat_mul64(fewest_pieces_of_copy(a, largest_piece), a.quantity));
    }
    return pieces;
}

}  // namespace

EngineResult<OptimizationResult> optimize_with_progress(const StockSheet& sheet,
                                                        std::span<const TargetArea> areas,
                                                        const OptimizationConfig& config,
                                                        const CancelFlag* cancel,
                                                        const ProgressSink& progress,
                                                        const RunClock& clock) {
    if (auto valid = model::validate_request(sheet, areas, config); !valid) {
        return engine_failure(std::move(valid.error()));
    }
    // Every area copy takes at least one part label, so a request with more copies than labels
    // can only end in the label limit: refused now instead of after a run without end.
    std::uint64_t copies = 0;
    for (const TargetArea& a : areas) copies = sat_add64(copies, a.quantity);
    if (copies > labels::kMaxPartLabels) {
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format("the request asks for {} area copies, more than the limit of {} part labels",
                        copies, labels::kMaxPartLabels)));
    }
    // Every piece is at most a sheet and takes a part label: a request whose net area needs more
    // pieces than there are labels is refused before any work, whatever its size.
    if (const std::uint64_t pieces = fewest_pieces(areas, largest_piece_area(sheet, config));
        pieces > labels::kMaxPartLabels) {
        return engine_failure(EngineError::no_feasible_packing(
            fmt::format("the request needs at least {} pieces, more than the limit of {} part labels",
                        pieces, labels::kMaxPartLabels)));
    }
    // One copy of an enormous area costs its options, their evaluation and the plan for every piece:
    // estimated from the area alone and refused before any option is built.
    {
        const Mm2 largest = largest_piece_area(sheet, config);
        std::uint64_t bytes = 0;
        const TargetArea* largest_area = nullptr;
        std::uint64_t largest_pieces = 0;
        for (const TargetArea& a : areas) {
            const std::uint64_t pieces = fewest_pieces_of_copy(a, largest);
            bytes = sat_add64(bytes, sat_mul64(pieces, kAreaPieceBytes));
            if (largest_area == nullptr || pieces > largest_pieces) {
                largest_area = &a;
                largest_pieces = pieces;
            }
        }
        if (bytes > kRunMemoryBudgetBytes && largest_area != nullptr) {
            return engine_failure(area_too_large(*largest_area, largest_pieces, bytes));
        }
    }
    const OptimizationConfig run_config = config;
    auto result = run_solver(run_config, sheet, areas, cancel, progress, clock);
    if (!result) return result;
    const StockSheet effective = model::effective_stock_sheet(sheet, config.apply_edge_trim);
    // Labels follow the request's own areas, not the driver's adjusted copies.
    // A plan too large to label is refused rather than returned without labels.
    if (auto labelled = labels::build_part_labels(*result, effective, areas); !labelled) {
        return engine_failure(EngineError::no_feasible_packing(std::move(labelled.error())));
    }
    return result;
}

}  // namespace korva::solver
