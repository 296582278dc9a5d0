// The stored-text reader: token rules, failure texts and their places.

#include <string>

#include <gtest/gtest.h>

#include "json/text_reader.hpp"
#include "json_test_support.hpp"
#include "kavdb/json_slice.hpp"
#include "model/area.hpp"

using namespace korva;
using korva::test::Case;

namespace {

// Parses and writes back, so the expected text shows what the parser made of the input: keys
// sorted, `1e2` as 100.0, `-0` as the double -0.0.
std::string slice_outcome(std::string_view text) {
    auto v = kavdb::parse_json_slice(text);
    return v ? json::to_json(*v) : "error: " + v.error();
}

TEST(StoredText, GenericValueCases) {
    const Case cases[] = {
        {"empty input", "", "error: EOF while parsing a value at line 1 column 0"},
        {"whitespace after the value", "{\"a\":1} \r\n\t ", "{\"a\":1}"},
        {"trailing byte", "{\"a\":1} x", "error: trailing characters at line 1 column 9"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "error: expected value at line 1 column 1"},
        {"later key wins, keys in byte order", R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
        {"number kinds", "[0,-5,1.5,1e2,-0,18446744073709551615,18446744073709551616]",
         "[0,-5,1.5,100.0,-0.0,18446744073709551615,1.8446744073709552e+19]"},
        {"leading zero", "[01]", "error: invalid number at line 1 column 3"},
        {"minus alone", "-", "error: invalid number at line 1 column 1"},
        {"fraction without digits", "1.]", "error: invalid number at line 1 column 3"},
        {"exponent without digits", "1e", "error: invalid number at line 1 column 2"},
        {"too large for a double", "1e400", "error: number out of range at line 1 column 5"},
        {"tiny number reads as zero", "1e-400", "0.0"},
        {"misspelled literal", "[nul]", "error: expected ident at line 1 column 5"},
        {"literal cut short", "tru", "error: EOF while parsing a value at line 1 column 3"},
        {"trailing comma in array", "[1,]", "error: trailing comma at line 1 column 4"},
        {"trailing comma in object", R"({"a":1,})", "error: trailing comma at line 1 column 8"},
        {"missing comma", "[1 2]", "error: expected `,` or `]` at line 1 column 4"},
        {"missing colon", R"({"a" 1})", "error: expected `:` at line 1 column 6"},
        {"non-string key", "{1:2}", "error: key must be a string at line 1 column 2"},
        {"open list", "[1,", "error: EOF while parsing a value at line 1 column 3"},
        {"open list after element", "[1", "error: EOF while parsing a list at line 1 column 2"},
        {"open object", R"({"a":1)", "error: EOF while parsing an object at line 1 column 6"},
        {"open string", R"("abc)", "error: EOF while parsing a string at line 1 column 4"},
        {"line counting", "{\n\"a\":\n  x}", "error: expected value at line 3 column 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slice_outcome(c.input), c.expected) << c.name;
    }
}

// A bad escape or control byte is reported where it is met, but UTF-8 is checked only once the
// closing quote is found. In the row with `\x80` the bad byte is at column 12 and the error at
// column 20, the quote.
TEST(StoredText, StringEscapes) {
    const Case cases[] = {
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        {"key spelled with escapes", R"({"\u0069\u0064":1})", R"({"id":1})"},
        {"surrogate pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {"lone leading surrogate", R"("\ud800x")",
         "error: lone leading surrogate in hex escape at line 1 column 8"},
        {"leading surrogate before a plain escape", R"("\ud800\u0041")",
         "error: lone leading surrogate in hex escape at line 1 column 13"},
        {"leading surrogate before another escape", R"("\ud800\n")",
         "error: unexpected end of hex escape at line 1 column 9"},
        {"lone trailing surrogate", R"("\udc00")",
         "error: invalid unicode code point at line 1 column 7"},
        {"unknown escape", R"("\q")", "error: invalid escape at line 1 column 3"},
        {"bad hex digit", R"("\u12x4")", "error: invalid escape at line 1 column 6"},
        {"raw control byte", "\"a\x01\"",
         "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"invalid UTF-8", "\"\xFF\"", "error: invalid unicode code point at line 1 column 3"},
        {"non-ASCII kept", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
        // ASCII is passed a word at a time: bad bytes after a long run, inside a word or across two.
        {"invalid UTF-8 after a run of ASCII", "\"abcdefghijklmnopq\xFF\"",
         "error: invalid unicode code point at line 1 column 20"},
        {"invalid UTF-8 inside a word", "\"abcdefghij\x80klmnopq\"",
         "error: invalid unicode code point at line 1 column 20"},
        {"cut sequence at the end of a run", "\"abcdefghijklmno\xE2\x82\"",
         "error: invalid unicode code point at line 1 column 19"},
        {"sequence across two words kept", "\"abcdefg\xC3\xA9hijklmnop\"", "\"abcdefg\xC3\xA9hijklmnop\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slice_outcome(c.input), c.expected) << c.name;
    }
}

// Depth 127 is the last one accepted. The 128th opening bracket is refused as it is reached,
// before any closing bracket is read, so the error stands at column 128.
TEST(StoredText, NestingBudget) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(kavdb::parse_json_slice(ok));
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = kavdb::parse_json_slice(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(StoredText, CommandArgumentsNestDeeperWithoutRecursion) {
    // Derived from the constant so that the test follows a change of the limit: one level below it
    // passes, the limit itself fails. Only the start of the message is compared, since the column
    // would move with it.
    const int depth = json::kCommandArgumentNesting - 1;
    const std::string ok = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_TRUE(json::parse_command_arguments(ok));
    const std::string deep = std::string(depth + 1, '[') + std::string(depth + 1, ']');
    auto r = json::parse_command_arguments(deep);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("recursion limit exceeded")) << r.error();
}

// A value under an unknown key is still checked for syntax, but the nesting limit does not apply
// to it: 1000 levels pass here where a generic value stops at 127. The fields after `junk` must
// still be read, which shows that the skip ends at the right byte.
TEST(StoredText, UnknownKeyIsSkippedAtAnyDepth) {
    std::string nested = std::string(1000, '[') + "{\"k\":null}" + std::string(1000, ']');
    std::string text = R"({"id":"v","x":1,"junk":)" + nested + R"(,"y":2,"width":3,"height":4})";
    auto v = json::read_whole_text<VoidRect>(text);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->to_json(), R"({"id":"v","x":1,"y":2,"width":3,"height":4})");

    // Skipped values have their own wording for a trailing comma: `[1,]` gives "expected value"
    // here and "trailing comma" when the array is really read. Repeats are refused only for keys
    // the record knows.
    const Case cases[] = {
        {"skipped value with trailing comma in array",
         R"({"id":"v","junk":[1,],"x":1,"y":2,"width":3,"height":4})",
         "error: expected value at line 1 column 21"},
        {"skipped value with trailing comma in object",
         R"({"id":"v","junk":{"a":1,},"x":1,"y":2,"width":3,"height":4})",
         "error: key must be a string at line 1 column 25"},
        {"unknown key may repeat",
         R"({"junk":1,"junk":2,"id":"v","x":1,"y":2,"width":3,"height":4})",
         R"({"id":"v","x":1,"y":2,"width":3,"height":4})"},
        {"known key may not repeat, even with the same value",
         R"({"id":"v","x":1,"x":1,"y":2,"width":3,"height":4})",
         "error: duplicate field `x` at line 1 column 19"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korva::test::text_outcome<VoidRect>(c.input), c.expected) << c.name;
    }
}

}  // namespace
