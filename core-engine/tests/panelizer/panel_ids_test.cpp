/*
 * Pins down the exact text of panel ids and the JSON form of division trees and area options, so a
 * change to either format fails a comparison. The id tests hand make_panel_id a set owned by the
 * caller, then look at the returned string and, in places, at the set afterwards. The JSON tests
 * read text into objects, compare those with objects built in code and write them back, so a
 * mistake shared by reader and writer would still show.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "panelizer/area_option.hpp"
#include "panelizer/panel_catalogue.hpp"
#include "panelizer/subdivision.hpp"

namespace korva::panelizer {
namespace {

// One cut-out that fills a corner gives L; one on an edge or fully inside gives U, and both spell
// out x, y, width and height. The two-cut-out cases switch to K2 with a six-digit code, padded so
// that 3410F prints as 03410F.
TEST(MakePanelId, FormsByCutouts) {
    struct Case {
        std::string_view name;
        Mm width;
        Mm height;
        std::vector<CutoutRect> cutouts;
        std::string_view id;
    };
    // The K code is the low 24 bits of FNV-1a over the cut-outs' little-endian words, worked out
    // apart from the engine.
    const Case cases[] = {
        {"plain", 1000, 800, {}, "P-1000x800"},
        {"notch in the top-left corner", 1000, 800, {{0, 0, 200, 300}}, "L-1000x800-0_0_200x300"},
        {"notch in the bottom-right corner",
         1000,
         800,
         {{800, 500, 200, 300}},
         "L-1000x800-800_500_200x300"},
        {"notch in the middle of the top edge",
         1000,
         800,
         {{400, 0, 200, 300}},
         "U-1000x800-400_0_200x300"},
        {"hole inside", 1000, 800, {{400, 300, 200, 200}}, "U-1000x800-400_300_200x200"},
        {"two notches", 1000, 800, {{0, 0, 100, 100}, {900, 0, 100, 100}}, "K2-1000x800-1EB230"},
        {"leading zeros of the code",
         1000,
         800,
         {{0, 0, 133, 85}, {879, 0, 100, 100}},
         "K2-1000x800-03410F"},
    };
    for (const Case& c : cases) {
        // A fresh set for each case keeps an id from an earlier case from forcing a suffix onto a
        // later one.
        std::set<std::string> ids;
        EXPECT_EQ(make_panel_id(c.width, c.height, c.cutouts, ids), c.id) << c.name;
        EXPECT_TRUE(ids.contains(std::string(c.id))) << c.name;
    }
}

// Two different panels whose hash codes agree come out with one base id; the second gets "-2".
TEST(MakePanelId, SameTextGetsTheFirstFreeSuffix) {
    std::set<std::string> ids;
    const std::vector<CutoutRect> first{{0, 0, 133, 85}, {879, 0, 100, 100}};
    const std::vector<CutoutRect> second{{0, 0, 152, 279}, {704, 0, 100, 100}};
    EXPECT_EQ(make_panel_id(1000, 800, first, ids), "K2-1000x800-03410F");
    EXPECT_EQ(make_panel_id(1000, 800, second, ids), "K2-1000x800-03410F-2");
    // The third call repeats the second panel unchanged and still gets a new id: numbering goes by
    // the texts already taken, and an equal panel is not recognised.
    EXPECT_EQ(make_panel_id(1000, 800, second, ids), "K2-1000x800-03410F-3");

    // With -2 and -4 taken, the gap at 3 is filled instead of counting on from the highest suffix.
    // The set grows from three to four because the new id is stored in it.
    std::set<std::string> taken{"P-10x10", "P-10x10-2", "P-10x10-4"};
    EXPECT_EQ(make_panel_id(10, 10, {}, taken), "P-10x10-3");
    EXPECT_EQ(taken.size(), 4u);
}

TEST(TreeJson, RoundTripsBothForms) {
    const std::string text =
        R"({"Split":{"children":[{"Leaf":{"width":600,"height":1200}},)"
        R"({"Split":{"children":[{"Leaf":{"width":400,"height":600}},)"
        R"({"Leaf":{"width":400,"height":600}}],"along_x":false}}],"along_x":true}})";
    auto from_text = json::read_whole_text<SubdivisionNode>(text);
    ASSERT_TRUE(from_text.has_value()) << from_text.error();
    // A row is along_x true and a column along_x false: a 600 wide leaf beside two 400 x 600
    // leaves that stack to 1200.
    EXPECT_EQ(*from_text,
              SubdivisionNode::row({SubdivisionNode::leaf(600, 1200),
                                    SubdivisionNode::column({SubdivisionNode::leaf(400, 600),
                                                             SubdivisionNode::leaf(400, 600)})}));
    // Comparing with the literal fixes member order and spacing as well: children before along_x,
    // width before height, no blanks.
    EXPECT_EQ(json::to_json_text(*from_text), text);
    auto value = json::parse_text(text, 64);
    ASSERT_TRUE(value.has_value());
    // The second way in: the text becomes a generic value first, and the codec must build the same
    // tree from it as the direct reader did.
    auto from_value = json::Codec<SubdivisionNode>::from_value(*value);
    ASSERT_TRUE(from_value.has_value());
    EXPECT_EQ(*from_value, *from_text);
}

TEST(OptionJson, TreeAndLayout) {
    const std::string tree = R"({"Tree":{"Leaf":{"width":600,"height":1200}}})";
    auto t = json::read_whole_text<AreaOption>(tree);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, AreaOption::tree(SubdivisionNode::leaf(600, 1200)));
    EXPECT_EQ(json::to_json_text(*t), tree);

    const std::string layout =
        R"({"Layout":{"notched_pieces":[{"cutouts":[{"id":"v","x":0,"y":0,"width":600,"height":400}],)"
        R"("x":0,"y":0,"width":2400,"height":1200}],"placed_trees":[{"x":2400,"y":0,)"
        R"("node":{"Leaf":{"width":300,"height":1200}}}],"course_aligned":false,"orientation":2}})";
    auto l = json::read_whole_text<AreaOption>(layout);
    ASSERT_TRUE(l.has_value()) << l.error();
    ASSERT_NE(l->as_layout(), nullptr);
    EXPECT_EQ(l->as_layout()->notched_pieces.size(), 1u);
    EXPECT_EQ(l->as_layout()->placed_trees[0].x, 2400u);
    EXPECT_EQ(json::to_json_text(*l), layout);

    // Missing layout fields take their defaults; the orientation is one byte.
    auto bare = json::read_whole_text<AreaOption>(R"({"Layout":{}})");
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(*bare, AreaOption(LayoutOption{}));
    auto wide = json::read_whole_text<AreaOption>(R"({"Layout":{"orientation":256}})");
    ASSERT_FALSE(wide.has_value());
    // Column 28 is the last digit of 256, so the error points at the end of the number; 255 is the
    // largest value a byte holds.
    EXPECT_EQ(wide.error(), "invalid value: integer `256`, expected u8 at line 1 column 28");
    auto unknown = json::read_whole_text<AreaOption>(R"({"Grid":{}})");
    ASSERT_FALSE(unknown.has_value());
    // Column 7 is the closing quote of Grid, so the error points at the name and not at the value
    // after it.
    EXPECT_EQ(unknown.error(),
              "unknown variant `Grid`, expected `Tree` or `Layout` at line 1 column 7");
}

}  // namespace
}  // namespace korva::panelizer
