/*
 * Checks how a sheet's grain setting is reduced to one direction, and how an offcut is then
 * brought into line with the sheet it joins. Both tests run a table: small builders make the
 * input, the function under test is called once per row, and the row name is streamed into the
 * failure text. The results of the first step, expressed as ResolvedGrain, are the kind of value
 * the second step takes as its sheet argument. The rows share no mutable state, so their order
 * does not matter.
 */
#include "model/sheet_orientation.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace korva::model {
namespace {

// Direction and flag are set independently, so a row can make them disagree, such as HORIZONTAL
// with has_grain false.
StockSheet sheet(Mm width, Mm height, GrainDirection direction, bool has_grain) {
    StockSheet s;
    s.id = "S";
    s.width = width;
    s.height = height;
    s.grain_direction = direction;
    s.has_grain = has_grain;
    return s;
}

// An explicit direction wins over both flag and shape: 1220 x 2440 marked HORIZONTAL stays
// horizontal although it is tall. Only AUTO looks further, first at the flag, then at the longer
// side, with a square going to HORIZONTAL.
TEST(SheetResolvedGrain, ByDirectionAndShape) {
    struct Case {
        std::string_view name;
        StockSheet sheet;
        ResolvedGrain grain;
    };
    const Case cases[] = {
        {"horizontal", sheet(1220, 2440, GrainDirection::HORIZONTAL, false),
         ResolvedGrain::HORIZONTAL},
        {"vertical", sheet(2440, 1220, GrainDirection::VERTICAL, false), ResolvedGrain::VERTICAL},
        {"auto with grain, narrower than tall", sheet(1220, 2440, GrainDirection::AUTO, true),
         ResolvedGrain::VERTICAL},
        {"auto with grain, wider than tall", sheet(2440, 1220, GrainDirection::AUTO, true),
         ResolvedGrain::HORIZONTAL},
        {"auto with grain, square", sheet(1000, 1000, GrainDirection::AUTO, true),
         ResolvedGrain::HORIZONTAL},
        {"auto without grain", sheet(1220, 2440, GrainDirection::AUTO, false), ResolvedGrain::NONE},
        {"none, even with the grain flag", sheet(1220, 2440, GrainDirection::NONE, true),
         ResolvedGrain::NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved_grain(c.sheet), c.grain) << c.name;
}

// The id, quantity and note are fixed values that the table test expects to find unchanged after
// the conversion.
OffcutSheet offcut(Mm width, Mm height, GrainDirection direction, bool has_grain) {
    OffcutSheet o;
    o.id = "O1";
    o.width = width;
    o.height = height;
    o.quantity = 3;
    o.has_grain = has_grain;
    o.note = "left";
    o.grain_direction = direction;
    return o;
}

TEST(OffcutToSheetGrain, TheWholeTable) {
    using G = GrainDirection;
    struct Case {
        std::string_view name;
        OffcutSheet in;
        ResolvedGrain sheet;
        // Decides what becomes of AUTO where the sheet gives no direction: SETTLE turns it into a
        // concrete one, KEEP leaves it AUTO.
        AutoOffcuts rule;
        Mm width, height;
        bool has_grain;
        G direction;
    };
    // Sides are swapped only when two explicit directions disagree: 900 x 600 VERTICAL on a
    // HORIZONTAL sheet becomes 600 x 900 HORIZONTAL. An AUTO offcut with grain takes the sheet's
    // direction and keeps its sides, even under KEEP. On output has_grain follows an explicit
    // direction, so VERTICAL with the flag off comes back with it on. Code 7 acts like a free
    // sheet, leaving 900 x 600 as it was.
    const Case cases[] = {
        {"none on a free sheet", offcut(600, 900, G::NONE, true), ResolvedGrain::NONE,
         AutoOffcuts::SETTLE, 600, 900, false, G::NONE},
        {"none on a grained sheet", offcut(600, 900, G::NONE, true), ResolvedGrain::VERTICAL,
         AutoOffcuts::KEEP, 600, 900, false, G::NONE},
        {"auto without grain, settled", offcut(600, 900, G::AUTO, false), ResolvedGrain::HORIZONTAL,
         AutoOffcuts::SETTLE, 600, 900, false, G::NONE},
        {"auto without grain, kept", offcut(600, 900, G::AUTO, false), ResolvedGrain::NONE,
         AutoOffcuts::KEEP, 600, 900, false, G::AUTO},
        {"auto with grain on a free sheet, settled tall", offcut(600, 900, G::AUTO, true),
         ResolvedGrain::NONE, AutoOffcuts::SETTLE, 600, 900, true, G::VERTICAL},
        {"auto with grain on a free sheet, settled wide", offcut(900, 600, G::AUTO, true),
         ResolvedGrain::NONE, AutoOffcuts::SETTLE, 900, 600, true, G::HORIZONTAL},
        {"auto with grain on a free sheet, kept", offcut(600, 900, G::AUTO, true),
         ResolvedGrain::NONE, AutoOffcuts::KEEP, 600, 900, true, G::AUTO},
        {"auto with grain on a horizontal sheet: not turned", offcut(600, 900, G::AUTO, true),
         ResolvedGrain::HORIZONTAL, AutoOffcuts::KEEP, 600, 900, true, G::HORIZONTAL},
        {"vertical on a free sheet keeps its own", offcut(900, 600, G::VERTICAL, false),
         ResolvedGrain::NONE, AutoOffcuts::SETTLE, 900, 600, true, G::VERTICAL},
        {"vertical on a horizontal sheet is turned", offcut(900, 600, G::VERTICAL, true),
         ResolvedGrain::HORIZONTAL, AutoOffcuts::SETTLE, 600, 900, true, G::HORIZONTAL},
        {"horizontal on a horizontal sheet stays", offcut(900, 600, G::HORIZONTAL, false),
         ResolvedGrain::HORIZONTAL, AutoOffcuts::KEEP, 900, 600, true, G::HORIZONTAL},
        {"horizontal on a vertical sheet is turned", offcut(900, 600, G::HORIZONTAL, true),
         ResolvedGrain::VERTICAL, AutoOffcuts::KEEP, 600, 900, true, G::VERTICAL},
        {"an unknown code counts as no grain", offcut(900, 600, G::HORIZONTAL, true),
         grain_of_code(7), AutoOffcuts::KEEP, 900, 600, true, G::HORIZONTAL},
    };
    for (const Case& c : cases) {
        const OffcutSheet out = offcut_to_sheet_grain(c.in, c.sheet, c.rule);
        EXPECT_EQ(out.width, c.width) << c.name;
        EXPECT_EQ(out.height, c.height) << c.name;
        EXPECT_EQ(out.has_grain, c.has_grain) << c.name;
        EXPECT_EQ(out.grain_direction, c.direction) << c.name;
        // Turning or relabelling must not lose the identity, count or note of the offcut.
        EXPECT_EQ(out.id, "O1") << c.name;
        EXPECT_EQ(out.quantity, 3u) << c.name;
        EXPECT_EQ(out.note, "left") << c.name;
    }
}

}  // namespace
}  // namespace korva::model
