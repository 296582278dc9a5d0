/*
 * Checks the helpers that turn plan data into the pieces of the exports: barcode values, drawing
 * items, report rows and pages, and point texts. They are pure list conversions that keep the
 * input order, and two of them leave out entries the export has no use for.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "export/dxf/layout_items.hpp"
#include "export/labels/code128_values.hpp"
#include "export/report/report_rows.hpp"
#include "export/svg/point_texts.hpp"

namespace korva {
namespace {

// A value is the byte minus 32, so "A" (65) gives 33 and "~" (126) gives 94. Bytes outside 32 to
// 126 are skipped one by one, which removes both bytes of a UTF-8 letter.
TEST(Code128Values, CodeSetBOfPrintableBytes) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::vector<std::uint8_t> values;
    };
    const Case cases[] = {
        {"mount code", "A1-02", {33, 17, 13, 16, 18}},
        {"space and tilde bound the set", " ~", {0, 94}},
        {"a non-ASCII letter is dropped whole", "Ka\xC5\x9F-1", {43, 65, 13, 17}},
        {"control characters and DEL are dropped", "\tA\x7F\n1\x1F", {33, 17}},
        {"empty text", "", {}},
        {"nothing printable", "\xC3\xBC\r", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels::code128_values(c.text), c.values) << c.name;
}

// Either form of cutout qualifies a placement. It is passed on whole, with its assigned codes.
TEST(DxfLayoutItems, OnlyPlacementsWithCutouts) {
    PlacedPiece plain;
    plain.panel_id = "P";
    PlacedPiece single = plain;
    single.panel_id = "L";
    single.cutout = VoidRect{"c", 0, 0, 10, 10};
    PlacedPiece listed = plain;
    listed.panel_id = "K";
    listed.cutouts = {VoidRect{"a", 0, 0, 5, 5}, VoidRect{"b", 5, 5, 5, 5}};
    listed.assigned_codes = {"A1-01"};
    EXPECT_EQ(dxf::collect_layout_items({plain, single, plain, listed}),
              (std::vector<PlacedPiece>{single, listed}));
}

TEST(ReportRows, CountTimesSize) {
    const std::vector<SheetUsageSummary> usage{{"S", 2440, 1220, 3, 10.0},
                                               {"T", 1220, 2440, 1, 0.0}};
    EXPECT_EQ(report::collect_rows(usage),
              (std::vector<std::string>{"3x(2440x1220)", "1x(1220x2440)"}));
    EXPECT_TRUE(report::collect_rows({}).empty());
}

TEST(ReportRows, PagesAreA4Landscape) {
    // An empty content string still yields a page, so page numbers stay aligned with the input.
    const auto pages = report::collect_page_rows({"BT ET\n", ""});
    EXPECT_EQ(pages, (std::vector<report::PdfPage>{{842.0, 595.0, "BT ET\n"}, {842.0, 595.0, ""}}));
}

TEST(SvgPointTexts, CommaBetweenDecimals) {
    // The last coordinate is 2^32, so a 32-bit conversion would show up as 0.
    EXPECT_EQ(svg::point_texts({{200, 0}, {1000, 600}, {-5, 4294967296}}),
              (std::vector<std::string>{"200,0", "1000,600", "-5,4294967296"}));
    EXPECT_TRUE(svg::point_texts({}).empty());
}

}  // namespace
}  // namespace korva
