#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/labels.hpp"
#include "model/units.hpp"

namespace korva::labels {

// A part size in the export's units: "600 x 1200 mm", with " (23.62\" x 47.24\")" added for
// MM_AND_INCH, or "23-5/8\" x 47-1/4\" (600x1200)" for INCH_FRACTIONAL.
std::string size_text(Mm width, Mm height, LabelUnitSystem units);

// A length in sixteenths of an inch, reduced: "3/8", "1-15/16", "1".
std::string fractional_inches(Mm length);

// The area number of an area code "A{n}" (an optional "+" before the digits); any other code
// ("X" for workshop parts) gives the largest number so that it sorts last.
std::uint32_t area_number(std::string_view area_code);

// The labels as the export lists them: ASSEMBLY_ORDER sorts (stable) by area number, area copy,
// y, x and serial code; CUTTING_ORDER keeps the list order.
std::vector<PartLabel> ordered_labels(std::vector<PartLabel> labels, LabelSortOrder order);

// The text without leading and trailing white space.
std::string_view trimmed(std::string_view text);

}  // namespace korva::labels
