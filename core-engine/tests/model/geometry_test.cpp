/*
 * Pins down the geometry of pieces with cut-outs and the sheet area lost to trimming and sawing.
 * One table drives three views of the same piece: its solid rectangles, its net area and its drawn
 * outline, which may disagree on purpose when there is a hole. Later tests build cutting trees and
 * templates from small helpers and compare areas worked out by hand. Kerf loss comes from the tree
 * when a template has one, and otherwise from a band around the placed pieces. Coordinates start
 * at the top left with y growing downwards, and sums that pass the integer range must saturate or
 * widen, not wrap.
 */
#include "model/geometry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::model {
namespace {

// Cut-out positions are relative to the piece's own corner, not to the sheet. The fixed id plays
// no part in the results compared here.
VoidRect cut(Mm x, Mm y, Mm w, Mm h) { return VoidRect{"c", x, y, w, h}; }

// Takes signed 64-bit pairs because outline points can lie beyond the 32-bit range of Mm, as the
// placement test below needs.
std::vector<OutlinePoint> points(std::initializer_list<std::pair<std::int64_t, std::int64_t>> list) {
    std::vector<OutlinePoint> out;
    for (const auto& [x, y] : list) out.push_back({x, y});
    return out;
}

// Corners run clockwise on screen from the top left. Comparison is by exact sequence, so the same
// shape started at another corner would fail.
const std::vector<OutlinePoint> kPlain = points({{0, 0}, {1000, 0}, {1000, 600}, {0, 600}});

// The three expected results belong to one piece, so a change in how cut-outs are clipped or
// merged has to keep all of them in step.
struct GeometryCase {
    const char* name;
    Mm width, height;
    std::vector<VoidRect> cutouts;
    std::vector<Rect> rects;
    Mm2 net;
    std::vector<OutlinePoint> outline;  // placed at (0, 0)
};

TEST(Geometry, PiecesWithCutouts) {
    // The expected rectangles follow a scan by rows, then columns, each growing right first and
    // then down. For the centred hole the first is 1000 x 200, stopped by the hole, and the rest
    // fill in left, right and below. Overlapping cut-outs share 200 x 200, so the second adds only
    // 60000 - 40000 = 20000. In the last case 500 + 4294967295 would wrap to 499 in 32 bits and
    // put the end before the start. A piece cut away entirely has no rectangles but still gets its
    // plain outline.
    const GeometryCase cases[] = {
        {"no cut-outs", 1000, 600, {}, {{0, 0, 1000, 600}}, 600000, kPlain},
        {"corner notch",
         1000, 600, {cut(0, 0, 200, 300)},
         {{200, 0, 800, 600}, {0, 300, 200, 300}},
         540000,
         points({{200, 0}, {1000, 0}, {1000, 600}, {0, 600}, {0, 300}, {200, 300}})},
        {"centred hole (not traced)",
         1000, 600, {cut(400, 200, 200, 200)},
         {{0, 0, 1000, 200}, {0, 200, 400, 400}, {600, 200, 400, 400}, {400, 400, 200, 200}},
         560000, kPlain},
        {"top notch",
         1000, 600, {cut(300, 0, 400, 200)},
         {{0, 0, 300, 600}, {700, 0, 300, 600}, {300, 200, 400, 400}},
         520000,
         points({{0, 0}, {300, 0}, {300, 200}, {700, 200}, {700, 0}, {1000, 0}, {1000, 600},
                 {0, 600}})},
        {"two corner notches (U of the left and right top corners)",
         1000, 600, {cut(0, 0, 200, 300), cut(800, 0, 200, 300)},
         {{200, 0, 600, 600}, {0, 300, 200, 300}, {800, 300, 200, 300}},
         480000,
         points({{200, 0}, {800, 0}, {800, 300}, {1000, 300}, {1000, 600}, {0, 600}, {0, 300},
                 {200, 300}})},
        {"overlapping cut-outs count once",
         1000, 600, {cut(0, 0, 300, 300), cut(100, 100, 300, 200)},
         {{300, 0, 700, 100}, {400, 100, 600, 500}, {0, 300, 400, 300}},
         1000 * 600 - (300 * 300 + 100 * 200),
         points({{300, 0}, {1000, 0}, {1000, 600}, {0, 600}, {0, 300}, {400, 300}, {400, 100},
                 {300, 100}})},
        {"cut-out clipped at the right edge",
         1000, 600, {cut(900, 0, 500, 600)},
         {{0, 0, 900, 600}}, 540000,
         points({{0, 0}, {900, 0}, {900, 600}, {0, 600}})},
        {"cut-out starting at the right edge is ignored", 1000, 600, {cut(1000, 0, 50, 50)},
         {{0, 0, 1000, 600}}, 600000, kPlain},
        {"cut-out below the piece is ignored", 1000, 600, {cut(0, 700, 50, 50)},
         {{0, 0, 1000, 600}}, 600000, kPlain},
        {"zero-sided cut-out is ignored", 1000, 600, {cut(100, 100, 0, 50)},
         {{0, 0, 1000, 600}}, 600000, kPlain},
        {"whole piece cut away", 1000, 600, {cut(0, 0, 1000, 600)}, {}, 0, kPlain},
        {"cut-out end saturates", 1000, 600, {cut(500, 0, 4294967295u, 600)},
         {{0, 0, 500, 600}}, 300000, points({{0, 0}, {500, 0}, {500, 600}, {0, 600}})},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(piece_geometry(c.width, c.height, c.cutouts), c.rects);
        EXPECT_EQ(net_area(c.width, c.height, c.cutouts), c.net);
        EXPECT_EQ(drawing_layout(0, 0, c.width, c.height, c.cutouts), c.outline);
    }
}

// With no width or height there is nothing solid, yet the outline still has four points. For width
// 0 they fall together in pairs at x = 5, so code that draws the outline always finds corners
// here.
TEST(Geometry, ZeroSizedPiece) {
    const std::vector<VoidRect> none;
    EXPECT_TRUE(piece_geometry(0, 600, none).empty());
    EXPECT_TRUE(piece_geometry(1000, 0, std::vector{cut(0, 0, 10, 10)}).empty());
    EXPECT_EQ(drawing_layout(5, 7, 0, 600, std::vector{cut(0, 0, 10, 10)}),
              points({{5, 7}, {5, 7}, {5, 607}, {5, 607}}));
}

TEST(Geometry, OutlineIsPlacedAndDoesNotWrap) {
    EXPECT_EQ(drawing_layout(100, 50, 1000, 600, std::vector{cut(0, 0, 200, 300)}),
              points({{300, 50}, {1100, 50}, {1100, 650}, {100, 650}, {100, 350}, {300, 350}}));
    // The largest Mm value. Adding 10 in 32 bits would give 9, so the corners must be formed in 64
    // bits; the ll suffix does the same for the expected values.
    const Mm far = 4294967295u;
    EXPECT_EQ(drawing_layout(far, far, 10, 10, {}),
              points({{far, far}, {far + 10ll, far}, {far + 10ll, far + 10ll}, {far, far + 10ll}}));
}

// The outline is a single ring and leaves out holes and detached parts, so an area must not be
// computed from it: the centred hole above has a plain 600000 outline but a net area of 560000.
TEST(Geometry, OutlineTracesOnlyTheFirstBoundary) {
    // A full-height slot splits the piece in two; only the left part is traced.
    EXPECT_EQ(drawing_layout(0, 0, 1000, 600, std::vector{cut(400, 0, 200, 600)}),
              points({{0, 0}, {400, 0}, {400, 600}, {0, 600}}));
}

// The single cutout counts only while the list is empty. Taking both would remove 60000 + 80000
// and leave 460000; the expected 520000 and the size of 1 show that the list replaces it.
TEST(Geometry, PanelCutoutsListWinsOverSingleCutout) {
    PanelSpec p;
    p.id = "P1";
    p.width = 1000;
    p.height = 600;
    p.cutout = cut(0, 0, 200, 300);
    EXPECT_EQ(piece_net_area(p), 540000u);
    p.cutouts = {cut(300, 0, 400, 200)};
    EXPECT_EQ(piece_net_area(p), 520000u);
    EXPECT_EQ(piece_cutouts(p).size(), 1u);
    p.cutouts.clear();
    p.cutout.reset();
    EXPECT_EQ(piece_net_area(p), 600000u);
    EXPECT_TRUE(piece_cutouts(p).empty());
}

// Ends a branch without a cut, so it adds nothing to the kerf area.
GuillotineNode leaf(Rect r) { return GuillotineNode::piece(r, "P", false); }

TEST(Geometry, TreeKerfArea) {
    // Two cuts, 1200 and 2440 mm long, kerf 4.
    const GuillotineNode lower = GuillotineNode::split(Rect{0, 0, 2440, 604}, CutAxis::HORIZONTAL,
                                                       300, 4, leaf({0, 0, 2440, 300}),
                                                       leaf({0, 304, 2440, 300}));
    // A cut runs across its node's own rectangle: a vertical one is as long as the height, 1200,
    // and the horizontal one below as long as the width, 2440. That gives 3640 x 4 = 14560. The 1
    // x 1 leaf does not fit the split, which shows that child sizes are not consulted.
    const GuillotineNode tree = GuillotineNode::split(Rect{0, 0, 2440, 1200}, CutAxis::VERTICAL,
                                                      2440, 4, lower, leaf({0, 0, 1, 1}));
    EXPECT_EQ(tree_kerf_area(tree), 14560u);
    EXPECT_EQ(tree_kerf_area(leaf({0, 0, 10, 10})), 0u);
    // One such cut still fits in 64 bits, at 2^64 - 2^33 + 1, but a second overflows the sum. The
    // zero-kerf splits below only gather four copies, so the saturation is tested in the addition
    // across branches.
    const GuillotineNode huge = GuillotineNode::split(Rect{0, 0, 4294967295u, 4294967295u},
                                                      CutAxis::VERTICAL, 1, 4294967295u, leaf({}),
                                                      leaf({}));
    const GuillotineNode two = GuillotineNode::split(Rect{}, CutAxis::VERTICAL, 0, 0, huge, huge);
    const GuillotineNode four = GuillotineNode::split(Rect{}, CutAxis::VERTICAL, 0, 0, two, two);
    EXPECT_EQ(tree_kerf_area(four), UINT64_MAX);
}

StockSheet plate(Mm w, Mm h, Mm trim, Mm kerf) {
    StockSheet s;
    s.id = "S";
    s.width = w;
    s.height = h;
    s.edge_trim = trim;
    s.kerf = kerf;
    return s;
}

PlacedPiece placed(Mm x, Mm y, Mm w, Mm h) {
    PlacedPiece p;
    p.panel_id = "P";
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    return p;
}

TEST(Geometry, TemplateCutWasteArea) {
    CuttingTemplate t;
    t.placements = {placed(0, 0, 1000, 1000)};
    // A sheet used whole is never sawn, so neither its trim of 10 nor its kerf of 4 is charged.
    t.is_uncut_full_sheet = true;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 0u);

    // Trim only: a 1000 x 1000 sheet trimmed 10 loses 1000^2 - 980^2.
    t = CuttingTemplate{};
    t.placements = {placed(10, 10, 100, 100)};
    // Having a tree, even a bare leaf, selects the kerf of the tree, which is 0 here. Without it
    // the free-cut band around the piece would be added to the 39600 of trim.
    t.bsp_tree = leaf({10, 10, 100, 100});
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 1000000u - 980u * 980u);
    // An explicit 0 overrides the sheet's trim of 10, so zero and unset must stay distinct.
    t.edge_trim = 0;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 0u);
    // An offcut is charged no trim, even with a trim of 10 set on the template.
    t.is_offcut = true;
    t.edge_trim = 10;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 0u);

    // The loss never exceeds what the pieces and usable offcuts leave over.
    t = CuttingTemplate{};
    t.placements = {placed(10, 10, 980, 970)};
    t.bsp_tree = leaf({10, 10, 980, 970});
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 1000000u - 980u * 980u);
    // The pieces leave 49400, above the trim loss of 39600, so the limit did not show before.
    // Taking off 20000 of usable offcut leaves 29400, which now caps the result.
    t.usable_offcut_area_mm2 = 20000;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)),
              1000000u - 980u * 970u - 20000u);
    t.sheet_width = 2000;  // the template's own size wins over the sheet's
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 1000, 10, 4)), 2000u * 1000u - 1980u * 980u);
}

// No template here has a tree, so the loss is the area within one kerf of a piece, outside the
// pieces and inside the trimmed sheet. A gap of 10 holds two full bands of 4; a gap of 6 is
// covered once, not as 8.
TEST(Geometry, FreeCutKerfBand) {
    struct Case {
        const char* name;
        std::vector<PlacedPiece> placements;
        Mm trim;
        Mm kerf;
        Mm2 expected;
    };
    // 1000 x 100 sheet; pieces 100 high fill it top to bottom, so the band only shows between
    // and beside them along x.
    const Case cases[] = {
        {"10 apart: 4 from each side",
         {placed(100, 0, 100, 100), placed(210, 0, 100, 100)}, 0, 4, (4 + 8 + 4) * 100},
        {"6 apart: overlapping bands count once",
         {placed(100, 0, 100, 100), placed(206, 0, 100, 100)}, 0, 4, (4 + 6 + 4) * 100},
        {"touching the left edge", {placed(0, 0, 100, 100)}, 0, 4, 4 * 100},
        {"no kerf", {placed(100, 0, 100, 100)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuttingTemplate t;
        t.placements = c.placements;
        EXPECT_EQ(template_cut_waste_area(t, plate(1000, 100, c.trim, c.kerf)), c.expected);
    }
    // Trimmed sheet: the band stops at the trim, which is counted on its own.
    CuttingTemplate t;
    // The piece fills the 80 of usable height and touches the trim on the left, so only the strip
    // to its right, 4 x 80, is added.
    t.placements = {placed(10, 10, 100, 80)};
    const Mm2 trim_area = 1000u * 100u - 980u * 80u;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 100, 10, 4)), trim_area + 4u * 80u);
    // A notched piece: the band follows its solid rectangles, not its bounding box.
    t.placements = {placed(10, 10, 100, 80)};
    // On the sheet the notch spans x 10 to 60 and y 10 to 50. Its area is not solid, so bands
    // reach into it from the right and from below.
    t.placements[0].cutouts = {cut(0, 0, 50, 40)};
    // Right side, the notch's two inner sides, their shared 4 x 4 corner once.
    const Mm2 band = 4u * 80u + 4u * 40u + 50u * 4u - 16u;
    EXPECT_EQ(template_cut_waste_area(t, plate(1000, 100, 10, 4)), trim_area + band);
}

}  // namespace
}  // namespace korva::model
