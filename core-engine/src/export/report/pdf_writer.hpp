#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/report/pdf_page.hpp"

namespace korva::report {

// A PDF 1.4 file of the pages: catalog 1, page tree 2, Helvetica /F1 3, Helvetica-Bold /F2 4,
// then page 2i + 5 and its content stream 2i + 6 for page i. Nothing is compressed.
std::string assemble_pdf_file(const std::vector<PdfPage>& pages);

// The text as a PDF string body for the WinAnsi-encoded standard fonts: ( ) \ escaped, Latin-1
// letters as octal escapes, Turkish letters outside WinAnsi and a few symbols spelled in ASCII,
// anything else a space.
std::string escape_pdf_text(std::string_view text);

// Where and in which font a text is written: its baseline start in points, the font size, and
// Helvetica-Bold (/F2) rather than Helvetica (/F1).
struct TextPen {
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
    bool bold = false;
};

// Appends "BT /F1|/F2 size Tf x y Td (text) Tj ET" and a line feed.
void write_text(std::string& content, std::string_view text, const TextPen& pen);

// The advance width in points of the text as write_text draws it in regular Helvetica (/F1) at
// `size`; letters of Latin-1 are taken as wide as the widest of their kind, so a text measured
// here never draws wider.
double text_width(std::string_view text, double size);

// Helvetica's extent around the baseline, as fractions of the size: what a line of text covers.
inline constexpr double kTextAscent = 0.75;
inline constexpr double kTextDescent = 0.21;

// A number with the given decimals as content streams take it; a value that is not finite
// (a drawing of a zero-sized sheet) is written as 0 so the stream stays readable.
std::string pdf_number(double value, int decimals);

}  // namespace korva::report
