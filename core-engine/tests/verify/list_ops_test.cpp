/*
 * Checks the verifier's own list helpers, which share names with the solver's but follow different
 * rules in places. They work out which sheets can be used and at what size, bring offcuts to the
 * required grain and copy placements into plain rectangles.
 */
#include "verify/list_ops.hpp"

#include <gtest/gtest.h>

namespace korva::verify {
namespace {

StockSheet sheet(std::string id, Mm width, Mm height, Mm trim) {
    StockSheet s;
    s.id = std::move(id);
    s.width = width;
    s.height = height;
    s.edge_trim = trim;
    return s;
}

// Trim comes off both edges: 2440 - 2 * 10 = 2420. A sheet drops out if its maximum quantity is 0
// or no width or height is left, as with 1000 - 2 * 500 = 0.
TEST(CollectUsableSheetAreas, TrimAndActiveRules) {
    std::vector<StockSheet> sheets;
    sheets.push_back(sheet("full", 2440, 1220, 0));
    sheets.push_back(sheet("trimmed", 2440, 1220, 10));
    auto off = sheet("disabled", 2440, 1220, 0);
    off.max_quantity = 0;
    sheets.push_back(off);
    auto capped = sheet("capped", 1000, 2000, 0);
    capped.max_quantity = 2;
    capped.has_grain = true;  // AUTO with grain on the full, untrimmed shape: vertical
    sheets.push_back(capped);
    sheets.push_back(sheet("half trim", 1000, 2000, 500));
    // Twice this trim is 2^32, which wraps to 0 in 32 bits and would make the sheet look
    // untrimmed.
    sheets.push_back(sheet("huge trim", 4294967295u, 4294967295u, 2147483648u));
    sheets.push_back(sheet("zero width", 0, 2000, 0));
    auto narrow = sheet("narrow", 1220, 1240, 0);
    narrow.edge_trim = 5;
    narrow.grain_direction = GrainDirection::HORIZONTAL;
    sheets.push_back(narrow);

    EXPECT_EQ(collect_usable_sheet_areas(sheets),
              (std::vector<UsableSheetArea>{
                  {2440, 1220, model::ResolvedGrain::NONE},
                  {2420, 1200, model::ResolvedGrain::NONE},
                  {1000, 2000, model::ResolvedGrain::VERTICAL},
                  {1210, 1230, model::ResolvedGrain::HORIZONTAL},
              }));
}

// Unlike the solver's version, AUTO is left open when no grain is required. Under a horizontal
// requirement the vertical offcut swaps its sides, 900x600 to 600x900, while the AUTO one keeps
// its width.
TEST(VerifyNormalizeOffcuts, AutoStaysAuto) {
    OffcutSheet a{"a", 600, 900, 1, true, std::nullopt, GrainDirection::AUTO};
    OffcutSheet v{"v", 900, 600, 2, true, std::string("n"), GrainDirection::VERTICAL};
    const auto free = normalize_offcuts({a, v}, model::ResolvedGrain::NONE);
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].grain_direction, GrainDirection::AUTO);
    EXPECT_EQ(free[1], v);

    const auto horizontal = normalize_offcuts({a, v}, model::ResolvedGrain::HORIZONTAL);
    EXPECT_EQ(horizontal[0].grain_direction, GrainDirection::HORIZONTAL);
    EXPECT_EQ(horizontal[0].width, 600u);
    EXPECT_EQ(horizontal[1].grain_direction, GrainDirection::HORIZONTAL);
    EXPECT_EQ(horizontal[1].width, 600u);
    EXPECT_EQ(horizontal[1].height, 900u);
}

// This rectangle type puts the id first and carries the rotation flag, which the solver's type
// lacks; the cut order is left behind.
TEST(VerifyClonePieces, KeepsRotation) {
    PlacedPiece p;
    p.panel_id = "P-1";
    p.x = 1;
    p.y = 2;
    p.width = 3;
    p.height = 4;
    p.rotated = true;
    p.cut_order = 9;
    EXPECT_EQ(clone_pieces({p}), (std::vector<PieceRect>{{"P-1", 1, 2, 3, 4, true}}));
}

}  // namespace
}  // namespace korva::verify
