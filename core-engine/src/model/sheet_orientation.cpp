/*
 * Reconciles the grain of an offcut with the settled grain of the sheet it is planned with. One
 * function only answers which grain applies, while the other returns an adjusted copy and leaves
 * its input untouched. Both work from the grain rules shared with stock sheets and keep no state.
 */
#include "model/sheet_orientation.hpp"

#include <utility>

#include "model/sheet_rules.hpp"

namespace korva::model {

ResolvedGrain offcut_grain_on_sheet(const OffcutSheet& offcut, ResolvedGrain sheet) {
    const ResolvedGrain own = resolved_grain(offcut);
    // AUTO gives way only to a grained sheet; a stated VERTICAL on a HORIZONTAL sheet stays
    // VERTICAL.
    const bool follows_sheet =
        offcut.grain_direction == GrainDirection::AUTO && sheet != ResolvedGrain::NONE;
    return own != ResolvedGrain::NONE && !follows_sheet ? own : sheet;
}

OffcutSheet offcut_to_sheet_grain(const OffcutSheet& offcut, ResolvedGrain sheet_grain,
                                  AutoOffcuts auto_offcuts) {
    OffcutSheet out = offcut;
    const bool sheet_grained = sheet_grain != ResolvedGrain::NONE;
    const GrainDirection sheet_direction = direction_of(sheet_grain);
    const bool settle = auto_offcuts == AutoOffcuts::SETTLE;

    switch (offcut.grain_direction) {
        case GrainDirection::NONE:
            // Clears the flag even if it was set, since a stated NONE outranks has_grain.
            out.has_grain = false;
            out.grain_direction = GrainDirection::NONE;
            break;
        case GrainDirection::AUTO:
            if (!offcut.has_grain) {
                out.has_grain = false;
                out.grain_direction = settle ? GrainDirection::NONE : GrainDirection::AUTO;
            } else if (sheet_grained) {
                out.has_grain = true;
                out.grain_direction = sheet_direction;
            } else {
                out.has_grain = true;
                out.grain_direction =
                    settle ? direction_of(grain_along_longer_side(offcut.width, offcut.height))
                           : GrainDirection::AUTO;
            }
            break;
        case GrainDirection::HORIZONTAL:
        case GrainDirection::VERTICAL:
            out.has_grain = true;
            if (sheet_grained) {
                // Turning the plate swaps its sides: a VERTICAL 300 x 800 offcut becomes 800 x 300
                // HORIZONTAL on a HORIZONTAL sheet. On a sheet without grain, size and direction
                // stay as stated.
                if (offcut.grain_direction != sheet_direction) {
                    std::swap(out.width, out.height);
                }
                out.grain_direction = sheet_direction;
            }
            break;
    }
    return out;
}

}  // namespace korva::model
