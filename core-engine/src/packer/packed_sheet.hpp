#pragma once

#include <map>
#include <string>

#include "model/layout.hpp"
#include "model/units.hpp"

namespace korva::packer {

// What a single-sheet packer (greedy guillotine, free-cut) makes of one sheet or offcut.
struct PackedSheet {
    // The layout of one sheet: `template_id` empty (the caller names it), `repeat_count` 1.
    CuttingTemplate cutting_template;
    // Panel id -> copies on the sheet; only ids that were placed.
    std::map<std::string, Mm, std::less<>> panel_counts;
    // Net area of the placed pieces.
    Mm2 used_area = 0;

    friend bool operator==(const PackedSheet&, const PackedSheet&) = default;
};

}  // namespace korva::packer
