#pragma once

#include <cstdint>

#include "model/directions.hpp"
#include "model/grain.hpp"
#include "model/stock.hpp"

namespace korva::model {

// The grain an offcut is cut with on a sheet whose settled grain is `sheet`: a stated grain of
// its own holds; an AUTO offcut with grain follows a grained sheet, else its own longer side; an
// offcut without grain is cut as the sheet is.
ResolvedGrain offcut_grain_on_sheet(const OffcutSheet& offcut, ResolvedGrain sheet);

// What becomes of an AUTO offcut with grain on a sheet without grain (and of an AUTO offcut
// without grain on any sheet): the candidate evaluation settles its direction, the verifier keeps
// AUTO.
enum class AutoOffcuts : std::uint8_t { SETTLE, KEEP };

// A copy of the offcut with its size, grain flag and direction turned to the settled grain of a
// sheet.
OffcutSheet offcut_to_sheet_grain(const OffcutSheet& offcut, ResolvedGrain sheet_grain,
                                  AutoOffcuts auto_offcuts);

}  // namespace korva::model
