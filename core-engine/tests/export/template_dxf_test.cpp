/*
 * Reads the DXF text written for a cutting template back into pairs of group code and value, and
 * compares the drawing's records with worked coordinates. Cut lines are reduced to short strings
 * in file order; they come from the edge trim, from the cut tree or, without a tree, from the
 * edges of the placed pieces. Header and layer checks search the raw text, because the entity
 * reader skips those sections. The closing tests call the text, interval and number helpers
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "export/dxf/template_dxf.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::board;
using test::piece;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Relies on every line ending in CRLF and every code line having a value line after it. The scan
// stops when pos lands exactly on the end of the text.
Pairs pairs_of(const std::string& dxf) {
    Pairs pairs;
    std::size_t pos = 0;
    while (pos < dxf.size()) {
        const std::size_t code_end = dxf.find("\r\n", pos);
        const std::size_t value_end = dxf.find("\r\n", code_end + 2);
        pairs.emplace_back(dxf.substr(pos, code_end - pos),
                           dxf.substr(code_end + 2, value_end - code_end - 2));
        pos = value_end + 2;
    }
    return pairs;
}

// Each entity of one type as its pairs after the type, up to the next entity.
std::vector<Pairs> entities_of(const std::string& dxf, std::string_view type) {
    const Pairs all = pairs_of(dxf);
    std::vector<Pairs> out;
    bool in_entities = false;
    for (const auto& [code, value] : all) {
        // Header and tables also hold group 0 records, so collecting waits for the section's name.
        // That name pair itself is dropped, as out is still empty at that point.
        if (code == "2" && value == "ENTITIES") in_entities = true;
        if (!in_entities) continue;
        if (code == "0") {
            if (value == "ENDSEC") break;
            if (value == type) out.emplace_back();
            else if (!out.empty() && out.back().size() > 0) out.push_back({});
            continue;
        }
        if (!out.empty()) out.back().emplace_back(code, value);
    }
    std::erase_if(out, [](const Pairs& p) { return p.empty(); });
    return out;
}

// Gives the first match only, which is not enough for a group that repeats, such as a polyline's
// corners. A missing group shows up as "?" in the failed comparison.
std::string value_of(const Pairs& pairs, std::string_view code) {
    for (const auto& [c, v] : pairs) {
        if (c == code) return v;
    }
    return "?";
}

// The cut lines as "x1,y1 x2,y2".
std::vector<std::string> cut_lines(const std::string& dxf) {
    std::vector<std::string> out;
    for (const Pairs& line : entities_of(dxf, "LINE")) {
        out.push_back(value_of(line, "10") + "," + value_of(line, "20") + " " + value_of(line, "11") +
                      "," + value_of(line, "21"));
    }
    return out;
}

CuttingTemplate sheet_template(Mm w = 2440, Mm h = 1220) {
    CuttingTemplate t;
    t.template_id = "T1";
    t.repeat_count = 1;
    t.sheet_width = w;
    t.sheet_height = h;
    return t;
}

TEST(TemplateDxf, TrimLinesOnTheKerfCentre) {
    // Kerf 3 and trim 10: the saw's centre is 8.5 mm in from each edge.
    const std::string dxf = dxf::write_template_dxf(sheet_template(), board(2440, 1220, 3, 10), false);
    // The far lines mirror the near ones: 1220 - 8.5 = 1211.5 and 2440 - 8.5 = 2431.5. Horizontal
    // lines are listed before vertical ones.
    EXPECT_EQ(cut_lines(dxf), (std::vector<std::string>{"0.0,8.5 2440.0,8.5", "0.0,1211.5 2440.0,1211.5",
                                                        "8.5,0.0 8.5,1220.0",
                                                        "2431.5,0.0 2431.5,1220.0"}));
}

// A cut 1 mm from the sheet's edge (kerf 3: its centre lies past the edge) still takes the strip
// off, so the piece beside it comes out at its size: the DXF carries it, as the report does.
TEST(TemplateDxf, CutsAtTheEdgeAreKept) {
    CuttingTemplate t = sheet_template(2500, 1220);
    t.placements = {piece("A", 0, 0, 1665, 1220, 1), piece("B", 1668, 0, 831, 1220, 2)};
    // B ends at 1668 + 831 = 2499, so the second kerf covers 2499 to 2502 on a 2500 mm sheet: its
    // centre is 2500.5 and the waste behind it has width 0.
    t.bsp_tree = test::split({0, 0, 2500, 1220}, CutAxis::VERTICAL, 1665, 3,
                             GuillotineNode::piece({0, 0, 1665, 1220}, "A", false),
                             test::split({1668, 0, 832, 1220}, CutAxis::VERTICAL, 2499, 3,
                                         GuillotineNode::piece({1668, 0, 831, 1220}, "B", false),
                                         GuillotineNode::waste({2502, 0, 0, 1220})));
    EXPECT_EQ(cut_lines(dxf::write_template_dxf(t, board(2500, 1220, 3, 0), false)),
              (std::vector<std::string>{"1666.5,0.0 1666.5,1220.0", "2500.5,0.0 2500.5,1220.0"}));
    // A cut on the edge itself takes nothing off and stays out.
    t.bsp_tree = test::split({0, 0, 2500, 1220}, CutAxis::HORIZONTAL, 1220, 3,
                             GuillotineNode::piece({0, 0, 2500, 1220}, "A", false),
                             GuillotineNode::waste({0, 1223, 2500, 0}));
    // The kerf starts at 1220, the sheet's full height. Placements A and B are still set, yet
    // their outer edges give no lines: the tree replaces the cuts around the pieces.
    EXPECT_TRUE(cut_lines(dxf::write_template_dxf(t, board(2500, 1220, 3, 0), false)).empty());
    // A trim narrower than half the kerf is cut all the same, its kerf's centre outside the sheet.
    EXPECT_EQ(cut_lines(dxf::write_template_dxf(sheet_template(), board(2440, 1220, 3, 1), false)),
              (std::vector<std::string>{"0.0,-0.5 2440.0,-0.5", "0.0,1220.5 2440.0,1220.5", "-0.5,0.0 -0.5,1220.0",
                                        "2440.5,0.0 2440.5,1220.0"}));
}

TEST(TemplateDxf, NoTrimLines) {
    struct Case {
        std::string_view name;
        bool offcut;
        std::optional<Mm> template_trim;
        Mm sheet_trim;
    };
    const Case cases[] = {
        {"offcut, whatever its trim", true, 10, 10},
        {"trim 0 on the template over the sheet's", false, 0, 10},
        {"twice the trim reaches the height", false, 610, 0},
    };
    for (const Case& c : cases) {
        CuttingTemplate t = sheet_template();
        t.is_offcut = c.offcut;
        // An unset trim leaves the board's in force, while a set one wins even when it is 0. At
        // 610, 1220 - 2 * 610 = 0 leaves no usable height.
        t.edge_trim = c.template_trim;
        EXPECT_TRUE(cut_lines(dxf::write_template_dxf(t, board(2440, 1220, 3, c.sheet_trim), false)).empty())
            << c.name;
    }
}

TEST(TemplateDxf, SheetSideFromTheStockWhenZero) {
    // Only the width is 0, so only the width comes from the board. The height stays 2070 although
    // the board says 1220: each side falls back on its own.
    CuttingTemplate t = sheet_template(0, 2070);
    const auto polylines = entities_of(dxf::write_template_dxf(t, board(2800, 1220, 3, 0), false),
                                       "LWPOLYLINE");
    ASSERT_EQ(polylines.size(), 1u);
    std::vector<std::string> corners;
    // Groups 10 and 20 repeat for each corner, so all of them are collected in file order, x
    // before y, going round the sheet from the origin.
    for (const auto& [code, value] : polylines[0]) {
        if (code == "10" || code == "20") corners.push_back(value);
    }
    EXPECT_EQ(corners, (std::vector<std::string>{"0.0", "0.0", "2800.0", "0.0", "2800.0", "2070.0",
                                                 "0.0", "2070.0"}));
}

TEST(TemplateDxf, SinglePieceWithoutSplitsHasOutlineAndLabelOnly) {
    CuttingTemplate t = sheet_template(1000, 500);
    t.placements = {piece("P", 0, 0, 1000, 500, 1)};
    t.bsp_tree = GuillotineNode::piece({0, 0, 1000, 500}, "P", false);
    const std::string dxf = dxf::write_template_dxf(t, board(1000, 500, 4, 0), true);
    EXPECT_TRUE(cut_lines(dxf).empty());
    const auto texts = entities_of(dxf, "TEXT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(value_of(texts[0], "1"), "#1 P (1000x500)");
    EXPECT_EQ(value_of(texts[0], "10"), "500.0");
    EXPECT_EQ(value_of(texts[0], "20"), "250.0");
    EXPECT_EQ(value_of(texts[0], "5"), "101");
    // $HANDSEED names the next free handle. Handles are hexadecimal and must be unique in the
    // file, so the seed has to lie above the label's 101.
    EXPECT_NE(dxf.find("\r\n$HANDSEED\r\n5\r\n102\r\n"), std::string::npos);
}

TEST(TemplateDxf, TreeCutsShareALine) {
    // Two horizontal cuts at y = 600 in neighbouring columns: their lines run on to the centre of
    // the vertical cut between them, touch there and are written as one LINE.
    CuttingTemplate t = sheet_template();
    const Rect left{0, 0, 1200, 1220};
    const Rect right{1204, 0, 1236, 1220};
    t.bsp_tree = test::split(
        {0, 0, 2440, 1220}, CutAxis::VERTICAL, 1200, 4,
        test::split(left, CutAxis::HORIZONTAL, 600, 4, GuillotineNode::waste({0, 0, 1200, 600}),
                    GuillotineNode::waste({0, 604, 1200, 616})),
        test::split(right, CutAxis::HORIZONTAL, 600, 4, GuillotineNode::waste({1204, 0, 1236, 600}),
                    GuillotineNode::waste({1204, 604, 1236, 616})));
    // Half of the 4 mm kerf puts the centres at 602 and 1202. The left line covers 0 to 1202 and
    // the right one 1202 to 2440, and the shared end lets them merge; stopping at the columns' own
    // edges would leave a 4 mm gap.
    EXPECT_EQ(cut_lines(dxf::write_template_dxf(t, board(2440, 1220, 4, 0), false)),
              (std::vector<std::string>{"0.0,602.0 2440.0,602.0", "1202.0,0.0 1202.0,1220.0"}));
}

TEST(TemplateDxf, FreeCutPieceDrawsItsInnerEdges) {
    // A piece in the sheet's corner: its left and top edges lie on the border; the other two
    // are cut half a kerf outside the piece.
    CuttingTemplate t = sheet_template();
    t.placements = {piece("P", 0, 0, 1000, 500, 1)};
    // Half the kerf gives 501.5 and 1001.5, and both lines run on to the point where these centres
    // cross, so the corner is cut through.
    EXPECT_EQ(cut_lines(dxf::write_template_dxf(t, board(2440, 1220, 3, 0), false)),
              (std::vector<std::string>{"0.0,501.5 1001.5,501.5", "1001.5,0.0 1001.5,501.5"}));
}

TEST(TemplateDxf, NotchOfATreePiece) {
    // The tree cuts the piece's rectangle; the notch adds its two inner edges, each moved half a
    // kerf into the notch.
    CuttingTemplate t = sheet_template();
    PlacedPiece p = piece("L", 0, 0, 1000, 500, 1);
    p.cutout = VoidRect{"n", 0, 0, 200, 100};
    t.placements = {p};
    t.bsp_tree = test::split({0, 0, 2440, 1220}, CutAxis::VERTICAL, 1000, 4,
                             GuillotineNode::piece({0, 0, 1000, 1220}, "L", false),
                             GuillotineNode::waste({1004, 0, 1436, 1220}));
    // The notch edges at y = 100 and x = 200 move 2 mm towards the part that falls away, to 98 and
    // 198; moving them the other way would eat into the piece. The tree's cut at 1000 moves out to
    // 1002.
    EXPECT_EQ(cut_lines(dxf::write_template_dxf(t, board(2440, 1220, 4, 0), false)),
              (std::vector<std::string>{"0.0,98.0 198.0,98.0", "198.0,0.0 198.0,98.0",
                                        "1002.0,0.0 1002.0,1220.0"}));
}

TEST(TemplateDxf, Layers) {
    CuttingTemplate t = sheet_template();
    const std::string off = dxf::write_template_dxf(t, board(), false);
    const std::string on = dxf::write_template_dxf(t, board(), true);
    EXPECT_NE(off.find("0\r\nTABLE\r\n2\r\nLAYER\r\n5\r\n2\r\n330\r\n0\r\n100\r\nAcDbSymbolTable\r\n70\r\n3\r\n"),
              std::string::npos);
    EXPECT_EQ(off.find("LABELS"), std::string::npos);
    EXPECT_NE(on.find("0\r\nTABLE\r\n2\r\nLAYER\r\n5\r\n2\r\n330\r\n0\r\n100\r\nAcDbSymbolTable\r\n70\r\n4\r\n"),
              std::string::npos);
    EXPECT_NE(on.find("5\r\n42\r\n330\r\n2\r\n100\r\nAcDbSymbolTableRecord\r\n100\r\nAcDbLayerTableRecord\r\n2\r\nLABELS\r\n"),
              std::string::npos);
    EXPECT_TRUE(off.starts_with("0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1015\r\n"));
    EXPECT_TRUE(off.ends_with("\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"));
}

TEST(TemplateDxf, LabelTexts) {
    CuttingTemplate t = sheet_template();
    t.placements = {piece("ç\tP\xF0\x9F\x98\x80", 0, 0, 100, 50, 3, {"A1-01", "A1-02", "A1-03"})};
    const auto texts = entities_of(dxf::write_template_dxf(t, board(), true), "TEXT");
    ASSERT_EQ(texts.size(), 1u);
    // The tab becomes a space, and U+1F600 lies above FFFF, so it is written as the surrogates
    // D83D and DE00. Of the three codes the first is shown and the rest are counted as +2.
    EXPECT_EQ(value_of(texts[0], "1"), "#3 \\U+00E7 P\\U+D83D\\U+DE00 [A1-01 +2] (100x50)");
    // Four control characters in a row, DEL and the two-byte U+0085 among them, collapse into one
    // space. The tilde, the last printable ASCII character, stays.
    EXPECT_EQ(dxf::escape_dxf_text("a\x01\x7F\xC2\x85\nb~"), "a b~");
    EXPECT_EQ(dxf::escape_dxf_text("Kapı"), "Kap\\U+0131");
}

TEST(TemplateDxf, MergeIntervals) {
    // The input is unsorted. {0, 5} and {5, 8} only touch and still join, {10, 20} and {15, 30}
    // overlap, and the gap after 30 keeps {40, 41} apart.
    EXPECT_EQ(dxf::merge_intervals({{10, 20}, {0, 5}, {5, 8}, {15, 30}, {40, 41}}),
              (std::vector<dxf::Interval>{{0, 8}, {10, 30}, {40, 41}}));
    std::vector<dxf::Interval> many;
    for (int i = 29; i >= 0; --i) many.push_back({2 * i, 2 * i + 1});
    EXPECT_EQ(dxf::merge_intervals(many).size(), 30u);
    many.push_back({0, 100});
    EXPECT_EQ(dxf::merge_intervals(many), (std::vector<dxf::Interval>{{0, 100}}));
    EXPECT_TRUE(dxf::merge_intervals({}).empty());
}

TEST(TemplateDxf, Numbers) {
    std::string out;
    // Each call appends a code line and a value line. Whole numbers keep one decimal, trailing
    // zeros go, and 2 / 3 is rounded to six decimals.
    dxf::write_real(out, 40, 1403.0);
    dxf::write_real(out, 41, 1.8);
    dxf::write_real(out, 12, 1220.5);
    dxf::write_real(out, 12, 2.0 / 3.0);
    EXPECT_EQ(out, "40\r\n1403.0\r\n41\r\n1.8\r\n12\r\n1220.5\r\n12\r\n0.666667\r\n");
}

}  // namespace
}  // namespace korva
