#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/report/pdf_page.hpp"

namespace korva::labels {

inline constexpr std::uint8_t kCode128StartB = 104;
inline constexpr std::uint8_t kCode128Stop = 106;

// The symbols of one Code 128 code set B barcode: Start B, the text's values (a single "0" when
// nothing printable is left), the check symbol, Stop.
std::vector<std::uint8_t> code128_symbols(std::string_view text);

// The bar and space widths in modules of one symbol, bar first: six, or seven for Stop.
std::string_view code128_widths(std::uint8_t symbol);

// Appends the bars of the text's barcode to a page's content, in the box, with a quiet zone of
// 10 modules on each side.
void draw_code128(std::string& content, std::string_view text, const report::PdfBox& box);

}  // namespace korva::labels
