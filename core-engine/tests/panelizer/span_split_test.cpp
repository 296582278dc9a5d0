/*
 * Checks how a span is cut into pieces between a least and a greatest length, first with joints on
 * joist lines and then along a course made of parts, some of them beside a void. The first
 * function returns lengths or an error that names the position where it got stuck. The second
 * returns start and end positions, or no value when it finds no valid cut. The joist cases in the
 * second half rely on the same rule as the first.
 */
#include "panelizer/span_split.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::panelizer {
namespace {

TEST(SplitSpanOnJoists, Splits) {
    struct Case {
        std::string_view name;
        Mm start, length, greatest, least, spacing;
        LengthList expected;
    };
    // Joists lie at multiples of the spacing from the area's origin, not from the span's start. A
    // span from 100 to 3100 reaches 1320 with its first piece, so the joint falls on 1200 and the
    // piece is 1100; the next joint at 2400 leaves 700. For 1300 the joint at 1200 would leave
    // 100, so the one at 600 is taken.
    const Case cases[] = {
        {"joints on the joists, longest first", 0, 3000, 1220, 300, 600, {1200, 1200, 600}},
        {"a later start moves the first joint", 100, 3000, 1220, 300, 600, {1100, 1200, 700}},
        {"one piece whatever the spacing", 0, 1000, 1220, 300, 5000, {1000}},
        {"the joint that would leave 100 is refused", 0, 1300, 1220, 300, 600, {600, 700}},
        {"span ending on a joist", 0, 2400, 1220, 300, 600, {1200, 1200}},
    };
    // Named fields keep five lengths of the same type from being swapped unnoticed.
    for (const Case& c : cases) {
        auto got = split_span_on_joists({.start = c.start,
                                         .length = c.length,
                                         .greatest = c.greatest,
                                         .least = c.least,
                                         .joist_spacing = c.spacing,
                                         .area_id = "A1"});
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

TEST(SplitSpanOnJoists, Failures) {
    struct Case {
        std::string_view name;
        Mm start, length, greatest, least, spacing;
        std::string message;
    };
    // The position in the message is where the next piece would have started. In the last case the
    // first joint at 1200 leaves 1300, too long for one piece of 1220, and the next joist at 2400
    // would leave 100, below the least 400, so the error reports 1200.
    const Case cases[] = {
        {"spacing 0", 0, 3000, 1220, 300, 0,
         "invalid joist spacing (0 mm) for area 'A1': joist spacing must be greater than 0"},
        {"spacing wider than the sheet", 0, 3000, 1220, 300, 1250,
         "invalid joist spacing (1250 mm) for area 'A1': kirişleme aralığı (1250 mm) izin "
         "verilen maksimum plaka genişliğini (1220 mm) aşıyor — damar kilidini (En/Boy) kontrol "
         "edin, plakayı döndürün veya damarsız seçin"},
        // The only joist within reach (600) gives a piece below the least.
        {"no joint leaves a long enough remainder", 0, 1250, 1100, 700, 600,
         "invalid joist spacing (600 mm) for area 'A1': cannot satisfy min_piece_width=700 mm "
         "and max_span=1100 mm at pos=0"},
        {"stuck after the first joint", 0, 2500, 1220, 400, 1200,
         "invalid joist spacing (1200 mm) for area 'A1': cannot satisfy min_piece_width=400 mm "
         "and max_span=1220 mm at pos=1200"},
    };
    for (const Case& c : cases) {
        auto got = split_span_on_joists({.start = c.start,
                                         .length = c.length,
                                         .greatest = c.greatest,
                                         .least = c.least,
                                         .joist_spacing = c.spacing,
                                         .area_id = "A1"});
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().kind(), EngineError::Kind::InvalidJoistSpacing) << c.name;
        // The kind is the same for all the cases, so it is the message that tells the reasons
        // apart.
        EXPECT_EQ(got.error().message(), c.message) << c.name;
    }
}

// A part of the course that is open over its full height of 0 to 1000.
CourseSegment whole(Mm start, Mm end) {
    return {start, end, {0, 1000}};
}
// A part where a void takes the lowest 400, so just 400 to 1000 is open.
CourseSegment beside_void(Mm start, Mm end) {
    return {start, end, {400, 1000}};
}

TEST(SplitSpanBySegments, Cases) {
    struct Case {
        std::string_view name;
        std::vector<CourseSegment> segments;
        Mm greatest, least;
        bool on_joists;
        Mm spacing;
        bool from_end;
        std::optional<PieceSpans> expected;
    };
    // The full extent of the course; a part whose open interval differs from it is partial, and a
    // joint there is refused.
    const Interval full{0, 1000};
    // Without joists a cut that would leave too little moves back to the end minus the least
    // piece: 5000 - 300 = 4700. Cutting from the end mirrors this, 5000 - 2440 = 2560 and then
    // 300, yet the pieces are still listed in ascending order. No parts at all give no value,
    // while a course of zero length gives an empty list.
    const Case cases[] = {
        {"4880 would leave 120, the largest valid cut is hi - least",
         {whole(0, 5000)},
         2440,
         300,
         false,
         0,
         false,
         PieceSpans{{0, 2440}, {2440, 4700}, {4700, 5000}}},
        {"the same from the end puts the short piece first",
         {whole(0, 5000)},
         2440,
         300,
         false,
         0,
         true,
         PieceSpans{{0, 300}, {300, 2560}, {2560, 5000}}},
        {"no segments", {}, 2440, 300, false, 0, false, std::nullopt},
        {"empty course", {whole(100, 100)}, 2440, 300, false, 0, false, PieceSpans{}},
        {"course fits one piece",
         {whole(0, 2000)},
         2440,
         300,
         false,
         0,
         true,
         PieceSpans{{0, 2000}}},
        {"joints on the joists",
         {whole(0, 3000)},
         1220,
         300,
         true,
         600,
         false,
         PieceSpans{{0, 1200}, {1200, 2400}, {2400, 3000}}},
        // The least piece is held to 610 (half of 1220): 600 is too short, 1200 leaves 50.
        {"joists without a valid joint",
         {whole(0, 1250)},
         1220,
         700,
         true,
         600,
         false,
         std::nullopt},
        {"joists ignore the from-end switch",
         {whole(0, 3000)},
         1220,
         300,
         true,
         600,
         true,
         PieceSpans{{0, 1200}, {1200, 2400}, {2400, 3000}}},
        // 2440, the longest first piece, lies inside the part beside the void and is refused;
        // 2000 ends a whole part but begins a partial one, so the middle of the whole part wins.
        {"a joint beside a void is refused",
         {whole(0, 2000), beside_void(2000, 2600), whole(2600, 4000)},
         2440,
         300,
         false,
         0,
         false,
         PieceSpans{{0, 1000}, {1000, 3440}, {3440, 4000}}},
        // The least piece 400 is held to 250 (half of 500), so 450 is a valid joint.
        {"least piece held to half the greatest",
         {whole(0, 700)},
         500,
         400,
         false,
         0,
         false,
         PieceSpans{{0, 450}, {450, 700}}},
    };
    // The segments are listed in order and adjoin each other, and the expected spans are absolute
    // positions along the course, not lengths.
    for (const Case& c : cases) {
        EXPECT_EQ(split_span_from_end({.segments = c.segments,
                                       .full = full,
                                       .greatest = c.greatest,
                                       .least = c.least,
                                       .on_joists = c.on_joists,
                                       .joist_spacing = c.spacing,
                                       .from_end = c.from_end}),
                  c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace korva::panelizer
