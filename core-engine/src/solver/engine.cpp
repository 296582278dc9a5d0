#include "solver/engine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "export/labels/part_labels.hpp"
#include "model/geometry.hpp"
#include "model/run_text.hpp"
#include "model/sheet_rules.hpp"
#include "model/validation.hpp"
#include "panelizer/cover_area.hpp"
#include "solver/budget.hpp"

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

std::optional<EngineError> refuse_oversized_run(const StockSheet& sheet, std::span<const TargetArea> areas,
                                                const OptimizationConfig& config) {
    // Every area copy takes at least one part label, so a request with more copies than labels
    // can only end in the label limit: refused now instead of after a run without end.
    std::uint64_t copies = 0;
    for (const TargetArea& a : areas) copies = sat_add64(copies, a.quantity);
    if (copies > labels::kMaxPartLabels) {
        return EngineError::no_feasible_packing(
            fmt::format("the request asks for {} area copies, more than the limit of {} part labels",
                        copies, labels::kMaxPartLabels));
    }
    // The size against the budget alone decides whether a first plan can be had in it, so the
    // answer is the same however busy the station is; a run that is given time finds its plan.
    if (const std::uint64_t budget = clamped_budget_ms(config.max_time_ms), least = least_budget_ms(areas.size());
        budget < least) {
        return EngineError::BudgetTooSmall{budget, areas.size(), least};
    }
    // Every piece is at most a sheet and takes a part label: a request whose net area needs more
    // pieces than there are labels is refused before any work, whatever its size.
    const Mm2 largest = largest_piece_area(sheet, config);
    if (const std::uint64_t pieces = fewest_pieces(areas, largest); pieces > labels::kMaxPartLabels) {
        return EngineError::no_feasible_packing(
            fmt::format("the request needs at least {} pieces, more than the limit of {} part labels",
                        pieces, labels::kMaxPartLabels));
    }
    // A run's memory is estimated from the areas alone and refused before any option is built.
    // The advice follows the cause: an area too large alone is split, areas too many together
    // are planned apart.
    if (const std::uint64_t bytes = run_memory_estimate(sheet, areas, config); bytes > kRunMemoryBudgetBytes) {
        const TargetArea* largest_area = nullptr;
        std::uint64_t largest_pieces = 0;
        std::uint64_t pieces = 0;
        for (const TargetArea& a : areas) {
            const std::uint64_t of_area = fewest_pieces_of_copy(a, largest);
            pieces = sat_add64(pieces, of_area);
            if (largest_area == nullptr || of_area > largest_pieces) {
                largest_area = &a;
                largest_pieces = of_area;
            }
        }
        if (largest_area == nullptr) return std::nullopt;
        const bool alone_too_large =
            run_memory_estimate(sheet, std::span(largest_area, 1), config) > kRunMemoryBudgetBytes;
        if (alone_too_large) {
            return run_too_large(bytes,
                                 fmt::format("the area '{}' ({} × {} mm) alone needs at least {} pieces",
                                             largest_area->name.empty() ? largest_area->id : largest_area->name,
                                             largest_area->width, largest_area->height, largest_pieces),
                                 true);
        }
        return run_too_large(bytes, fmt::format("its {} areas need at least {} pieces together", areas.size(), pieces),
                             false);
    }
    return std::nullopt;
}

std::uint64_t run_memory_estimate(const StockSheet& sheet, std::span<const TargetArea> areas,
                                  const OptimizationConfig& config) {
    // One copy of an area costs its options, their evaluation and the plan for every piece; its
    // further copies only their placed pieces, judged once the options say how many (the driver).
    const Mm2 largest = largest_piece_area(sheet, config);
    std::uint64_t bytes = sat_add64(kRunBaseBytes, sat_mul64(areas.size(), kAreaBytes));
    for (const TargetArea& a : areas) bytes = sat_add64(bytes, sat_mul64(fewest_pieces_of_copy(a, largest), kPieceBytes));
    return bytes;
}

EngineResult<OptimizationResult> optimize_with_progress(const RunInput& input) {
    const StockSheet& sheet = input.sheet;
    const std::span<const TargetArea> areas = input.areas;
    const OptimizationConfig& config = input.config;
    if (auto valid = model::validate_request(sheet, areas, config); !valid) {
        return engine_failure(std::move(valid.error()));
    }
    if (auto refused = refuse_oversized_run(sheet, areas, config)) return engine_failure(std::move(*refused));
    const OptimizationConfig run_config = config;
    auto result = run_solver({.sheet = sheet,
                              .areas = areas,
                              .config = run_config,
                              .cancel = input.cancel,
                              .progress = input.progress,
                              .clock = input.clock});
    if (!result) return result;
    const StockSheet effective = model::effective_stock_sheet(sheet, config.apply_edge_trim);
    // Labels follow the request's own areas, not the driver's adjusted copies.
    // A plan too large to label is refused rather than returned without labels.
    if (auto labelled = labels::build_part_labels(*result, effective, areas); !labelled) {
        return engine_failure(EngineError::no_feasible_packing(std::move(labelled.error())));
    }
    return result;
}

// ---- the run description ------------------------------------------------------------------

namespace {

std::string bool_text(bool b) {
    return b ? "true" : "false";
}

// The description's own stock list: every sheet not switched off, duplicates kept.
std::vector<StockSheet> described_sheets(const StockSheet& sheet,
                                         const OptimizationConfig& config) {
    std::vector<StockSheet> out;
    auto take = [&](const StockSheet& s) {
        if (s.max_quantity != Mm{0})
            out.push_back(model::effective_stock_sheet(s, config.apply_edge_trim));
    };
    take(sheet);
    for (const StockSheet& extra : config.extra_sheets) take(extra);
    return out;
}

std::string usable_text(const StockSheet& s) {
    if (!model::trim_is_valid(s.width, s.height, s.edge_trim)) {
        return "INVALID:" + model::invalid_stock_sheet_error(s).message();
    }
    return fmt::format("{}x{}", s.width - 2 * s.edge_trim, s.height - 2 * s.edge_trim);
}

// Used for the area verdicts only when no sheet is active: one sheet per distinct offcut.
std::vector<StockSheet> offcut_sheets(const StockSheet& sheet, const OptimizationConfig& config) {
    const StockSheet main = model::effective_stock_sheet(sheet, config.apply_edge_trim);
    const bool main_grained = main.grain_direction != GrainDirection::NONE;
    std::vector<StockSheet> out;
    std::vector<std::tuple<Mm, Mm, bool>> seen;
    for (const OffcutSheet& o : config.available_offcuts) {
        if (o.quantity == 0 || o.width == 0 || o.height == 0) continue;
        const bool grained = main_grained || o.has_grain;
        const std::tuple<Mm, Mm, bool> key{o.width, o.height, grained};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        out.push_back(model::frame_stock_sheet(
            model::offcut_frame(fmt::format("diag-offcut-{}x{}", o.width, o.height), o.width,
                                o.height, grained, main),
            GrainDirection::AUTO, std::nullopt));
    }
    return out;
}

}  // namespace

std::string describe_run(const StockSheet& sheet, std::span<const TargetArea> areas,
                         const OptimizationConfig& config) {
    std::string out;
    fmt::format_to(std::back_inserter(out),
                   "engine={} | mode={} | usage_order={} | course_align={} | apply_trim={} | "
                   "allow_notched={} | max_time_ms={} | seed={}\n",
                   kEngineVersionLabel, model::enum_text(config.cutting_mode),
                   model::enum_text(config.stock_usage_order),
                   model::enum_text(config.course_alignment), bool_text(config.apply_edge_trim),
                   model::optional_text(config.allow_notched_panels), config.max_time_ms,
                   model::optional_text(config.seed));
    const ScoreWeights& w = config.weights;
    fmt::format_to(std::back_inserter(out),
                   "weights: sheet={:.1f}, waste={:.1f}, uniq_panel={:.1f}, uniq_tpl={:.1f}, "
                   "cuts={:.1f}, uncut_bonus={:.1f}\n",
                   w.sheet_count, w.waste_ratio, w.unique_panel_count, w.unique_template_count,
                   w.cut_count, w.uncut_sheet_bonus);

    const std::vector<StockSheet> active = described_sheets(sheet, config);
    fmt::format_to(std::back_inserter(out), "active_sheets ({}):\n", active.size());
    for (const StockSheet& s : active) {
        fmt::format_to(
            std::back_inserter(out),
            "  - {} | raw={}x{} | eff_trim={} | usable={} | kerf={} | grain={} | qty={}\n", s.id,
            s.width, s.height, s.edge_trim, usable_text(s), s.kerf,
            model::enum_text(s.grain_direction), model::optional_text(s.max_quantity));
    }

    std::uint64_t pieces = 0;
    for (const OffcutSheet& o : config.available_offcuts) pieces += o.quantity;
    fmt::format_to(std::back_inserter(out), "available_offcuts: {} unique ({} total pcs)\n",
                   config.available_offcuts.size(), pieces);
    const std::vector<StockSheet> cover_sheets =
        active.empty() ? offcut_sheets(sheet, config) : active;
    // The verdicts cover each area, which the engine never does for a request it refuses by its
    // size: such a request is described with that refusal instead.
    const std::optional<EngineError> oversized = refuse_oversized_run(sheet, areas, config);

    fmt::format_to(std::back_inserter(out), "areas ({}):\n", areas.size());
    for (const TargetArea& area : areas) {
        const Mm effective_min =
            model::effective_min_piece_width(area, active, config.available_offcuts);
        std::string verdict = "NO_SHEETS";
        if (oversized) {
            verdict = fmt::format("HATA: {}", oversized->message());
        } else if (!cover_sheets.empty()) {
            auto options = panelizer::cover_area_with_sheets(
                cover_sheets, area, config.cutting_mode, config.allow_notched_panels,
                config.course_alignment);
            verdict = options ? fmt::format("OK: {} aday plan", options->size())
                              : fmt::format("HATA: {}", options.error().message());
        }
        fmt::format_to(
            std::back_inserter(out),
            "  - {} ('{}') | {}x{} x{} | min_piece: {}->{} mm | dir={} | joist={} ({}) | "
            "l_shape={} | voids={} | {}\n",
            area.id, area.name, area.width, area.height, area.quantity, area.min_piece_width,
            effective_min, model::enum_text(area.lay_direction),
            model::optional_text(area.joist_spacing), model::enum_text(area.joist_axis),
            bool_text(area.allow_l_shapes), area.voids.size(), verdict);
    }
    return out;
}

}  // namespace korva::solver
