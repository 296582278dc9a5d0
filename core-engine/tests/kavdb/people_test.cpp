// Customer, role and user rows: defaults that are not zero values, nested permission records.

#include <gtest/gtest.h>

#include "kavdb/people.hpp"
#include "kavdb/readers.hpp"
#include "record_cases.hpp"

using namespace korva;
using korva::test::FormCase;

namespace {

// Feeds customer, role and user rows through both readers and compares what is written back. The
// tables separate three states of a field: absent, null and given. An absent field with a default
// takes it, null is accepted only where the field may have no value, and a nested permission
// record follows the same rules as its parent. This text and the next are the written forms of
// nested records with nothing set, and they are built into the expected role and user rows.
constexpr const char* kNoPermissions =
    R"({"modules":[],"visible_statuses":[],"allowed_transitions":[],"actions":[]})";
constexpr const char* kNoRestrictions =
    R"({"denied_modules":[],"denied_visible_statuses":[],"denied_transitions":[],"denied_actions":[]})";

TEST(CustomerRowJson, Cases) {
    // The two times default to an empty text and not to null, so they are written as "", while the
    // four optional texts are written as null.
    const std::string minimal =
        R"({"id":"c","name":"N","phone":null,"email":null,"address":null,"note":null,"created_at":"","updated_at":""})";
    // A defaulted text and an optional text look alike when absent but differ on null: created_at
    // refuses it, phone takes it as no value. In array form two elements are enough, since the six
    // fields after name can all be filled without input.
    const FormCase cases[] = {
        {"id and name only", R"({"id":"c","name":"N","company":"x"})", minimal, ""},
        {"created_at null refused", R"({"created_at":null})",
         "error: invalid type: null, expected a string",
         "error: invalid type: null, expected a string at line 1 column 18"},
        {"phone null is none", R"({"id":"c","name":"N","phone":null})", minimal, ""},
        {"neither id nor name", "{}", "error: missing field `id`", "error: missing field `id` at line 1 column 2"},
        {"array of two", R"(["c","N"])", minimal, ""},
        {"array of one", R"(["c"])", "error: invalid length 1, expected struct CustomerRow with 8 elements",
         "error: invalid length 1, expected struct CustomerRow with 8 elements at line 1 column 5"},
    };
    korva::test::check_forms<kavdb::CustomerRow>(cases);
}

TEST(RoleRowJson, Cases) {
    // The permissions are written out in full even when the input has none, so the expected text
    // nests the empty record.
    const std::string minimal = std::string(R"({"id":"r","name":"N","description":null,"is_system_admin":false,"permissions":)") +
                                kNoPermissions + R"(,"created_at":"","updated_at":""})";
    // An empty array is a valid permissions record because all four of its lists have defaults,
    // but null is not. In the longer array case the outer brackets are the record and the inner
    // ones its first list, so ["stock","stock","zzz"] becomes modules. The repeat and the unknown
    // name survive in order: reading neither removes doubles nor checks names.
    const FormCase cases[] = {
        {"id and name only", R"({"id":"r","name":"N"})", minimal, ""},
        {"id without name", R"({"id":"r"})", "error: missing field `name`",
         "error: missing field `name` at line 1 column 10"},
        {"Name in another case", R"({"id":"r","Name":"N"})", "error: missing field `name`",
         "error: missing field `name` at line 1 column 21"},
        {"description 5", R"({"description":5})", "error: invalid type: integer `5`, expected a string",
         "error: invalid type: integer `5`, expected a string at line 1 column 16"},
        {"is_system_admin null", R"({"is_system_admin":null})",
         "error: invalid type: null, expected a boolean",
         "error: invalid type: null, expected a boolean at line 1 column 23"},
        {"permissions null", R"({"permissions":null})",
         "error: invalid type: null, expected struct RolePermissions",
         "error: invalid type: null, expected struct RolePermissions at line 1 column 19"},
        {"permissions as an empty array", R"({"id":"r","name":"N","permissions":[]})", minimal, ""},
        {"permissions array fills modules", R"(["r","N",null,true,[["stock","stock","zzz"]]])",
         R"({"id":"r","name":"N","description":null,"is_system_admin":true,"permissions":{"modules":["stock","stock","zzz"],"visible_statuses":[],"allowed_transitions":[],"actions":[]},"created_at":"","updated_at":""})",
         ""},
        {"array of one", R"(["r"])", "error: invalid length 1, expected struct RoleRow with 7 elements",
         "error: invalid length 1, expected struct RoleRow with 7 elements at line 1 column 5"},
        {"array of two", R"(["r","N"])", minimal, ""},
        {"array of eight", R"(["r","N",null,false,{},"","",1])",
         "error: invalid length 8, expected fewer elements in array",
         "error: trailing characters at line 1 column 30"},
    };
    // With eight elements the value reader reports the full length, while the text reader fills
    // seven fields and stops at column 30, the start of the eighth.
    korva::test::check_forms<kavdb::RoleRow>(cases);
    // The second id is refused although it equals the first, at the closing quote of the repeated
    // key.
    EXPECT_EQ(korva::test::text_outcome<kavdb::RoleRow>(R"({"id":"a","id":"a"})"),
              "error: duplicate field `id` at line 1 column 14");
}

TEST(UserRowJson, Cases) {
    // An absent active flag must read as true, so a reader that starts from a zeroed row would
    // switch off users whose rows lack the key. "nobody" passes as a role id because reading a row
    // does not look the role up.
    const std::string active = std::string(R"({"id":"u","name":"N","role_id":"nobody","pin_hash":"","active":true,"restrictions":)") +
                               kNoRestrictions + R"(,"created_at":"","updated_at":""})";
    // An empty pin_hash is accepted, but an absent or null one is refused: the key must be there
    // even when it holds nothing. If role_id is missing as well, it is named first, as it comes
    // earlier in the record. Restrictions given as [["a"],["b"]] fill the first two lists by
    // position and leave the other two empty.
    const FormCase cases[] = {
        {"absent active is true", R"({"id":"u","name":"N","role_id":"nobody","pin_hash":""})", active, ""},
        {"role_id and pin_hash missing", R"({"id":"u","name":"N"})", "error: missing field `role_id`",
         "error: missing field `role_id` at line 1 column 21"},
        {"pin_hash missing", R"({"id":"u","name":"N","role_id":"r"})", "error: missing field `pin_hash`",
         "error: missing field `pin_hash` at line 1 column 35"},
        {"pin_hash null", R"({"pin_hash":null})", "error: invalid type: null, expected a string",
         "error: invalid type: null, expected a string at line 1 column 16"},
        {"active null", R"({"active":null})", "error: invalid type: null, expected a boolean",
         "error: invalid type: null, expected a boolean at line 1 column 14"},
        {"restrictions null", R"({"restrictions":null})",
         "error: invalid type: null, expected struct UserRestrictions",
         "error: invalid type: null, expected struct UserRestrictions at line 1 column 20"},
        {"array of three", R"(["u","N","r"])",
         "error: invalid length 3, expected struct UserRow with 8 elements",
         "error: invalid length 3, expected struct UserRow with 8 elements at line 1 column 13"},
        {"array of four is active", R"(["u","N","nobody",""])", active, ""},
        {"array of five with false", R"(["u","N","r","h",false,[["a"],["b"]]])",
         std::string(R"({"id":"u","name":"N","role_id":"r","pin_hash":"h","active":false,"restrictions":{"denied_modules":["a"],"denied_visible_statuses":["b"],"denied_transitions":[],"denied_actions":[]},"created_at":"","updated_at":""})"),
         ""},
        {"array of nine", R"(["u","N","r","h",true,{},"","",1])",
         "error: invalid length 9, expected fewer elements in array",
         "error: trailing characters at line 1 column 32"},
    };
    // Three elements stop at pin_hash, index 3; four are enough, because active and everything
    // after it have defaults.
    korva::test::check_forms<kavdb::UserRow>(cases);
    // Repeating active is an error even with the same value, so neither the first nor the last one
    // wins.
    EXPECT_EQ(korva::test::text_outcome<kavdb::UserRow>(R"({"active":true,"active":true})"),
              "error: duplicate field `active` at line 1 column 23");
    // Inside a list the error still names the row type that was expected for the element.
    EXPECT_EQ(korva::test::value_outcome<std::vector<kavdb::UserRow>>("[7]"),
              "error: invalid type: integer `7`, expected struct UserRow");
}

}  // namespace
