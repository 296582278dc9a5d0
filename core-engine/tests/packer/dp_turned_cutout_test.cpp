// A cut-out hanging past its piece's edge must not grow when the DP packer lays the piece
// turned: the turned cut-out is clipped to the piece, as in the other packers.

#include <gtest/gtest.h>

#include "packer/dp_guillotine/dp_layout.hpp"

using namespace korva;

TEST(DpLayout, TurnedCutoutPastTheEdgeIsClipped) {
    // 600 x 400 panel; the notch starts 50 mm above its bottom edge and hangs 50 mm past it.
    PanelSpec panel{"P", 600, 400, 1, true, std::nullopt, {VoidRect{"n", 0, 350, 50, 100}}};
    CuttingTemplate layout;
    layout.sheet_width = 1000;
    layout.sheet_height = 1000;
    layout.placements = {PlacedPiece{"P", 0, 0, 400, 600, true, 1, std::nullopt, {}, {}}};
    packer::dp_guillotine::apply_piece_cutouts(layout, nullptr, std::span<const PanelSpec>(&panel, 1));
    ASSERT_EQ(layout.placements[0].cutouts.size(), 1u);
    const VoidRect& turned = layout.placements[0].cutouts[0];
    EXPECT_EQ(turned.x, 0u);
    EXPECT_EQ(turned.y, 0u);
    EXPECT_EQ(turned.width, 50u);  // 400 - 350 mm left inside the piece, not the full 100
    EXPECT_EQ(turned.height, 50u);
    ASSERT_TRUE(layout.placements[0].cutout.has_value());
    EXPECT_EQ(*layout.placements[0].cutout, turned);
}
