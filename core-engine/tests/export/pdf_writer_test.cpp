/*
 * Checks the bytes of assembled PDF files and the text helpers used to write page content. Pages,
 * given as a size and a content string, go through assemble_pdf_file, and the result is searched
 * for literal fragments. expect_consistent_xref then reads the cross-reference table back, so
 * offsets that do not follow a change in an object's length are noticed.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "export/report/pdf_writer.hpp"

namespace korva {
namespace {

using report::PdfPage;

// Every xref entry must point at the line that opens its object, and startxref at "xref".
void expect_consistent_xref(const std::string& file, std::size_t objects) {
    // The leading line feed keeps the search from matching the tail of "startxref"; the added 1
    // steps over it.
    const std::size_t xref = file.rfind("\nxref\n") + 1;
    const std::size_t start = file.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(std::stoul(file.substr(start + 10)), xref);
    // Entries are 20 bytes long: a ten-digit offset, then ten fixed bytes. The free entry of
    // object 0 comes first, so object 1 follows 20 bytes later.
    std::size_t entry = file.find("0000000000 65535 f \n", xref) + 20;
    for (std::size_t n = 1; n <= objects; ++n, entry += 20) {
        const std::size_t offset = std::stoul(file.substr(entry, 10));
        EXPECT_EQ(file.compare(offset, fmt::format("{} 0 obj\n", n).size(), fmt::format("{} 0 obj\n", n)), 0)
            << "object " << n;
        EXPECT_EQ(file.substr(entry + 10, 10), " 00000 n \n");
    }
}

TEST(PdfWriter, OnePageDocument) {
    const std::string file = report::assemble_pdf_file({PdfPage{842.0, 595.0, "0 0 m\n"}});
    EXPECT_TRUE(file.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Catalog, page tree, two fonts, one page and its stream: six objects, so "0 7".
    EXPECT_NE(file.find("\nxref\n0 7\n"), std::string::npos);
    EXPECT_NE(file.find("<< /Type /Pages /Kids [5 0 R] /Count 1 >>"), std::string::npos);
    EXPECT_NE(file.find("/MediaBox [0 0 842.00 595.00]"), std::string::npos);
    EXPECT_NE(file.find("/Contents 6 0 R"), std::string::npos);
    EXPECT_NE(file.find("6 0 obj\n<< /Length 6 >>\nstream\n0 0 m\n\nendstream\nendobj\n"),
              std::string::npos);
    // The number after startxref is copied from the file itself, so this pins just the trailer in
    // front of it; expect_consistent_xref checks the number.
    EXPECT_TRUE(file.ends_with("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" +
                               file.substr(file.rfind("startxref\n") + 10)));
    EXPECT_TRUE(file.ends_with("\n%%EOF\n"));
    expect_consistent_xref(file, 6);
}

TEST(PdfWriter, PagesAndEmptyDocument) {
    // Pages take two objects each after the four shared ones, so they are numbered 5, 7 and 9, and
    // three pages need 4 + 2 * 3 = 10 objects.
    const std::string three = report::assemble_pdf_file(
        {PdfPage{100, 200, "a"}, PdfPage{283.4645, 141.732, ""}, PdfPage{1, 1, "b"}});
    EXPECT_NE(three.find("/Kids [5 0 R 7 0 R 9 0 R] /Count 3"), std::string::npos);
    EXPECT_NE(three.find("/MediaBox [0 0 283.46 141.73]"), std::string::npos);
    expect_consistent_xref(three, 10);

    const std::string none = report::assemble_pdf_file({});
    EXPECT_NE(none.find("<< /Type /Pages /Kids [] /Count 0 >>"), std::string::npos);
    EXPECT_NE(none.find("\nxref\n0 5\n"), std::string::npos);
    expect_consistent_xref(none, 4);
}

TEST(PdfWriter, StreamLengthCountsBytes) {
    const std::string content = "(\xC3\xA7\xC3\xA7) Tj";  // 7 characters, 9 bytes
    const std::string file = report::assemble_pdf_file({PdfPage{10, 10, content}});
    EXPECT_NE(file.find("<< /Length 9 >>"), std::string::npos);
    expect_consistent_xref(file, 6);
}

TEST(PdfWriter, WinAnsiEscapes) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view written;
    };
    // The sign × is in Latin-1, yet becomes a plain x and not an octal escape. A character without
    // any replacement gives one space, however many bytes it has, and a broken lead byte must not
    // swallow the parenthesis after it.
    const Case cases[] = {
        {"Turkish letters, parentheses, times and lira", "Kapı (A) 50×30 ₺", "Kapi \\(A\\) 50x30 TL"},
        {"backslash", "a\\b", "a\\\\b"},
        {"Latin-1 letters as octal", "çÇüÖ é", "\\347\\307\\374\\326 \\351"},
        {"no-break space is Latin-1", "\xC2\xA0", "\\240"},
        {"Turkish capitals", "ĞİŞ ğış", "GIS gis"},
        {"bullet and euro from WinAnsi", "• €", "\\225 \\200"},
        {"arrows", "→ ↔ ↕ ↻", "-> <-> ^v R"},
        {"controls and DEL", "a\tb\nc\x7F", "a b c "},
        {"C1 controls and other scripts", "\xC2\x85 Ж مر", "      "},
        {"a broken byte is one space", "a\xC3(", "a \\("},
        {"a character above U+FFFF", "x\xF0\x9F\x98\x80y", "x y"},
    };
    for (const Case& c : cases) EXPECT_EQ(report::escape_pdf_text(c.text), c.written) << c.name;
}

TEST(PdfWriter, TextLine) {
    std::string content = "q\n";
    report::write_text(content, "Sayfa 1 / 3", {.x = 725, .y = 550, .size = 9.5});
    // Sizes keep one decimal and positions two, so 11.55 gives 11.6; 0.125 is an exact tie and
    // goes to the even digit, 0.12.
    report::write_text(content, "(x)", {.x = 52.004, .y = 0.125, .size = 11.55, .bold = true});
    EXPECT_EQ(content,
              "q\nBT /F1 9.5 Tf 725.00 550.00 Td (Sayfa 1 / 3) Tj ET\n"
              "BT /F2 11.6 Tf 52.00 0.12 Td (\\(x\\)) Tj ET\n");
}

TEST(PdfWriter, NumbersThatAreNotFiniteStayReadable) {
    // PDF has no number syntax for infinity or NaN, so a zero with the requested decimals takes
    // their place.
    EXPECT_EQ(report::pdf_number(1.0 / 0.0, 2), "0.00");
    EXPECT_EQ(report::pdf_number(0.0 / 0.0, 1), "0.0");
    EXPECT_EQ(report::pdf_number(283.46456, 2), "283.46");
}

}  // namespace
}  // namespace korva
