// The export files as other programs read them: ezdxf, qpdf, poppler, zbarimg, xmllint and
// Python's csv, on files written by korva-probe. A test skips only when its checker is missing.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "export_fixtures.hpp"
#include "json/record.hpp"

namespace korva {
namespace {

using test::board;
using test::have_tool;
using test::part_label;
using test::piece;
using test::run_command;

// Helper script that the tests run with the modes dxf, ink and csv; its exit status is the
// verdict, so 0 means the file passed.
const std::string kCheckers = std::string(KORVA_SOURCE_DIR) + "/core-engine/tests/export/checkers.py";

// Runs `korva-probe call <function> --out FILE` on the input; the file's path.
std::string probe_file(const test::ScratchDir& dir, const std::string& function,
                       const std::string& input, const std::string& file_name) {
    // The input goes through a file and not the command line, as it holds quotes, line breaks and
    // non-ASCII names that the shell would act on. Both names come from file_name, so two calls in
    // one folder need different names.
    const auto input_path = dir / (file_name + ".json");
    test::write_file(input_path, input);
    const auto out = dir / file_name;
    // The paths go into the shell line unquoted: file_name must hold no blank and no character the
    // shell treats specially.
    const auto run = run_command(fmt::format("{} call {} --out {} < {}", KORVA_PROBE_PATH, function,
                                             out.string(), input_path.string()));
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function returns a
    // string. After a failure the path still goes back, and the caller's checker runs on whatever
    // is there.
    EXPECT_EQ(run.status, 0) << run.output;
    // run_command merges stderr into the output, so anything the probe prints ahead of this record
    // fails here too.
    EXPECT_TRUE(run.output.starts_with("{\"bytes\":")) << run.output;
    return out.string();
}

// A field of pdfinfo's report, without the padding after the colon.
std::string pdfinfo_field(const std::string& report, std::string_view field) {
    // The leading line break ties the name to the start of a line, and the colon to its full
    // length. The report's very first line can therefore not be looked up.
    const std::size_t at = report.find("\n" + std::string(field) + ":");
    // A missing field becomes "?", which matches no expected value, so the test fails with a
    // readable message.
    if (at == std::string::npos) return "?";
    // `at` is the line break before the name: for "\nPages:  2" at 0, the name takes 1 to 5, the
    // colon is 6, and the search for the value starts at 0 + 5 + 2 = 7.
    const std::size_t value = report.find_first_not_of(' ', at + field.size() + 2);
    return report.substr(value, report.find('\n', value) - value);
}

// `options` is pasted in as it stands, so it must already be a JSON object. Doubled braces are
// fmt's way to write a single one.
std::string labels_input(const std::vector<PartLabel>& labels, std::string_view options) {
    return fmt::format(R"({{"labels":{},"options":{}}})", json::to_json_text(labels), options);
}

// Two pieces on a 2440 x 1220 sheet, shared by the DXF, SVG and report tests. Their expected
// coordinates and texts are worked out from these numbers, so a change here has to be followed
// there.
CuttingTemplate trimmed_template() {
    CuttingTemplate t;
    t.template_id = "T1";
    t.repeat_count = 2;
    t.sheet_width = 2440;
    t.sheet_height = 1220;
    // x = 1203 is the first cut at 1200 plus the 3 mm kerf. Cut order 2 and the two codes are what
    // the report test reads back as "#2 Kapi ç [A1-01 +1]".
    PlacedPiece notched = piece("Kapı ç", 1203, 0, 600, 400, 2, {"A1-01", "A1-02"});
    notched.cutout = VoidRect{"n", 0, 0, 200, 100};
    t.placements = {piece("P1", 0, 0, 1200, 600, 1, {"A1-03"}), notched};
    // Each second child starts one kerf after the cut: 2440 - 1203 leaves 1237 in width, and below
    // it 1220 - 403 leaves 817 in height.
    t.bsp_tree = test::split({0, 0, 2440, 1220}, CutAxis::VERTICAL, 1200, 3,
                             GuillotineNode::piece({0, 0, 1200, 1220}, "P1", false),
                             test::split({1203, 0, 1237, 1220}, CutAxis::HORIZONTAL, 400, 3,
                                         GuillotineNode::piece({1203, 0, 600, 400}, "Kapı ç", false),
                                         GuillotineNode::waste({1203, 403, 1237, 817})));
    return t;
}

// The sheet is fixed at 2440 x 1220 with kerf 3 and trim 10, so a template of another size must
// build its own input, as the edge case of the DXF test does.
std::string template_input(const CuttingTemplate& t, bool labels) {
    return fmt::format(R"({{"template":{},"sheet":{},"include_labels":{}}})", json::to_json_text(t),
                       json::to_json_text(board(2440, 1220, 3, 10)), labels ? "true" : "false");
}

TEST(ExportCheckers, DxfReadByEzdxf) {
    const std::string python = test::system_python();
    // have_tool finds programs only; whether a Python module is there shows by importing it with
    // the same interpreter that runs the checker.
    if (run_command(python + " -c 'import ezdxf'").status != 0) GTEST_SKIP() << "ezdxf is not installed";
    test::ScratchDir dir;
    const std::string with = probe_file(dir, "write_template_dxf", template_input(trimmed_template(), true), "with.dxf");
    // The numbers are centre lines of cuts, half a kerf (1.5) from the edge they leave: 10 - 1.5 =
    // 8.5 and 2440 - 10 + 1.5 = 2431.5 for the trim, 1200 + 1.5 = 1201.5 for the first split.
    auto run = run_command(fmt::format("{} {} dxf {} 0,SHEET,CUTS,LABELS 8.5,2431.5,1201.5", python,
                                       kCheckers, with));
    EXPECT_EQ(run.status, 0) << run.output;
    // With labels off, the LABELS layer has to be gone from the file and not just empty, as the
    // list of layers shows.
    const std::string without = probe_file(dir, "write_template_dxf", template_input(trimmed_template(), false), "without.dxf");
    run = run_command(fmt::format("{} {} dxf {} 0,SHEET,CUTS 8.5,2431.5", python, kCheckers, without));
    EXPECT_EQ(run.status, 0) << run.output;
    // A free-cut template of awkward pieces reads as well.
    CuttingTemplate free = trimmed_template();
    // With no tree there are no split positions to look for, so the call below names only layers.
    free.bsp_tree.reset();
    // Awkward in two ways: 2400 + 100 and 1200 + 100 run past the sheet, and the name holds a tab,
    // a four-byte character and a quote.
    free.placements.push_back(piece("\t\xF0\x9F\x98\x80\"", 2400, 1200, 100, 100, 3));
    const std::string free_path = probe_file(dir, "write_template_dxf", template_input(free, true), "free.dxf");
    run = run_command(fmt::format("{} {} dxf {} 0,SHEET,CUTS,LABELS", python, kCheckers, free_path));
    EXPECT_EQ(run.status, 0) << run.output;
    // The last cut of a 2500 mm sheet, 1 mm from its edge: ezdxf finds it.
    CuttingTemplate edge;
    edge.template_id = "E";
    edge.sheet_width = 2500;
    edge.sheet_height = 1220;
    edge.placements = {piece("A", 0, 0, 1665, 1220, 1), piece("B", 1668, 0, 831, 1220, 2)};
    // B ends at 1668 + 831 = 2499, where the last cut starts. Its 3 mm kerf would end at 2502,
    // beyond the 2500 mm sheet, so the waste after it has width 0.
    edge.bsp_tree = test::split({0, 0, 2500, 1220}, CutAxis::VERTICAL, 1665, 3,
                                GuillotineNode::piece({0, 0, 1665, 1220}, "A", false),
                                test::split({1668, 0, 832, 1220}, CutAxis::VERTICAL, 2499, 3,
                                            GuillotineNode::piece({1668, 0, 831, 1220}, "B", false),
                                            GuillotineNode::waste({2502, 0, 0, 1220})));
    // Written out here since template_input knows only the 2440 mm sheet. Trim 0 leaves just the
    // two cuts of the tree.
    const std::string edge_path = probe_file(
        dir, "write_template_dxf",
        fmt::format(R"({{"template":{},"sheet":{},"include_labels":false}})", json::to_json_text(edge),
                    json::to_json_text(board(2500, 1220, 3, 0))),
        "edge.dxf");
    // 1665 + 1.5 = 1666.5 and 2499 + 1.5 = 2500.5: the second centre line lies half a millimetre
    // outside the sheet and must still be in the file.
    run = run_command(fmt::format("{} {} dxf {} 0,SHEET,CUTS 1666.5,2500.5", python, kCheckers, edge_path));
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(ExportCheckers, LabelSheetsReadByQpdfPopplerAndZbar) {
    if (!have_tool("qpdf") || !have_tool("pdfinfo")) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    test::ScratchDir dir;
    std::vector<PartLabel> list;
    // One label more than the 30 cells of a Letter sheet, which forces a second page.
    for (int i = 1; i <= 31; ++i) list.push_back(part_label(fmt::format("A1-{:02}", i), "A1"));
    const std::string pdf = probe_file(dir, "write_label_sheets_pdf",
                                       labels_input(list, R"({"preset":"US_LETTER_AVERY5160"})"), "letter.pdf");
    auto run = run_command("qpdf --check " + pdf);
    EXPECT_EQ(run.status, 0) << run.output;
    run = run_command("pdfinfo " + pdf);
    EXPECT_EQ(pdfinfo_field(run.output, "Pages"), "2");
    EXPECT_EQ(pdfinfo_field(run.output, "Page size"), "612 x 792 pts (letter)");

    // Nested instead of skipped, so the page checks above and the presets below still run where no
    // scanner is installed.
    if (have_tool("pdftoppm") && have_tool("zbarimg")) {
        // pdftoppm adds the page number to the given prefix, hence page-1.png below.
        run = run_command(fmt::format("pdftoppm -r 300 -f 1 -l 1 -png {} {}", pdf, (dir / "page").string()));
        ASSERT_EQ(run.status, 0) << run.output;
        // The brackets keep the inner redirection in force: run_command appends 2>&1, which would
        // otherwise come last, win, and mix zbarimg's messages into the scanned text.
        run = run_command("(zbarimg --raw -q " + (dir / "page-1.png").string() + " 2>/dev/null)");
        EXPECT_EQ(run.status, 0) << run.output;
        // First and last cell of the page. The line break in the pattern makes sure the serial
        // ends there.
        EXPECT_NE(run.output.find("A1-01\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("A1-30\n"), std::string::npos) << run.output;
    }

    struct Case {
        std::string_view preset;
        std::string_view size;
    };
    // Millimetres to points is x 72 / 25.4: 100 mm gives 283.46, 50 mm 141.73 and 70 mm 198.43.
    // pdfinfo itself adds "(A4)" to a size it knows.
    const Case presets[] = {{"THERMAL100X50", "283.46 x 141.73 pts"},
                            {"THERMAL100X70", "283.46 x 198.43 pts"},
                            {"ISO_A4_AVERY_L7160", "595.28 x 841.89 pts (A4)"}};
    for (const Case& c : presets) {
        const std::string path = probe_file(dir, "write_label_sheets_pdf",
                                            labels_input({list[0], list[1]}, fmt::format(R"({{"preset":"{}"}})", c.preset)),
                                            std::string(c.preset) + ".pdf");
        EXPECT_EQ(run_command("qpdf --check " + path).status, 0) << c.preset;
        run = run_command("pdfinfo " + path);
        EXPECT_EQ(pdfinfo_field(run.output, "Page size"), c.size);
        // A thermal label is a page of its own, so two labels make two pages, while both fit on
        // one A4 sheet.
        EXPECT_EQ(pdfinfo_field(run.output, "Pages"), c.preset.starts_with("THERMAL") ? "2" : "1");
    }
}

TEST(ExportCheckers, EveryPrintableCharacterScans) {
    if (!have_tool("pdftoppm") || !have_tool("zbarimg")) GTEST_SKIP() << "poppler-utils or zbar-tools is not installed";
    // Three labels carry the 95 characters of code set B between them, so every bar pattern
    // of a text value is read back by a scanner.
    std::vector<PartLabel> list;
    std::vector<std::string> serials;
    // Runs 32 to 63, 64 to 95 and 96 to 126: 32 + 32 + 31 = 95 characters. The min stops before
    // 127, which is a control character.
    for (int from = 32; from <= 126; from += 32) {
        std::string serial;
        for (int c = from; c < std::min(from + 32, 127); ++c) serial.push_back(static_cast<char>(c));
        serials.push_back(serial);
        list.push_back(part_label(serial, "A1"));
    }
    test::ScratchDir dir;
    const std::string pdf = probe_file(dir, "write_label_sheets_pdf",
                                       labels_input(list, R"({"preset":"THERMAL100X70"})"), "all.pdf");
    for (std::size_t page = 0; page < serials.size(); ++page) {
        const auto png = dir / fmt::format("p{}", page);
        // -singlefile keeps the page number out of the name, so the image is exactly p0.png,
        // p1.png and so on. 32 characters need 407 modules with the quiet zones, under 0.7 pt each
        // on a label 283.46 pt wide; 300 dpi would give a module less than 3 pixels.
        auto run = run_command(fmt::format("pdftoppm -r 600 -f {0} -l {0} -singlefile -png {1} {2}",
                                           page + 1, pdf, png.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        run = run_command("(zbarimg --raw -q " + png.string() + ".png 2>/dev/null)");
        // Compared whole, so a lost, added or swapped character fails, the leading blank of the
        // first serial included. A failed scan gives no text and fails here as well.
        EXPECT_EQ(run.output, serials[page] + "\n") << page;
    }
}

TEST(ExportCheckers, ReportReadByQpdfAndPoppler) {
    if (!have_tool("qpdf") || !have_tool("pdfinfo") || !have_tool("pdftotext")) {
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    }
    OptimizationResult r;
    r.total_sheets = 1;
    r.panels = {test::panel("P1", 1200, 600)};
    r.templates = {trimmed_template()};
    AssemblyMap map;
    map.area_id = "w1";
    map.area_name = "Kuzey duvarı (ön)";
    map.width = 3000;
    map.height = 2500;
    map.voids = {VoidRect{"door", 100, 0, 900, 2100}};
    r.assembly_maps = {map};
    test::ScratchDir dir;
    const std::string pdf = probe_file(
        dir, "write_report_pdf",
        fmt::format(R"({{"result":{},"sheet":{}}})", json::to_json_text(r), json::to_json_text(board())),
        "report.pdf");
    auto run = run_command("qpdf --check " + pdf);
    EXPECT_EQ(run.status, 0) << run.output;
    run = run_command("pdfinfo " + pdf);
    EXPECT_EQ(pdfinfo_field(run.output, "Pages"), "3");
    // Only the start is compared, since pdfinfo may add a paper name after the size.
    EXPECT_TRUE(pdfinfo_field(run.output, "Page size").starts_with("842 x 595 pts")) << run.output;
    run = run_command("pdftotext -layout " + pdf + " -");
    // Expected text is what the PDF can show: ı comes out as i, while ç and ö stay. The sheet line
    // repeats the defaults of board().
    for (std::string_view text : {"Sayfa 1 / 3", "Sayfa 2 / 3", "Sayfa 3 / 3", "Kesim Listesi",
                                  "Stok Plaka ve Genel Ozet", "Plaka: 2440 x 1220 mm | Kerf: 3 mm",
                                  "Yeni Plaka: 1 adet", "Montaj Haritasi: Kuzey duvari (ön)",
                                  "#2 Kapi ç [A1-01 +1]"}) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
    // Rendered, the summary lines in their light box and the heading below it show as dark ink.
    const std::string python = test::system_python();
    // pdftotext finds text whatever its colour and whatever is painted over it, so only the
    // rendered page can show that these lines are visible.
    for (const std::string_view box : {"56,90,700,100", "56,108,600,118", "56,126,600,136", "40,184,140,196"}) {
        run = run_command(fmt::format("{} {} ink {} 1 {}", python, kCheckers, pdf, box));
        EXPECT_EQ(run.status, 0) << box << ": " << run.output;
    }
}

TEST(ExportCheckers, CsvReadByPython) {
    std::vector<PartLabel> list = {part_label("A1-01", "A1"), part_label("A1-02", "A1")};
    // A comma, quotes and a line break inside one value: the reader must still see a single field.
    // The second name starts with "=", which spreadsheet programs take for a formula.
    list[0].area_name = "Duvar, \"kuzey\"\nalt";
    list[1].area_name = "=HYPERLINK(\"x\")";
    test::ScratchDir dir;
    const std::string csv = probe_file(
        dir, "write_labels_csv",
        labels_input(list, R"({"unit_system":"INCH_FRACTIONAL","project_title":" Ev, 2 "})"), "labels.csv");
    const auto run = run_command(fmt::format("{} {} csv {} 2", test::system_python(), kCheckers, csv));
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(ExportCheckers, SvgReadByXmllint) {
    if (!have_tool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    CuttingTemplate t = trimmed_template();
    // "<" and "&" would break the markup if written raw. The byte 0x01 in the second code is not
    // allowed in XML 1.0 even as an escape, so it must not reach the file in any form.
    t.placements[0].panel_id = "a<b&c";
    t.placements[1].assigned_codes = {"\"q\"", "x\x01y"};
    test::ScratchDir dir;
    const std::string svg = probe_file(dir, "write_template_svg", template_input(t, false), "t.svg");
    const auto run = run_command("xmllint --noout " + svg);
    EXPECT_EQ(run.status, 0) << run.output;
    // include_labels is false here, yet the text with order, panel id and code is expected, with
    // the id escaped.
    EXPECT_NE(test::read_file(svg).find("#1 a&lt;b&amp;c [A1-03]"), std::string::npos);
}

}  // namespace
}  // namespace korva
