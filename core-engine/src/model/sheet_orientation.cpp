#include "model/sheet_orientation.hpp"

#include <utility>

#include "model/sheet_rules.hpp"

namespace korva::model {

OrientationCode sheet_orientation_code(const StockSheet& sheet) {
    const auto axis = grain_axis(sheet);
    if (!axis) return kNoGrain;
    return *axis == CutAxis::VERTICAL ? kGrainVertical : kGrainHorizontal;
}

OffcutSheet offcut_to_sheet_grain(const OffcutSheet& offcut, OrientationCode sheet_code,
                                  AutoOffcuts auto_offcuts) {
    OffcutSheet out = offcut;
    const bool sheet_grained = sheet_code == kGrainHorizontal || sheet_code == kGrainVertical;
    const GrainDirection sheet_direction =
        sheet_code == kGrainVertical ? GrainDirection::VERTICAL : GrainDirection::HORIZONTAL;
    const bool settle = auto_offcuts == AutoOffcuts::SETTLE;

    switch (offcut.grain_direction) {
        case GrainDirection::NONE:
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
                out.grain_direction = !settle                        ? GrainDirection::AUTO
                                      : offcut.width < offcut.height ? GrainDirection::VERTICAL
                                                                     : GrainDirection::HORIZONTAL;
            }
            break;
        case GrainDirection::HORIZONTAL:
        case GrainDirection::VERTICAL:
            out.has_grain = true;
            if (sheet_grained) {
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
