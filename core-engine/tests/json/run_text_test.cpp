// The text forms the run description shows.

#include <gtest/gtest.h>

#include "model/config.hpp"
#include "model/directions.hpp"
#include "model/run_text.hpp"

using namespace korva;

// These names are a separate spelling from the JSON ones: `FREE_CUT` in a record is `FreeCut`
// here, so changing one does not change the other.
TEST(RunText, EnumerationsAndOptionalValues) {
    EXPECT_EQ(model::enum_text(CuttingMode::GUILLOTINE), "Guillotine");
    EXPECT_EQ(model::enum_text(CuttingMode::FREE_CUT), "FreeCut");
    EXPECT_EQ(model::enum_text(StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT), "FullThenOffcutsThenCut");
    EXPECT_EQ(model::enum_text(StockUsageOrder::OFFCUTS_FIRST), "OffcutsFirst");
    EXPECT_EQ(model::enum_text(StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS), "PlatesFirstTailOffcuts");
    EXPECT_EQ(model::enum_text(CourseAlignmentMode::FROM_BOTTOM), "FromBottom");
    EXPECT_EQ(model::enum_text(CourseAlignmentMode::FROM_TOP), "FromTop");
    EXPECT_EQ(model::enum_text(CourseAlignmentMode::NONE), "None");
    EXPECT_EQ(model::enum_text(GrainDirection::AUTO), "Auto");
    EXPECT_EQ(model::enum_text(LayDirection::HORIZONTAL), "Horizontal");
    EXPECT_EQ(model::enum_text(CutAxis::VERTICAL), "Vertical");

    // A present value is wrapped in `Some(...)`, which keeps `false` apart from unset. An empty
    // optional gives `None` whatever its type, the same text as the `NONE` alignment above.
    EXPECT_EQ(model::optional_text(std::optional<bool>{}), "None");
    EXPECT_EQ(model::optional_text(std::optional<bool>{true}), "Some(true)");
    EXPECT_EQ(model::optional_text(std::optional<bool>{false}), "Some(false)");
    EXPECT_EQ(model::optional_text(std::optional<std::uint64_t>{42}), "Some(42)");
    EXPECT_EQ(model::optional_text(std::optional<Mm>{}), "None");

    // Numbering by declaration position is what the packers and the panelizer test.
    EXPECT_EQ(static_cast<int>(StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS), 2);
    // The order is AUTO, NONE, HORIZONTAL, VERTICAL, counted from 0. Inserting or reordering a
    // variant shifts these numbers and breaks code that relies on them.
    EXPECT_EQ(static_cast<int>(GrainDirection::VERTICAL), 3);
}
