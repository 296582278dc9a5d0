/*
 * Builds small cutting plans by hand, runs build_part_labels or export_part_labels on them and
 * compares the resulting codes with written-out strings. The helpers make pieces on a sheet and
 * positions on a wall that share panel ids, and the ids are what joins a cut piece to the place it
 * is mounted. build_part_labels changes the plan it is given: it writes mount codes into the
 * assembly maps, serials into the templates' placements and the label list into part_labels.
 * export_part_labels leaves its plan as it was. Lists are filled out of order in places, so that
 * an expected code shows the sorting and not the order of insertion.
 */
#include "export/labels/part_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::labels {
namespace {

// Wider than tall and without a grain setting; the first test expects grain NONE from it, and
// CutoutsAndGrain swaps the two sides to get an upright grain.
StockSheet main_sheet() {
    StockSheet s;
    s.id = "S";
    s.width = 2500;
    s.height = 1250;
    s.kerf = 4;
    return s;
}

// The order argument becomes cut_order, which decides the order of the labels whatever the piece's
// index in the template.
PlacedPiece piece(std::string id, Mm x, Mm y, Mm order) {
    PlacedPiece p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = 600;
    p.height = 400;
    p.cut_order = order;
    return p;
}

AssemblyPlacement slot(std::string id, Mm x, Mm y) {
    AssemblyPlacement p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = 600;
    p.height = 400;
    // A stale code is planted here, so the tests that compare mount codes also show that the
    // builder overwrites what was there.
    p.mount_code = "old";
    return p;
}

CuttingTemplate sheet_layout(std::string id, Mm repeats, std::vector<PlacedPiece> pieces) {
    CuttingTemplate t;
    t.template_id = std::move(id);
    t.repeat_count = repeats;
    t.placements = std::move(pieces);
    return t;
}

// The quantity given here stands only when no target area has the same id: with target A at 2, a
// map made with 1 ends at 2.
AssemblyMap area_map(std::string id, Mm quantity, std::vector<AssemblyPlacement> placements) {
    AssemblyMap m;
    m.area_id = std::move(id);
    m.area_name = "Wall " + m.area_id;
    m.quantity = quantity;
    m.placements = std::move(placements);
    return m;
}

TargetArea target(std::string id, Mm quantity) {
    TargetArea a;
    a.id = std::move(id);
    a.quantity = quantity;
    return a;
}

std::vector<std::string> serials(const OptimizationResult& r) {
    std::vector<std::string> out;
    for (const PartLabel& l : r.part_labels) out.push_back(l.serial_code);
    return out;
}

std::vector<std::string> mount_codes(const AssemblyMap& m) {
    std::vector<std::string> out;
    // A position without a code shows up as "-", so a missing code fails the comparison at its own
    // index.
    for (const AssemblyPlacement& p : m.placements) out.push_back(p.mount_code.value_or("-"));
    return out;
}

// Three positions of one wall: P-A at the top left, P-B beside it, P-C below.
OptimizationResult wall_of_three(Mm repeats) {
    OptimizationResult r;
    // Index 0 holds the piece cut last and index 1 the piece cut first, so P-A is placements[1] in
    // the checks on assigned_codes.
    r.templates = {sheet_layout(
        "T-1", repeats, {piece("P-C", 0, 800, 3), piece("P-A", 0, 0, 1), piece("P-B", 0, 400, 2)})};
    r.assembly_maps = {
        area_map("A", 1, {slot("P-C", 0, 400), slot("P-B", 600, 0), slot("P-A", 0, 0)})};
    return r;
}

// Positions are ranked by row and then from left to right: (0,0) gets 01, (600,0) gets 02 and
// (0,400) gets 03. The map keeps its own order, hence 03, 02, 01, while the labels follow the
// cutting order. With a single copy the serial has no copy number.
TEST(PartLabels, OneCopyGivesSerialsEqualToMountCodes) {
    OptimizationResult r = wall_of_three(1);
    ASSERT_TRUE(build_part_labels(r, main_sheet(), std::vector<TargetArea>{target("A", 1)}));
    EXPECT_EQ(mount_codes(r.assembly_maps[0]),
              (std::vector<std::string>{"A1-03", "A1-02", "A1-01"}));
    EXPECT_EQ(serials(r), (std::vector<std::string>{"A1-01", "A1-02", "A1-03"}));
    const PartLabel& first = r.part_labels[0];
    EXPECT_EQ(first.mount_code, "A1-01");
    EXPECT_EQ(first.area_code, "A1");
    EXPECT_EQ(first.area_name, "Wall A");
    EXPECT_EQ(first.panel_id, "P-A");
    // The template sets no sheet size of its own, so this width is taken from main_sheet.
    EXPECT_EQ(first.sheet_width, 2500u);
    EXPECT_EQ(first.grain_direction, GrainDirection::NONE);
    EXPECT_EQ(r.templates[0].placements[1].assigned_codes, (std::vector<std::string>{"A1-01"}));
}

// Two sheets of three pieces give six labels, sheet by sheet. The serial carries the copy after a
// dot, as in A1.2-01, while the mount code stays A1-01 for both copies because it names the
// position in the wall.
TEST(PartLabels, TwoCopiesNumberEachCopy) {
    OptimizationResult r = wall_of_three(2);
    ASSERT_TRUE(build_part_labels(r, main_sheet(), std::vector<TargetArea>{target("A", 2)}));
    EXPECT_EQ(serials(r), (std::vector<std::string>{"A1.1-01", "A1.1-02", "A1.1-03", "A1.2-01",
                                                    "A1.2-02", "A1.2-03"}));
    std::vector<std::string> mounts;
    for (const PartLabel& l : r.part_labels) mounts.push_back(l.mount_code);
    EXPECT_EQ(mounts,
              (std::vector<std::string>{"A1-01", "A1-02", "A1-03", "A1-01", "A1-02", "A1-03"}));
    EXPECT_EQ(r.assembly_maps[0].quantity, 2u);
    // Index 4 is the second piece of the second sheet: 3 labels for sheet 1, then P-A and P-B of
    // sheet 2.
    EXPECT_EQ(r.part_labels[4].sheet_copy, 2u);
    EXPECT_EQ(r.part_labels[4].area_copy, 2u);
    EXPECT_EQ(r.part_labels[4].area_total_copies, 2u);
    EXPECT_EQ(r.templates[0].placements[1].assigned_codes,
              (std::vector<std::string>{"A1.1-01", "A1.2-01"}));
}

// One sheet layout cut three times serves three wall copies, so each repeat must move on to the
// next copy instead of giving out A1.1-01 again.
TEST(PartLabels, RepeatedSheetTakesTheAreaCopiesInTurn) {
    OptimizationResult r;
    r.templates = {sheet_layout("T-1", 3, {piece("P", 0, 0, 1)})};
    r.assembly_maps = {area_map("A", 1, {slot("P", 0, 0)})};
    ASSERT_TRUE(build_part_labels(r, main_sheet(), std::vector<TargetArea>{target("A", 3)}));
    EXPECT_EQ(serials(r), (std::vector<std::string>{"A1.1-01", "A1.2-01", "A1.3-01"}));
    for (Mm i = 0; i < 3; ++i) EXPECT_EQ(r.part_labels[i].sheet_copy, i + 1);
}

// The number of positions sets the padding for the whole map, so even the first code becomes 001.
// There are no templates here, which shows that mount codes are written without any piece to
// label.
TEST(PartLabels, HundredPositionsPadToThreeDigits) {
    OptimizationResult r;
    std::vector<AssemblyPlacement> positions;
    for (Mm i = 0; i < 100; ++i) positions.push_back(slot("P", i * 600, 0));
    r.assembly_maps = {area_map("A", 1, positions)};
    ASSERT_TRUE(build_part_labels(r, main_sheet(), {}));
    EXPECT_EQ(r.assembly_maps[0].placements.front().mount_code, "A1-001");
    EXPECT_EQ(r.assembly_maps[0].placements.back().mount_code, "A1-100");
}

// EXTRA is cut but has no position in any map. Its code is X, the template id and a 2, which here
// is both its cut order and its place in the list, and the serial and mount code are the same.
TEST(PartLabels, PieceWithoutPositionIsAWorkshopPart) {
    OptimizationResult r;
    r.templates = {sheet_layout("T-1", 1, {piece("P", 0, 0, 1), piece("EXTRA", 700, 0, 2)})};
    r.assembly_maps = {area_map("A", 1, {slot("P", 0, 0)})};
    ASSERT_TRUE(build_part_labels(r, main_sheet(), {}));
    ASSERT_EQ(r.part_labels.size(), 2u);
    const PartLabel& x = r.part_labels[1];
    EXPECT_EQ(x.serial_code, "X-T-1-2");
    EXPECT_EQ(x.mount_code, "X-T-1-2");
    EXPECT_EQ(x.area_code, "X");
    EXPECT_EQ(x.area_id, "");
    EXPECT_EQ(x.area_name, "Workshop");
    EXPECT_EQ(x.area_copy, 1u);
    EXPECT_EQ(x.area_total_copies, 1u);
}

// Target B does not match map A, so the map's own quantity of 2 holds. That is why the only serial
// still carries a copy number, .1, though a single sheet is cut.
TEST(PartLabels, CopiesFromTheMapWhenNoAreaMatches) {
    OptimizationResult r;
    r.templates = {sheet_layout("T-1", 0, {piece("P", 0, 0, 1)})};
    r.assembly_maps = {area_map("A", 2, {slot("P", 0, 0)})};
    ASSERT_TRUE(build_part_labels(r, main_sheet(), std::vector<TargetArea>{target("B", 5)}));
    // Repeat count 0 is labelled as one sheet.
    EXPECT_EQ(serials(r), (std::vector<std::string>{"A1.1-01"}));
    EXPECT_EQ(r.part_labels[0].sheet_repeat_count, 1u);
    EXPECT_EQ(r.assembly_maps[0].quantity, 2u);
}

// With equal x and y the panel id breaks the tie, and a shorter id that begins a longer one comes
// first: P, P-a, P-b. Without it the codes would hang on the order of insertion.
TEST(PartLabels, SamePositionRankedByPanelId) {
    OptimizationResult r;
    r.assembly_maps = {area_map("A", 1, {slot("P-b", 0, 0), slot("P-a", 0, 0), slot("P", 0, 0)})};
    ASSERT_TRUE(build_part_labels(r, main_sheet(), {}));
    EXPECT_EQ(mount_codes(r.assembly_maps[0]),
              (std::vector<std::string>{"A1-03", "A1-02", "A1-01"}));
}

// Piece N has a cutout of its own and its position has none, so the label shows the piece's. Piece
// M has none, so the label takes the cutouts of its position. The sheet is taller than wide with
// has_grain set, which gives VERTICAL.
TEST(PartLabels, CutoutsAndGrain) {
    OptimizationResult r;
    PlacedPiece own = piece("N", 0, 0, 1);
    own.cutout = VoidRect{"c", 0, 0, 100, 100};
    r.templates = {sheet_layout("T-1", 1, {own, piece("M", 700, 0, 2)})};
    AssemblyPlacement notched = slot("M", 0, 0);
    notched.cutouts = {VoidRect{"m", 10, 10, 50, 50}};
    r.assembly_maps = {area_map("A", 1, {slot("N", 600, 0), notched})};
    StockSheet grained = main_sheet();
    grained.width = 1250;
    grained.height = 2500;
    grained.has_grain = true;
    ASSERT_TRUE(build_part_labels(r, grained, {}));
    EXPECT_EQ(r.part_labels[0].cutouts, (std::vector<VoidRect>{{"c", 0, 0, 100, 100}}));
    EXPECT_EQ(r.part_labels[0].cutout, own.cutout);
    EXPECT_EQ(r.part_labels[1].cutouts, notched.cutouts);
    EXPECT_EQ(r.part_labels[1].grain_direction, GrainDirection::VERTICAL);
}

TEST(PartLabels, RefusesMoreThanTheLimit) {
    OptimizationResult many_sheets;
    many_sheets.templates = {
        sheet_layout("T-1", 500001, {piece("P", 0, 0, 1), piece("Q", 0, 0, 2)})};
    const OptimizationResult before = many_sheets;
    const auto refused = build_part_labels(many_sheets, main_sheet(), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "the plan asks for 1000002 part labels, more than the limit of 1000000");
    // A refusal must leave the plan untouched, with no codes half written.
    EXPECT_EQ(many_sheets, before);

    // There are no pieces here, so the label count cannot be the cause: the limit also holds for
    // positions times copies, 1 x 4000000000.
    OptimizationResult many_copies;
    many_copies.assembly_maps = {area_map("A", 1, {slot("P", 0, 0)})};
    const auto copies = build_part_labels(many_copies, main_sheet(),
                                          std::vector<TargetArea>{target("A", 4000000000u)});
    ASSERT_FALSE(copies);
    EXPECT_EQ(copies.error(),
              "the plan asks for 4000000000 mounting positions, more than the limit of 1000000");
}

// Without labels in the plan, three are built and the plan compares equal to its earlier copy.
// Once part_labels holds anything, even one entry for a plan of three pieces, that list is
// returned and nothing is rebuilt.
TEST(ExportPartLabels, OwnLabelsElseBuiltOnACopy) {
    OptimizationResult r = wall_of_three(1);
    const OptimizationResult before = r;
    const auto built = export_part_labels(r, main_sheet());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->size(), 3u);
    EXPECT_EQ(r, before);

    r.part_labels.resize(1);
    r.part_labels[0].serial_code = "kept";
    const auto own = export_part_labels(r, main_sheet());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->front().serial_code, "kept");
}

}  // namespace
}  // namespace korva::labels
