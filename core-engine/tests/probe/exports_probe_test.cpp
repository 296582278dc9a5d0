// korva-probe's export writer calls: text printed as a JSON string, bytes only to --out.

#include <gtest/gtest.h>

#include <string>

#include "probe_runner.hpp"

namespace {

// The arguments hold the whole command line, including any --out. An expected text starting with
// "error: " also sets the expected exit status to 1.
struct Case {
    std::string name;
    std::string arguments;
    std::string input;
    std::string expected;
};

// One 10x5 piece covers the 10x5 sheet, so the SVG holds a single background rectangle and a
// single polygon. The second test reuses the text for DXF.
const std::string kTemplate =
    R"({"template":{"template_id":"T","repeat_count":1,"placements":[{"panel_id":"P","x":0,"y":0,"width":10,"height":5,"rotated":false,"cut_order":1}],"waste_percent":0,"usable_offcut_area_mm2":0},"sheet":{"id":"S","width":10,"height":5,"kerf":0,"edge_trim":0,"has_grain":false,"cost":0,"min_usable_offcut":0}})";

TEST(ProbeExports, Calls) {
    // The PDF case replaces letters and signs outside the font's reach, such as ₺ by TL, and
    // escapes the parentheses; JSON then doubles the backslashes. Two cases share the same
    // unwritable path: with a label lacking its fields the input error is reported, and with an
    // empty list the write error, which shows that parsing comes first.
    const Case cases[] = {
        {"PDF text as a JSON string", "call write_pdf_text",
         R"({"text":"Kapı (A) 50×30 ₺","bold":true,"x":1,"y":2.5,"size":8})",
         R"("BT /F2 8.0 Tf 1.00 2.50 Td (Kapi \\(A\\) 50x30 TL) Tj ET\n")"},
        {"CSV of no labels", "call write_labels_csv", R"({"labels":[]})",
         "\"\xEF\xBB\xBFserial_code,mount_code,project_title,area_code,area_name,area_copy,"
         "area_total_copies,area_x_mm,area_y_mm,template_id,sheet_copy,sheet_repeat_count,cut_order,"
         "stock_type,sheet_size_mm,panel_id,width_mm,height_mm,formatted_size,rotated,"
         "grain_direction,shape\\n\""},
        {"SVG as a JSON string", "call write_template_svg", kTemplate,
         R"("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 5\" width=\"10\" height=\"5\">\n  <rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#f8fafc\" stroke=\"#334155\" stroke-width=\"2\" />\n  <polygon points=\"0,0 10,0 10,5 0,5\" fill=\"#bae6fd\" stroke=\"#0369a1\" stroke-width=\"2\" />\n  <text x=\"5\" y=\"2\" font-size=\"34\" text-anchor=\"middle\" dominant-baseline=\"middle\" fill=\"#0f172a\">#1 P (10x5)</text>\n</svg>\n")"},
        {"bytes need a file", "call write_report_pdf", "{}",
         "error: `write_report_pdf` writes bytes: give --out FILE"},
        {"inputs are read before anything is written", "call write_label_sheets_pdf --out /nonexistent/x.pdf",
         R"({"labels":[{}]})", "error: input `labels`: missing field `serial_code`"},
        {"an unwritable file is an error", "call write_label_sheets_pdf --out /nonexistent/x.pdf",
         R"({"labels":[]})", "error: cannot write `/nonexistent/x.pdf`"},
        {"a call that writes no file", "call code128_values --out /tmp/x", R"({"text":"A"})",
         "error: `code128_values` writes no file"},
        {"a template without its fields", "call write_template_dxf",
         R"({"template":{},"sheet":{},"include_labels":1})",
         "error: input `template`: missing field `template_id`"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe(c.arguments, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

TEST(ProbeExports, OutFileHoldsTheBytes) {
    // mkstemp writes the chosen name over the X characters, so the path must be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/korva-probe-out-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Just the unique name is needed here; the probe opens the path by itself.
    close(fd);
    const auto run = korva::test::run_probe(std::string("call write_template_dxf --out ") + path, kTemplate);
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string dxf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Removing the file before the checks leaves nothing behind when one of them fails; its bytes
    // are already in dxf.
    std::remove(path);
    // With --out, the standard answer is the byte count, which must match what was read back.
    EXPECT_EQ(run.output, "{\"bytes\":" + std::to_string(dxf.size()) + "}");
    EXPECT_TRUE(dxf.ends_with("0\r\nEOF\r\n"));
}

}  // namespace
