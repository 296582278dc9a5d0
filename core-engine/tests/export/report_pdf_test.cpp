/*
 * Checks the PDF report by reading its pages back, partly as literal operators and partly as
 * geometry. The tests fill an OptimizationResult, have write_report_pdf produce the file and pick
 * out a page with page_content: the summary is page 0, then come templates, then assembly maps.
 * For the layout rules, painted turns a content stream into boxes in paint order, and
 * expect_readable and expect_labels_inside judge colours and positions from that list. The
 * expected boxes come from on_page, whose drawing frame must be made for the same sheet or wall
 * size as the page.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "export/report/pdf_writer.hpp"
#include "export/report/report_pdf.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::board;
using test::page_content;
using test::panel;
using test::piece;

// What a content stream paints, in order: filled shapes (their bounding boxes) and texts with the
// fill colour in force when each was drawn.
struct Painted {
    bool text = false;
    double left = 0, bottom = 0, right = 0, top = 0;
    std::array<double, 3> colour{};
    std::string words;  // a text's string as written (escapes kept)
};

// A small reader for a handful of operators, not a full PDF interpreter. Numbers pile up as
// operands until an operator uses and clears them; fills and texts are appended as they come, so a
// later entry lies on top of an earlier one. Stroke colours (RG) and the state saved by q and Q
// are not followed.
std::vector<Painted> painted(const std::string& content) {
    std::vector<Painted> out;
    std::vector<double> numbers;
    std::array<double, 3> fill{0, 0, 0};
    double size = 0;
    double path_l = 1e9, path_b = 1e9, path_r = -1e9, path_t = -1e9;
    std::vector<double> rect;
    std::size_t i = 0;
    const auto add_point = [&](double x, double y) {
        path_l = std::min(path_l, x), path_r = std::max(path_r, x);
        path_b = std::min(path_b, y), path_t = std::max(path_t, y);
    };
    while (i < content.size()) {
        const char c = content[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            std::string words;
            for (++i; content[i] != ')'; ++i) {
                // A backslash takes the next character along, so an escaped closing parenthesis
                // does not end the string.
                if (content[i] == '\\') words += content[i++];
                words += content[i];
            }
            ++i;
            Painted t{.text = true, .colour = fill, .words = words};
            // The string comes before Tj, so the operands at hand are still the two of Td. The box
            // runs from the descent below the baseline to the ascent above it; its right side is
            // filled in at Tj, once the width is known.
            t.left = numbers.at(0);
            t.bottom = numbers.at(1) - report::kTextDescent * size;
            t.top = numbers.at(1) + report::kTextAscent * size;
            out.push_back(t);
        } else if (c == '[') {
            // A dash pattern such as [4 3] is skipped whole, or its numbers would be taken for
            // operands.
            i = content.find(']', i) + 1;
        } else if (c == '/' || std::isalpha(static_cast<unsigned char>(c))) {
            const std::size_t end = content.find_first_of(" \n", i);
            const std::string op = content.substr(i, end - i);
            i = end;
            if (op == "rg") fill = {numbers[0], numbers[1], numbers[2]};
            if (op == "Tf") size = numbers.at(0);
            if (op == "m" || op == "l") add_point(numbers.at(0), numbers.at(1));
            if (op == "re") rect = numbers;
            // A rectangle is taken from re; any other fill uses the bounding box of its m and l
            // points, which for a slanted or notched outline is larger than the shape.
            if ((op == "f" || op == "B") && !rect.empty()) {
                out.push_back({.left = rect[0], .bottom = rect[1], .right = rect[0] + rect[2],
                               .top = rect[1] + rect[3], .colour = fill});
                rect.clear();
            } else if (op == "f" || op == "B") {
                out.push_back({.left = path_l, .bottom = path_b, .right = path_r, .top = path_t, .colour = fill});
            }
            // Painting ends the path. S must reset it too, otherwise a stroked cut line would
            // widen the box of the next filled shape.
            if (op == "f" || op == "B" || op == "S") path_l = path_b = 1e9, path_r = path_t = -1e9, rect.clear();
            if (op == "Tj" && !out.empty() && out.back().text) {
                // The width needs the unescaped text; octal escapes stand for one character each.
                std::string plain;
                const std::string& w = out.back().words;
                for (std::size_t k = 0; k < w.size(); ++k) {
                    if (w[k] == '\\' && k + 1 < w.size() && std::isdigit(static_cast<unsigned char>(w[k + 1]))) {
                        plain += "\u00C6";  // as wide as the widest Latin-1 letter
                        k += 3;
                    } else if (w[k] == '\\') {
                        plain += w[++k];
                    } else {
                        plain += w[k];
                    }
                }
                out.back().right = out.back().left + report::text_width(plain, size);
            }
            // Td keeps its operands for the string that follows; clearing them here would leave
            // the text without a position.
            if (op != "Td") numbers.clear();
        } else {
            const std::size_t end = content.find_first_of(" \n", i);
            numbers.push_back(std::stod(content.substr(i, end - i)));
            i = end;
        }
    }
    return out;
}

// These are the Rec. 709 weights: green counts most and blue least, and white gives 1.
double luminance(const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

// Text positions read from the page were rounded to two decimals while the expected boxes were
// not, so the slack covers the rounding.
bool inside(const Painted& inner, const Painted& outer, double slack = 0.01) {
    return inner.left >= outer.left - slack && inner.right <= outer.right + slack &&
           inner.bottom >= outer.bottom - slack && inner.top <= outer.top + slack;
}

// Every text stands out from what was painted under it (the last fill that covers its middle;
// the white page when none does).
void expect_readable(const std::string& content, std::string_view page) {
    const std::vector<Painted> items = painted(content);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!items[k].text) continue;
        const double mx = (items[k].left + items[k].right) / 2;
        const double my = (items[k].bottom + items[k].top) / 2;
        std::array<double, 3> under{1, 1, 1};
        // Items before k lie under the text, and the last match wins because it was painted last.
        // In the page header that is white on 0.07 0.11 0.18, a luminance of 1 against about 0.11,
        // well past the 0.4 asked for.
        for (std::size_t j = 0; j < k; ++j) {
            const Painted& f = items[j];
            if (!f.text && mx >= f.left && mx <= f.right && my >= f.bottom && my <= f.top) under = f.colour;
        }
        EXPECT_GT(std::abs(luminance(items[k].colour) - luminance(under)), 0.4)
            << page << ": (" << items[k].words << ") in " << luminance(items[k].colour) << " on "
            << luminance(under);
    }
}

// The labels of a drawing come after all of its shapes, and each lies inside one of `boxes`.
void expect_labels_inside(const std::string& content, const std::vector<Painted>& boxes, std::string_view page) {
    const std::vector<Painted> items = painted(content);
    std::size_t first_label = items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].text && items[k].bottom < 530) first_label = std::min(first_label, k);  // below the header
    }
    ASSERT_LT(first_label, items.size()) << page;
    for (std::size_t k = first_label; k < items.size(); ++k) {
        // A fill painted after a label could cover it, so from the first label on there may be
        // none.
        EXPECT_TRUE(items[k].text) << page << ": a fill after the first label, at " << items[k].left;
        if (!items[k].text) continue;
        EXPECT_TRUE(std::ranges::any_of(boxes, [&](const Painted& b) { return inside(items[k], b); }))
            << page << ": (" << items[k].words << ") at " << items[k].left << ".." << items[k].right << " x "
            << items[k].bottom << ".." << items[k].top;
    }
}

// The page rectangle of a sheet rectangle in a drawing frame.
Painted on_page(const report::DrawingFrame& f, double x, double y, double w, double h) {
    // Sheet y grows downwards and page y upwards, so the far edge y + h becomes the bottom.
    return {.left = f.page_x(x), .bottom = f.page_y(y + h), .right = f.page_x(x + w), .top = f.page_y(y)};
}

// A small result that yields one page of each kind: summary, template and map. The totals are set
// by hand and not computed from the placements, so changing a piece does not change the figures
// expected on the summary.
OptimizationResult one_template_one_map() {
    OptimizationResult r;
    r.total_sheets = 3;
    r.total_cost = 120.0;
    r.total_cuts = 14;
    r.total_cut_length_m = 21.34;
    r.true_scrap_percent = 4.5;
    r.cutting_waste_percent = 1.234;
    r.total_waste_percent = 5.734;
    r.panels = {panel("P1", 1200, 600, 4)};
    CuttingTemplate t;
    t.template_id = "T1";
    t.repeat_count = 3;
    t.waste_percent = 12.5;
    t.usable_offcut_area_mm2 = 1'500'000;
    t.placements = {piece("P1", 0, 0, 1200, 600, 1, {"A1-01"}), piece("P1", 1203, 0, 1200, 600, 2),
                    piece("N", 0, 700, 100, 100, 3)};
    // With a kerf of 3 the cut at 1200 leaves a strip from 1203 that is 2440 - 1203 = 1237 wide.
    // The template's own sheet size is left unset, and its page is expected to show the board's
    // 2440 x 1220.
    t.bsp_tree = test::split({0, 0, 2440, 1220}, CutAxis::VERTICAL, 1200, 3,
                             GuillotineNode::piece({0, 0, 1200, 600}, "P1", false),
                             GuillotineNode::waste({1203, 0, 1237, 1220}));
    r.templates = {t};
    AssemblyMap map;
    map.area_id = "w1";
    map.area_name = "Kuzey duvarı";
    map.width = 3000;
    map.height = 2500;
    AssemblyPlacement a;
    a.panel_id = "P1";
    a.width = 1200;
    a.height = 600;
    a.mount_code = "A1-01";
    AssemblyPlacement b = a;
    b.x = 1200;
    // Without a mount code the caption is the panel id alone.
    b.mount_code.reset();
    map.placements = {a, b};
    map.voids = {VoidRect{"door", 2000, 1000, 900, 1500}};
    r.assembly_maps = {map};
    return r;
}

TEST(ReportPdf, PagesAndHeaders) {
    const std::string pdf = report::write_report_pdf(one_template_one_map(), board());
    EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
    for (int page = 1; page <= 3; ++page) {
        const std::string c = page_content(pdf, static_cast<std::size_t>(page - 1));
        // White is set for the texts on the dark band, and the dark colour must return after the
        // page number, or the body would be white on a white page.
        EXPECT_TRUE(c.starts_with("0.07 0.11 0.18 rg 40 540 762 28 re f\n1 1 1 rg\nBT /F2 11.5 Tf 52.00 550.00 Td ("))
            << page;
        EXPECT_NE(c.find(fmt::format("BT /F1 9.5 Tf 725.00 550.00 Td (Sayfa {} / 3) Tj ET\n0.1 0.12 0.16 rg\n", page)),
                  std::string::npos);
    }
    const std::string summary = page_content(pdf, 0);
    EXPECT_NE(summary.find("(Plaka: 2440 x 1220 mm | Kerf: 3 mm | Kenar Temizleme: 10 mm | Damar Yonu: Serbest)"),
              std::string::npos);
    EXPECT_NE(summary.find("(Yeni Plaka: 3 adet \\(Tam Plaka: 0\\) | Artan: 0 adet | Fire \\(Cop / Kesim / Brut\\): %4.50 / %1.23 / %5.73)"),
              std::string::npos);
    EXPECT_NE(summary.find("(Sablon: 1 | Panel: 1 | Toplam Kesim: 14 \\(21.3 m\\) | Yeni Plaka Tutari: 120.00)"),
              std::string::npos);
    // Four panels of 1200 x 600 mm are 4 * 0.72 = 2.880 m2.
    EXPECT_NE(summary.find("BT /F1 9.0 Tf 540.00 358.00 Td (2.880) Tj ET"), std::string::npos);

    const std::string sheet_page = page_content(pdf, 1);
    EXPECT_NE(sheet_page.find("(Kesim Sablonu T1 \\(2440 x 1220 mm, Tekrar: x3, Fire: %12.50, Kullanilabilir Artan: 1.500 m2\\))"),
              std::string::npos);
    // s = min(742 / 2440, 460 / 1220) = 0.30410; the sheet is 742 wide, centred in height.
    EXPECT_NE(sheet_page.find("0.95 0.97 0.99 rg 0.25 0.32 0.42 RG 1.2 w 50.00 99.50 742.00 371.00 re B\n"),
              std::string::npos);
    // The trim of 10 mm is 3.04 points at this scale, so the outline starts at 53.04, 102.54 and
    // is 742 - 6.08 = 735.92 wide.
    EXPECT_NE(sheet_page.find("q [4 3] 0 d 0.85 0.55 0.05 RG 0.8 w 53.04 102.54 735.92 364.92 re S Q\n"),
              std::string::npos);
    // The cut stands at 50 + 1200 * 0.30410 = 414.92, the near side of the kerf, and spans the
    // sheet's height from 99.50 to 470.50.
    EXPECT_NE(sheet_page.find("q [4 3] 0 d 0.93 0.25 0.29 RG 0.9 w 414.92 470.50 m 414.92 99.50 l S Q\n"),
              std::string::npos);
    // Captions centred in their pieces; the narrow piece's full caption would not fit.
    EXPECT_NE(sheet_page.find("Td (#1 P1 [A1-01]) Tj ET"), std::string::npos);
    EXPECT_NE(sheet_page.find("Td (#3 N) Tj ET"), std::string::npos);

    const std::string map_page = page_content(pdf, 2);
    EXPECT_NE(map_page.find("(Montaj Haritasi: Kuzey duvari \\(3000 x 2500 mm, Parca: 2, Bosluk: 1\\))"),
              std::string::npos);
    EXPECT_NE(map_page.find("Td ([A1-01] P1) Tj ET"), std::string::npos);
    EXPECT_NE(map_page.find("Td (P1) Tj ET"), std::string::npos);
    EXPECT_NE(map_page.find("0.55 0.10 0.14 rg\nBT /F1 7.0 Tf"), std::string::npos);
    EXPECT_NE(map_page.find("(BOSLUK 900x1500) Tj ET"), std::string::npos);
}

// Every text of every page is drawn in a colour that stands out from what lies under it: the
// summary in its light box, the heading on the page, white on the dark bands.
TEST(ReportPdf, EveryTextStandsOutFromItsGround) {
    OptimizationResult r = one_template_one_map();
    // Together with P1 this makes 20 panel types, more than the table has rows for, so its
    // overflow line is checked as well.
    for (int i = 2; i <= 20; ++i) r.panels.push_back(panel(fmt::format("P{}", i), 100, 100, 1));
    const std::string pdf = report::write_report_pdf(r, board());
    for (std::size_t page = 0; page < 3; ++page) expect_readable(page_content(pdf, page), fmt::format("page {}", page + 1));
    const std::string summary = page_content(pdf, 0);
    // B fills the box with the same colour setting that texts use, so the dark colour has to be
    // set again before the heading.
    EXPECT_NE(summary.find("0.8 w 40 430 762 90 re B\n0.1 0.12 0.16 rg\nBT /F2 12.0 Tf 56.00 500.00 Td (Stok Plaka"),
              std::string::npos);
}

// A wall with a door and a window, covered by pieces down to a 62 mm strip, and a sheet of
// small and narrow pieces: every label inside its piece, after every shape, never cut short.
TEST(ReportPdf, LabelsStayInsideTheirPiecesAboveAllShapes) {
    OptimizationResult r;
    AssemblyMap map;
    map.area_name = "Duvar";
    map.width = 6200;
    map.height = 2600;
    std::vector<Painted> map_boxes;
    const report::DrawingFrame mf = report::drawing_frame(6200, 2600);
    const auto mount = [&](Mm x, Mm y, Mm w, Mm h, std::string code) {
        AssemblyPlacement a;
        a.panel_id = fmt::format("P-{}x{}", w, h);
        a.x = x, a.y = y, a.width = w, a.height = h;
        a.mount_code = std::move(code);
        map.placements.push_back(a);
        map_boxes.push_back(on_page(mf, x, y, w, h));
    };
    // Four columns fit, at 0, 1250, 2500 and 3750; a fifth would end at 6250. Each is stacked 2440
    // + 62 + 98 = 2600 high, and the piece mounted at 5000 covers the remaining 1200.
    for (Mm x = 0; x + 1250 <= 6200; x += 1250) {
        mount(x, 0, 1250, 2440, fmt::format("A1-{:02}", x / 1250 + 1));
        mount(x, 2440, 1250, 62, fmt::format("A1-{:02}", x / 1250 + 6));
        mount(x, 2502, 1250, 98, "");
    }
    mount(5000, 0, 1200, 2600, "A1-99");
    map.voids = {VoidRect{"door", 300, 500, 900, 2100}, VoidRect{"window", 3100, 900, 1400, 1100},
                 VoidRect{"vent", 5000, 100, 60, 60}};
    // Captions of voids sit in the void's own rectangle, which may cross piece edges as the window
    // does at 3750, so these rectangles count as allowed boxes too.
    for (const VoidRect& v : map.voids) map_boxes.push_back(on_page(mf, v.x, v.y, v.width, v.height));
    r.assembly_maps = {map};

    CuttingTemplate t;
    t.template_id = "T1";
    t.sheet_width = 2440;
    t.sheet_height = 1220;
    std::vector<Painted> sheet_boxes;
    const report::DrawingFrame tf = report::drawing_frame(2440, 1220);
    Mm x = 0;
    // The pieces are 3 mm apart and end at 2386 of 2440. At 0.3041 points per millimetre their
    // widths run from about 380 points down to 2.4.
    for (const Mm w : {1250, 831, 62, 180, 40, 8}) {
        t.placements.push_back(piece(fmt::format("P-{}x1200", w), x, 0, w, 1200, static_cast<Mm>(t.placements.size() + 1),
                                     {"A1-01", "A1-02", "A1-03"}));
        sheet_boxes.push_back(on_page(tf, x, 0, w, 1200));
        x += w + 3;
    }
    t.bsp_tree = test::split({0, 0, 2440, 1220}, CutAxis::VERTICAL, 1250, 3,
                             GuillotineNode::piece({0, 0, 1250, 1200}, "P-1250x1200", false),
                             GuillotineNode::waste({1253, 0, 1187, 1220}));
    r.templates = {t};

    const std::string pdf = report::write_report_pdf(r, board());
    const std::string sheet_page = page_content(pdf, 1);
    const std::string map_page = page_content(pdf, 2);
    expect_labels_inside(sheet_page, sheet_boxes, "template");
    expect_labels_inside(map_page, map_boxes, "map");
    expect_readable(sheet_page, "template");
    // Full captions where they fit, shorter forms where not, and never a cut-off size.
    EXPECT_NE(sheet_page.find("(#1 P-1250x1200 [A1-01 +2]) Tj"), std::string::npos);
    EXPECT_NE(map_page.find("([A1-01] P-1250x2440) Tj"), std::string::npos);
    EXPECT_NE(map_page.find("(BOSLUK 900x2100) Tj"), std::string::npos);
    EXPECT_EQ(map_page.find("(P-1250x62) Tj"), std::string::npos);
    // A shortened id would read as another size: P-1250x6 is not P-1250x62.
    for (const std::string_view cut : {"(P-1250x) Tj", "(P-1200x) Tj", "(P-1250x6) Tj"}) {
        EXPECT_EQ(map_page.find(cut), std::string::npos) << cut;
    }
    EXPECT_EQ(sheet_page.find("(#6 "), std::string::npos);  // 8 mm is too narrow for any label
}

TEST(ReportPdf, CutListOfManyPanelTypes) {
    OptimizationResult r;
    for (int i = 1; i <= 20; ++i) r.panels.push_back(panel(fmt::format("P{}", i), 100, 100, 1));
    r.panels[1].cutout = VoidRect{"n", 0, 0, 10, 10};
    r.panels[2].cutouts = {VoidRect{"a", 0, 0, 10, 10}, VoidRect{"b", 50, 50, 10, 10}};
    r.panels[0].rotatable = true;
    const std::string c = page_content(report::write_report_pdf(r, board()), 0);
    EXPECT_NE(c.find("Td (P16) Tj ET"), std::string::npos);
    // Rows are 20 points apart from 358 down, so row 16 stands at 58, and the remaining 20 - 16 =
    // 4 types share one line at 34.
    EXPECT_EQ(c.find("Td (P17) Tj ET"), std::string::npos);
    EXPECT_NE(c.find("BT /F1 9.0 Tf 48.00 34.00 Td (... ve 4 panel tipi daha) Tj ET"), std::string::npos);
    EXPECT_NE(c.find("0.96 0.97 0.98 rg 40 333.00 762 19 re f\n"), std::string::npos);
    EXPECT_NE(c.find("Td (L/U-Kertme) Tj ET"), std::string::npos);
    EXPECT_NE(c.find("Td (Coklu-Kertme) Tj ET"), std::string::npos);
    EXPECT_NE(c.find("Td (Serbest) Tj ET"), std::string::npos);
    // P2 loses 100 mm2 to its notch.
    EXPECT_NE(c.find("BT /F1 9.0 Tf 540.00 338.00 Td (0.010) Tj ET"), std::string::npos);
}

TEST(ReportPdf, CostAndPlateDistribution) {
    OptimizationResult r;
    r.total_cost = 99.0;
    const std::string none = page_content(report::write_report_pdf(r, board()), 0);
    // Without new sheets the cost is printed as 0, although total_cost is 99.
    EXPECT_NE(none.find("Yeni Plaka Tutari: 0.00)"), std::string::npos);

    r.total_sheets = 4;
    r.sheet_usage = {{"S", 2440, 1220, 3, 10.0}, {"T", 2800, 2070, 1, 25.5}};
    const std::string two = page_content(report::write_report_pdf(r, board()), 0);
    // Once sheet usage is given, the cost is 3 * 10.0 + 1 * 25.5 = 55.50 and total_cost plays no
    // part. With two sizes the distribution is listed and the panel count gives way to it.
    EXPECT_NE(two.find("(Plaka Dagilimi: 3x\\(2440x1220\\), 1x\\(2800x2070\\) | Sablon: 0 | Toplam Kesim: 0 \\(0.0 m\\) | Yeni Plaka Tutari: 55.50)"),
              std::string::npos);
    // A single size gets no distribution, and the cost is 3 * 10.0 = 30.00 even though
    // total_sheets is still 4.
    r.sheet_usage.pop_back();
    const std::string one = page_content(report::write_report_pdf(r, board()), 0);
    EXPECT_NE(one.find("(Sablon: 0 | Panel: 0 | Toplam Kesim: 0 \\(0.0 m\\) | Yeni Plaka Tutari: 30.00)"),
              std::string::npos);
}

TEST(ReportPdf, OffcutTemplateAndEmptySheet) {
    OptimizationResult r;
    CuttingTemplate t;
    t.template_id = "O1";
    t.is_offcut = true;
    t.edge_trim = 10;
    t.sheet_width = 800;
    t.sheet_height = 600;
    r.templates = {t};
    const std::string c = page_content(report::write_report_pdf(r, board()), 1);
    EXPECT_NE(c.find("Td ([ARTAN PARCA] Kesim Sablonu O1 \\(800 x 600 mm"), std::string::npos);
    // This is the stroke colour of the trim outline: an offcut gets none, although its edge_trim
    // is 10 here.
    EXPECT_EQ(c.find("0.85 0.55 0.05 RG"), std::string::npos);

    // A zero-sized sheet has no finite scale; the page still holds only numbers.
    r.templates[0].sheet_width = 0;
    r.templates[0].sheet_height = 0;
    // The board is zero as well, so it cannot supply a size either. Scaling by 0 / 0 or 1 / 0 must
    // not reach the page as nan or inf, which a PDF reader cannot parse as numbers.
    const std::string empty = page_content(report::write_report_pdf(r, board(0, 0)), 1);
    EXPECT_EQ(empty.find("inf"), std::string::npos);
    EXPECT_EQ(empty.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace korva
