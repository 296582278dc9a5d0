#pragma once

#include <string>
#include <string_view>

#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva::svg {

// One cutting template as an SVG text in millimetre user units (y downwards): the sheet, the
// trimmed usable area, every piece's outline and caption, and the cuts of its cut tree.
std::string write_template_svg(const CuttingTemplate& cutting_template, const StockSheet& sheet);

// The text with & < > (and " inside attributes) as XML entities.
std::string xml_escaped(std::string_view text, bool attribute);

}  // namespace korva::svg
