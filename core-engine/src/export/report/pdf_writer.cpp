/*
 * Builds an uncompressed PDF as one growing string and records the byte at which each object
 * starts. Content streams are made first with write_text, which passes its text through
 * escape_pdf_text; text_width measures by the same character rules. assemble_pdf_file then wraps
 * the finished streams in page objects and ends with a cross-reference table made from the
 * recorded offsets. Object numbers are worked out in advance, so the objects must be appended in
 * exactly that order.
 */
#include "export/report/pdf_writer.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>

#include "export/text/utf8_chars.hpp"

namespace korva::report {

namespace {

// The second line is a PDF comment of bytes above 0x7F, the usual sign to other tools that the
// file is binary. Offsets count from the first byte of this header.
constexpr std::string_view kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
constexpr std::size_t kFixedObjects = 4;

// The few characters outside Latin-1 that the fonts' WinAnsi encoding or a plain spelling covers.
struct SpelledChar {
    // The spelling goes into the PDF string as it stands, without further escaping. An entry that
    // starts with a backslash must therefore be a complete octal escape, and text_width tells such
    // entries by that backslash.
    char32_t code;
    std::string_view written;
};
constexpr SpelledChar kSpelled[] = {
    {0x00D7, "x"},       {0x011E, "G"},  {0x011F, "g"},   {0x0130, "I"},
    {0x0131, "i"},       {0x015E, "S"},  {0x015F, "s"},   {0x2022, "\\225"},
    {0x20AC, "\\200"},   {0x20BA, "TL"}, {0x2192, "->"},  {0x2194, "<->"},
    {0x2195, "^v"},      {0x21BB, "R"},
};

// Helvetica's advance widths (thousandths of the size) of the printable ASCII characters.
constexpr unsigned short kHelveticaWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   //  !"#$%&'()*+,-./
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 0-9 :;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P-Z [\]^_
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // `a-o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,        // p-z {|}~
};
constexpr unsigned kUpperLatin1Width = 1000;  // Æ is the widest of U+00C0..U+00DE
constexpr unsigned kOtherLatin1Width = 889;   // æ, and the symbols of U+00A0..U+00BF

// Measures the plain spellings of kSpelled: "TL" is 611 + 556 = 1167.
unsigned ascii_width(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text) {
        if (c >= 0x20 && c <= 0x7E) sum += kHelveticaWidths[c - 0x20];
    }
    return sum;
}

// The offset is taken before anything is appended, because the table must point at the object's
// number. The list stores no numbers: entry k stands for object k + 1, so a skipped or swapped
// call would misdirect the table.
void append_object(std::string& file, std::vector<std::size_t>& offsets, std::size_t number,
                   std::string_view body) {
    offsets.push_back(file.size());
    file += fmt::format("{} 0 obj\n", number);
    file += body;
    file += "\nendobj\n";
}

}  // namespace

std::string pdf_number(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    // Fixed notation matters, as PDF numbers have no exponent form: 0.00001 with two decimals
    // becomes 0.00.
    return fmt::format("{:.{}f}", value, decimals);
}

std::string escape_pdf_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::next_char(text, pos);
        // Tested before the printable range, which contains these three as well. Unescaped, a
        // parenthesis could end the string early and a backslash would start an escape.
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x80) {
            // Control characters, line feeds and tabs among them, become spaces.
            out.push_back(' ');
        } else if (c >= 0xA0 && c <= 0xFF && c != 0xD7) {
            // WinAnsi agrees with Latin-1 from 0xA0 up, so the code point is the byte: é, 0xE9, is
            // written \351. The multiplication sign is left to the table, which spells it x.
            out += fmt::format("\\{:03o}", static_cast<unsigned>(c));
        } else {
            // A character missing from the table keeps this space.
            std::string_view written = " ";
            for (const SpelledChar& s : kSpelled) {
                if (s.code == c) written = s.written;
            }
            out += written;
        }
    }
    return out;
}

// The branches must follow those of escape_pdf_text, or text would be measured differently from
// how it is drawn. "Ab" at size 10 is (667 + 556) * 10 / 1000 = 12.23 points.
double text_width(std::string_view text, double size) {
    unsigned sum = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::next_char(text, pos);
        // Parentheses and backslashes belong here too: their escaping backslash is not drawn and
        // adds no width.
        if (c >= 0x20 && c <= 0x7E) {
            sum += kHelveticaWidths[c - 0x20];
        } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
            sum += kUpperLatin1Width;
        } else if (c >= 0xA0 && c <= 0xFF && c != 0xD7) {
            sum += kOtherLatin1Width;
        } else {
            std::string_view written = " ";
            for (const SpelledChar& s : kSpelled) {
                if (s.code == c) written = s.written;
            }
            // An octal escape stands for one WinAnsi character (the bullet, the euro sign).
            sum += written.starts_with('\\') ? 556 : ascii_width(written);
        }
    }
    return size * sum / 1000.0;
}

// Sets no colour, so the text takes the fill colour in force. The size is rounded to one decimal,
// so 7.46 is drawn as 7.5; a caller that fits text to a width has to round down beforehand.
void write_text(std::string& content, std::string_view text, const TextPen& pen) {
    content += fmt::format("BT {} {} Tf {} {} Td ({}) Tj ET\n", pen.bold ? "/F2" : "/F1",
                           pdf_number(pen.size, 1), pdf_number(pen.x, 2), pdf_number(pen.y, 2),
                           escape_pdf_text(text));
}

std::string assemble_pdf_file(const std::vector<PdfPage>& pages) {
    std::size_t content_bytes = 0;
    for (const PdfPage& page : pages) content_bytes += page.content.size();
    std::string file;
    file.reserve(1024 + content_bytes + pages.size() * 256);
    file += kHeader;

    // Each page adds two objects, itself and its stream: 3 pages give 4 + 6 = 10.
    const std::size_t object_count = kFixedObjects + 2 * pages.size();
    std::vector<std::size_t> offsets;
    offsets.reserve(object_count);

    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) kids.push_back(' ');
        // The page tree names pages not yet written, which works because their numbers are fixed:
        // 3 pages give 5 0 R, 7 0 R and 9 0 R.
        kids += fmt::format("{} 0 R", 2 * i + 5);
    }
    append_object(file, offsets, 1, "<< /Type /Catalog /Pages 2 0 R >>");
    append_object(file, offsets, 2,
                  fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    append_object(file, offsets, 3,
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                  "/WinAnsiEncoding >>");
    append_object(file, offsets, 4,
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding "
                  "/WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& page = pages[i];
        const std::size_t page_object = 2 * i + 5;
        append_object(file, offsets, page_object,
                      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources "
                                  "<< /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents {} 0 R >>",
                                  pdf_number(page.width, 2), pdf_number(page.height, 2),
                                  page_object + 1));
        // The stream object does not go through append_object, so its offset is recorded by hand;
        // without it all later entries would shift by one.
        offsets.push_back(file.size());
        file += fmt::format("{} 0 obj\n<< /Length {} >>\nstream\n", page_object + 1,
                            page.content.size());
        file += page.content;
        file += "\nendstream\nendobj\n";
    }

    const std::size_t xref_offset = file.size();
    // The count includes the free entry for object 0, hence the extra one here and in the trailer.
    file += fmt::format("xref\n0 {}\n0000000000 65535 f \n", object_count + 1);
    // PDF readers expect entries of exactly 20 bytes, so the ten digits and the space before the
    // line feed must stay.
    for (std::size_t offset : offsets) file += fmt::format("{:010} 00000 n \n", offset);
    file += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                        object_count + 1, xref_offset);
    return file;
}

}  // namespace korva::report
