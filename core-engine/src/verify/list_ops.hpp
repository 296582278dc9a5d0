#pragma once

// The verifier's list steps over the stock and the placements of a plan.

#include <string>
#include <vector>

#include "model/layout.hpp"
#include "model/sheet_orientation.hpp"
#include "model/stock.hpp"
#include "model/units.hpp"

namespace korva::verify {

// What is left of a sheet inside its edge trim, with the settled grain of the full sheet.
struct UsableSheetArea {
    Mm width = 0;
    Mm height = 0;
    model::ResolvedGrain orientation = model::ResolvedGrain::NONE;

    friend bool operator==(const UsableSheetArea&, const UsableSheetArea&) = default;
};

// A placement as the template checks compare it.
struct PieceRect {
    std::string panel_id;
    Mm x = 0;
    Mm y = 0;
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;

    friend bool operator==(const PieceRect&, const PieceRect&) = default;
};

// The usable areas of the active sheets whose trim leaves something on both sides; the others
// are skipped without a message.
std::vector<UsableSheetArea> collect_usable_sheet_areas(const std::vector<StockSheet>& sheets);

// The offcuts turned to the settled grain of a sheet; AUTO offcuts stay AUTO unless the sheet's
// grain decides them.
std::vector<OffcutSheet> normalize_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           model::ResolvedGrain sheet_grain);

std::vector<PieceRect> clone_pieces(const std::vector<PlacedPiece>& placements);

}  // namespace korva::verify
