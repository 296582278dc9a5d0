// Role permissions and user restrictions: every field defaulted, four lists of texts.

#include <gtest/gtest.h>

#include "json/command_args.hpp"
#include "kavdb/permissions.hpp"
#include "kavdb/text_readers.hpp"

using namespace korva;

namespace {

// Reads permission records from a parsed value and, in the second test, restriction records
// straight from text, expecting absent lists to become empty and wrong shapes to be refused. The
// helper turns a result into one string, with "parse: " for text that is not JSON and "error: "
// for JSON of the wrong shape, so the table can tell the two apart.
std::string value_outcome(std::string_view text) {
    auto v = json::parse_command_arguments(text);
    if (!v) return "parse: " + v.error();
    auto r = json::Codec<kavdb::RolePermissions>::from_value(*v);
    return r ? r->to_json() : "error: " + r.error();
}

TEST(RolePermissionsJson, Cases) {
    const std::string empty =
        R"({"modules":[],"visible_statuses":[],"allowed_transitions":[],"actions":[]})";
    struct Case {
        const char* input;
        std::string expected;
    };
    // An absent list is empty, but a null list is refused, and so is a null record. "Modules" is
    // skipped as an unknown key, leaving modules empty.
    const Case cases[] = {
        {"{}", empty},
        {"[]", empty},
        {R"([["stock"]])", R"({"modules":["stock"],"visible_statuses":[],"allowed_transitions":[],"actions":[]})"},
        {R"({"Modules":["x"],"actions":["project.write"]})",
         R"({"modules":[],"visible_statuses":[],"allowed_transitions":[],"actions":["project.write"]})"},
        {R"({"modules":null})", "error: invalid type: null, expected a sequence"},
        {R"({"modules":[1]})", "error: invalid type: integer `1`, expected a string"},
        {"null", "error: invalid type: null, expected struct RolePermissions"},
        {R"([[],[],[],[],[]])", "error: invalid length 5, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_outcome(c.input), c.expected) << c.input;
    // visit_field gives a field's position, 0 to 3, and 4 for names it does not know; the match is
    // by exact case.
    EXPECT_EQ(kavdb::RolePermissions::visit_field("allowed_transitions"), 2u);
    EXPECT_EQ(kavdb::RolePermissions::visit_field("other"), 4u);
    EXPECT_EQ(kavdb::UserRestrictions::visit_field("denied_actions"), 3u);
    EXPECT_EQ(kavdb::UserRestrictions::visit_field("Denied_actions"), 4u);
}

TEST(RolePermissionsJson, TextFormRefusesRepeatedKeysAndExtraElements) {
    auto dup = json::read_whole_text<kavdb::UserRestrictions>(
        R"({"denied_modules":[],"denied_modules":[]})");
    ASSERT_FALSE(dup);
    // Column 37 ends the second key, so the repeat is refused before its list is read.
    EXPECT_EQ(dup.error(), "duplicate field `denied_modules` at line 1 column 37");
    auto extra = json::read_whole_text<kavdb::UserRestrictions>(R"([[],[],[],[],[]])");
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error(), "trailing characters at line 1 column 14");
    // Spaces around the brackets and after the comma must not upset the list reader.
    json::TextReader in(R"( ["a", "b"] )");
    auto list = kavdb::read_string_list_text(in);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
}

}  // namespace
