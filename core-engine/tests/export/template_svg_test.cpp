/*
 * Compares the SVG drawing of a cutting template with expected text, once as a whole and otherwise
 * by searching for fragments. The template supplies pieces, cut tree, size and trim, and the board
 * fills in the size and trim where the template leaves them open. The last tests cover captions
 * and the escaping of text from the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/svg/template_svg.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::board;
using test::piece;

CuttingTemplate one_piece_template() {
    CuttingTemplate t;
    t.template_id = "T1";
    t.repeat_count = 1;
    t.sheet_width = 2440;
    t.sheet_height = 1220;
    t.placements = {piece("P1", 0, 0, 1200, 600, 1)};
    return t;
}

// Cut lines are dashed "12,8", so finding this pattern means that the usable-area outline was
// drawn.
constexpr std::string_view kUsableArea = "stroke-dasharray=\"10,6\"";

TEST(TemplateSvg, WholeDrawing) {
    CuttingTemplate t = one_piece_template();
    PlacedPiece notched = piece("L", 1203, 0, 600, 400, 2, {"A1-01"});
    // Notch offsets count from the piece's corner: 1203 + 200 = 1403, the x at which the expected
    // polygon starts.
    notched.cutout = VoidRect{"n", 0, 0, 200, 100};
    t.placements.push_back(notched);
    t.bsp_tree = test::split({0, 0, 2440, 1220}, CutAxis::VERTICAL, 1200, 3,
                             GuillotineNode::piece({0, 0, 1200, 1220}, "P1", false),
                             test::split({1203, 0, 1237, 1220}, CutAxis::HORIZONTAL, 400, 3,
                                         GuillotineNode::piece({1203, 0, 600, 400}, "L", false),
                                         GuillotineNode::waste({1203, 403, 1237, 817})));
    // SVG paints in document order, so the cuts come last and stay visible over the pieces. They
    // are drawn at cut_pos itself (1200 and 400), not at the kerf's centre. The notched piece's
    // caption is centred on the part right of the notch, (1403 + 1803) / 2 = 1603, not on the
    // outer rectangle's 1503.
    EXPECT_EQ(svg::write_template_svg(t, board()),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2440 1220\" width=\"2440\" height=\"1220\">\n"
              "  <rect x=\"0\" y=\"0\" width=\"2440\" height=\"1220\" fill=\"#f8fafc\" stroke=\"#334155\" stroke-width=\"2\" />\n"
              "  <rect x=\"10\" y=\"10\" width=\"2420\" height=\"1200\" fill=\"none\" stroke=\"#f59e0b\" stroke-width=\"2\" stroke-dasharray=\"10,6\" />\n"
              "  <polygon points=\"0,0 1200,0 1200,600 0,600\" fill=\"#bae6fd\" stroke=\"#0369a1\" stroke-width=\"2\" />\n"
              "  <text x=\"600\" y=\"300\" font-size=\"34\" text-anchor=\"middle\" dominant-baseline=\"middle\" fill=\"#0f172a\">#1 P1 (1200x600)</text>\n"
              "  <polygon points=\"1403,0 1803,0 1803,400 1203,400 1203,100 1403,100\" fill=\"#bae6fd\" stroke=\"#0369a1\" stroke-width=\"2\" />\n"
              "  <text x=\"1603\" y=\"200\" font-size=\"34\" text-anchor=\"middle\" dominant-baseline=\"middle\" fill=\"#0f172a\">#2 L [A1-01] (600x400)</text>\n"
              "  <line x1=\"1200\" y1=\"0\" x2=\"1200\" y2=\"1220\" stroke=\"#ef4444\" stroke-width=\"2\" stroke-dasharray=\"12,8\" />\n"
              "  <line x1=\"1203\" y1=\"400\" x2=\"2440\" y2=\"400\" stroke=\"#ef4444\" stroke-width=\"2\" stroke-dasharray=\"12,8\" />\n"
              "</svg>\n");
}

TEST(TemplateSvg, SheetSizeAndUsableArea) {
    CuttingTemplate t = one_piece_template();
    t.sheet_width = 0;
    t.sheet_height = 0;
    const std::string main_size = svg::write_template_svg(t, board(2800, 2070));
    EXPECT_NE(main_size.find("viewBox=\"0 0 2800 2070\" width=\"2800\" height=\"2070\""), std::string::npos);
    EXPECT_NE(main_size.find(kUsableArea), std::string::npos);

    t.is_offcut = true;
    t.edge_trim = 20;
    EXPECT_EQ(svg::write_template_svg(t, board()).find(kUsableArea), std::string::npos);

    t.is_offcut = false;
    // A trim set to 0 wins over the board's default of 10, so there is no inner area to outline.
    t.edge_trim = 0;
    EXPECT_EQ(svg::write_template_svg(t, board()).find(kUsableArea), std::string::npos);
    // Half the shorter side or more leaves nothing usable to outline.
    t.edge_trim = 1035;
    EXPECT_EQ(svg::write_template_svg(t, board(2800, 2070)).find(kUsableArea), std::string::npos);
    // One less than half still leaves 2070 - 2 * 1034 = 2 of height and 2800 - 2068 = 732 of
    // width.
    t.edge_trim = 1034;
    EXPECT_NE(svg::write_template_svg(t, board(2800, 2070)).find("width=\"732\" height=\"2\""),
              std::string::npos);
}

TEST(TemplateSvg, CaptionsAndFreeCut) {
    CuttingTemplate t = one_piece_template();
    t.placements[0].assigned_codes = {"A1-01", "A1-02", "A1-03"};
    const std::string svg = svg::write_template_svg(t, board());
    EXPECT_NE(svg.find(">#1 P1 [A1-01 +2] (1200x600)</text>"), std::string::npos);
    // Without a cut tree the drawing shows the pieces but no cut lines.
    EXPECT_EQ(svg.find("<line"), std::string::npos);
}

TEST(TemplateSvg, CallerTextIsEscaped) {
    CuttingTemplate t = one_piece_template();
    t.placements[0].panel_id = "a<b&c \"q\"";
    t.placements[0].assigned_codes = {"x>y", "z"};
    const std::string svg = svg::write_template_svg(t, board());
    EXPECT_NE(svg.find(">#1 a&lt;b&amp;c \"q\" [x&gt;y +1] (1200x600)</text>"), std::string::npos);
    // With true, double quotes are escaped too, as an attribute value needs; the caption above
    // keeps its quotes.
    EXPECT_EQ(svg::xml_escaped("say \"a\" & <b>", true), "say &quot;a&quot; &amp; &lt;b&gt;");
    // Characters XML cannot carry at all become spaces; broken bytes the replacement character.
    EXPECT_EQ(svg::xml_escaped("a\x01" "b\tc\xC3", false), "a b\tc\xEF\xBF\xBD");
    EXPECT_EQ(svg::xml_escaped("Kapı ç", false), "Kapı ç");
}

}  // namespace
}  // namespace korva
