#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "export/report/report_pdf.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::board;
using test::page_content;
using test::panel;
using test::piece;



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
    EXPECT_NE(summary.find("BT /F1 9.0 Tf 540.00 358.00 Td (2.880) Tj ET"), std::string::npos);

    const std::string sheet_page = page_content(pdf, 1);
    EXPECT_NE(sheet_page.find("(Kesim Sablonu T1 \\(2440 x 1220 mm, Tekrar: x3, Fire: %12.50, Kullanilabilir Artan: 1.500 m2\\))"),
              std::string::npos);
    // s = min(742 / 2440, 460 / 1220) = 0.30410; the sheet is 742 wide, centred in height.
    EXPECT_NE(sheet_page.find("0.95 0.97 0.99 rg 0.25 0.32 0.42 RG 1.2 w 50.00 99.50 742.00 371.00 re B\n"),
              std::string::npos);
    EXPECT_NE(sheet_page.find("q [4 3] 0 d 0.85 0.55 0.05 RG 0.8 w 53.04 102.54 735.92 364.92 re S Q\n"),
              std::string::npos);
    EXPECT_NE(sheet_page.find("q [4 3] 0 d 0.93 0.25 0.29 RG 0.9 w 414.92 470.50 m 414.92 99.50 l S Q\n"),
              std::string::npos);
    // A caption 28 pt left of its piece's centre; the narrow piece's would start left of the
    // drawing and is pushed to 4 pt inside it.
    EXPECT_NE(sheet_page.find("BT /F1 7.5 Tf 204.46 379.27 Td (#1 P1 [A1-01]) Tj ET"), std::string::npos);
    EXPECT_NE(sheet_page.find("BT /F1 7.5 Tf 54.00 242.43 Td (#3 N) Tj ET"), std::string::npos);

    const std::string map_page = page_content(pdf, 2);
    EXPECT_NE(map_page.find("(Montaj Haritasi: Kuzey duvari \\(3000 x 2500 mm, Parca: 2, Bosluk: 1\\))"),
              std::string::npos);
    EXPECT_NE(map_page.find("Td ([A1-01] P1) Tj ET"), std::string::npos);
    EXPECT_NE(map_page.find("Td (P1) Tj ET"), std::string::npos);
    EXPECT_NE(map_page.find("0.55 0.10 0.14 rg\nBT /F1 7.0 Tf"), std::string::npos);
    EXPECT_NE(map_page.find("(BOSLUK 900x1500) Tj ET"), std::string::npos);
}

TEST(ReportPdf, CutListOfManyPanelTypes) {
    OptimizationResult r;
    for (int i = 1; i <= 20; ++i) r.panels.push_back(panel(fmt::format("P{}", i), 100, 100, 1));
    r.panels[1].cutout = VoidRect{"n", 0, 0, 10, 10};
    r.panels[2].cutouts = {VoidRect{"a", 0, 0, 10, 10}, VoidRect{"b", 50, 50, 10, 10}};
    r.panels[0].rotatable = true;
    const std::string c = page_content(report::write_report_pdf(r, board()), 0);
    EXPECT_NE(c.find("Td (P16) Tj ET"), std::string::npos);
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
    EXPECT_NE(none.find("Yeni Plaka Tutari: 0.00)"), std::string::npos);

    r.total_sheets = 4;
    r.sheet_usage = {{"S", 2440, 1220, 3, 10.0}, {"T", 2800, 2070, 1, 25.5}};
    const std::string two = page_content(report::write_report_pdf(r, board()), 0);
    EXPECT_NE(two.find("(Plaka Dagilimi: 3x\\(2440x1220\\), 1x\\(2800x2070\\) | Sablon: 0 | Toplam Kesim: 0 \\(0.0 m\\) | Yeni Plaka Tutari: 55.50)"),
              std::string::npos);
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
    EXPECT_EQ(c.find("0.85 0.55 0.05 RG"), std::string::npos);

    // A zero-sized sheet has no finite scale; the page still holds only numbers.
    r.templates[0].sheet_width = 0;
    r.templates[0].sheet_height = 0;
    const std::string empty = page_content(report::write_report_pdf(r, board(0, 0)), 1);
    EXPECT_EQ(empty.find("inf"), std::string::npos);
    EXPECT_EQ(empty.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace korva
