// Texts cut to a bound without splitting a character.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/text.hpp"

namespace korva {
namespace {

// The bound counts bytes of the text, and the ellipsis comes on top of it. In "Café A" a bound of
// 4 falls between the two bytes of é, so the cut moves back to 3 bytes and gives "Caf…"; a bound
// of 5 keeps the letter.
TEST(ClippedUtf8, CutsAtACharactersStart) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::size_t max_bytes;
        std::string_view expected;
    } cases[] = {
        {"within the bound", "Kitchen", 7, "Kitchen"},
        {"one byte over", "Kitchen", 6, "Kitche…"},
        {"a two-byte letter across the cut", "Caf\xC3\xA9 A", 4, "Caf…"},
        {"a two-byte letter just inside", "Caf\xC3\xA9 A", 5, "Caf\xC3\xA9…"},
        {"a four-byte sign across the cut", "\xF0\x9F\x94\xA8 saw", 2, "…"},
        {"nothing kept", "saw", 0, "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::clipped_utf8(c.text, c.max_bytes), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace korva
