/*
 * Checks a request in stages and returns at the first failure: the stock sheets themselves, then
 * whether there is any source of material, then the target areas with their voids. The order
 * inside an area matters too, because the whole-cover test runs once every void is known to be
 * non-empty and within bounds. Errors travel up unchanged as an EngineResult, so a caller sees one
 * fault even when the request has several.
 */
#include "model/validation.hpp"

#include <fmt/format.h>

#include "model/sheet_rules.hpp"

namespace korva::model {

namespace {

bool counts_as_stock(const StockSheet& sheet) { return is_active_sheet(sheet); }

// A zero quantity or side only disqualifies the offcut as a source; that alone does not fail the
// request.
bool counts_as_stock(const OffcutSheet& offcut) {
    return offcut.quantity > 0 && offcut.width > 0 && offcut.height > 0;
}

bool has_stock_source(const StockSheet& sheet, const OptimizationConfig& config) {
    if (counts_as_stock(sheet)) return true;
    for (const StockSheet& extra : config.extra_sheets) {
        if (counts_as_stock(extra)) return true;
    }
    for (const OffcutSheet& offcut : config.available_offcuts) {
        if (counts_as_stock(offcut)) return true;
    }
    return false;
}

EngineResult<void> check_void(const TargetArea& area, const VoidRect& v) {
    if (v.width == 0 || v.height == 0) {
        return engine_failure(
            EngineError::InvalidVoid{v.id, area.id, std::string(kVoidNotPositiveReason)});
    }
    // The saturating sums keep a huge offset from wrapping to a small number and passing. A void
    // may touch the edge: x 600 with width 400 passes in an area 1000 wide, x 601 does not.
    if (sat_add(v.x, v.width) > area.width || sat_add(v.y, v.height) > area.height) {
        return engine_failure(EngineError::InvalidVoid{
            v.id, area.id,
            fmt::format("void ({},{} {}x{}) exceeds area bounds ({}x{})", v.x, v.y, v.width,
                        v.height, area.width, area.height)});
    }
    return {};
}

// Only a void that is itself the whole area refuses it; voids that together cover it pass.
EngineResult<void> check_whole_cover(const TargetArea& area) {
    if (area.voids.empty()) return {};
    Mm2 total = 0;
    for (const VoidRect& v : area.voids) total = sat_add64(total, area_of(v.width, v.height));
    // Voids that add up to less than the area cannot include one as large as it, so the search is
    // skipped.
    if (total < area_of(area.width, area.height)) return {};
    for (const VoidRect& v : area.voids) {
        if (v.x == 0 && v.y == 0 && v.width == area.width && v.height == area.height) {
            return engine_failure(
                EngineError::InvalidVoid{v.id, area.id, std::string(kVoidCoversAreaReason)});
        }
    }
    return {};
}

EngineResult<void> check_area(const TargetArea& area) {
    if (area.width == 0 || area.height == 0 || area.quantity == 0) {
        return engine_failure(
            EngineError::InvalidTargetArea{area.id, area.width, area.height, area.quantity});
    }
    // The minimum is held against both sides: 300 fails for an area of 1000x250, while 250 passes.
    if (area.min_piece_width > area.width || area.min_piece_width > area.height) {
        return engine_failure(EngineError::MinPieceWidthExceedsArea{
            area.id, area.min_piece_width, area.width, area.height});
    }
    if (area.joist_spacing.has_value() && *area.joist_spacing == 0) {
        return engine_failure(
            EngineError::InvalidJoistSpacing{area.id, 0, std::string(kJoistSpacingZeroReason)});
    }
    for (const VoidRect& v : area.voids) {
        if (auto checked = check_void(area, v); !checked) return checked;
    }
    return check_whole_cover(area);
}

}  // namespace

EngineResult<void> validate_request(const StockSheet& sheet, std::span<const TargetArea> areas,
                                    const OptimizationConfig& config) {
    if (!sheet_is_valid(sheet)) return engine_failure(invalid_stock_sheet_error(sheet));
    for (const StockSheet& extra : config.extra_sheets) {
        if (!sheet_is_valid(extra)) return engine_failure(invalid_stock_sheet_error(extra));
    }
    if (!has_stock_source(sheet, config)) {
        return engine_failure(EngineError::no_feasible_packing(std::string(kReasonNoStockSource)));
    }
    if (areas.empty()) return engine_failure(EngineError::EmptyTargetAreas{});
    for (const TargetArea& area : areas) {
        if (auto checked = check_area(area); !checked) return checked;
    }
    return {};
}

}  // namespace korva::model
