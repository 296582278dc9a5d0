#pragma once

#include <span>

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/engine_error.hpp"
#include "model/stock.hpp"

namespace korva::model {

inline constexpr std::string_view kJoistSpacingZeroReason = "joist spacing must be greater than 0";
inline constexpr std::string_view kVoidNotPositiveReason = "void width and height must be positive";
inline constexpr std::string_view kVoidCoversAreaReason = "void covers the entire target area";

// The checks a request must pass before any work starts, in a fixed order; the first fault
// found is the error. Reads the sheet, the configuration's extra sheets and offcuts, and the
// areas with their voids; no other configuration field (so edge trim is checked whether or not
// it is applied).
EngineResult<void> validate_request(const StockSheet& sheet, std::span<const TargetArea> areas,
                                    const OptimizationConfig& config);

}  // namespace korva::model
