// Material, plate and offcut rows: required fields, defaults, array lengths, both reading roads.

#include <gtest/gtest.h>

#include "kavdb/readers.hpp"
#include "kavdb/stock_rows.hpp"
#include "record_cases.hpp"

using namespace korva;
using korva::test::FormCase;

namespace {

// The full written form of a row, with its keys in field order. The first case leaves out
// grain_direction and sort_order, so AUTO and 0 here are the defaults filled in while reading, and
// they are written out although the input never named them.
constexpr const char* kBirch =
    R"({"id":"m1","name":"Birch","kerf":3,"has_grain":false,"grain_direction":"AUTO","min_usable_offcut":60,"sort_order":0})";

// Several inputs hold more than one mistake, so the expected text also fixes which one is
// reported. A missing field is known only once the object closes, hence column 28 for the two-key
// input, the place of its closing brace. The name field is reported ahead of kerf and
// min_usable_offcut because fields are checked in the row's order.
TEST(MaterialRowJson, Cases) {
    // In an array, position alone names a field. After four elements grain_direction, at index 4,
    // takes its default, but min_usable_offcut, at index 5, has none, so the error says length 5.
    // After three, has_grain at index 3 is already required, so it says length 3. The number is
    // the index of the first required field left unfilled, not always the input's length. With
    // eight elements the two outcomes part: one counts the whole array, the other stops at column
    // 33, where the surplus element stands.
    const FormCase cases[] = {
        {"defaults filled and every key written",
         R"({"id":"m1","name":"Birch","kerf":3,"has_grain":false,"min_usable_offcut":60})", kBirch, ""},
        {"first missing in table order", R"({"id":"m1","has_grain":true})",
         "error: missing field `name`", "error: missing field `name` at line 1 column 28"},
        {"kerf and min_usable_offcut missing", R"({"id":"m","name":"n","has_grain":true})",
         "error: missing field `kerf`", "error: missing field `kerf` at line 1 column 38"},
        {"a key in another case is unknown",
         R"({"id":"m","name":"n","Kerf":3,"has_grain":true,"min_usable_offcut":1})",
         "error: missing field `kerf`", "error: missing field `kerf` at line 1 column 69"},
        {"grain and flag are not compared",
         R"({"id":"m","name":"n","kerf":0,"has_grain":false,"grain_direction":"VERTICAL","min_usable_offcut":0,"sort_order":4})",
         R"({"id":"m","name":"n","kerf":0,"has_grain":false,"grain_direction":"VERTICAL","min_usable_offcut":0,"sort_order":4})",
         ""},
        {"sort_order null refused",
         R"({"id":"m","name":"n","kerf":0,"has_grain":false,"min_usable_offcut":0,"sort_order":null})",
         "error: invalid type: null, expected u32",
         "error: invalid type: null, expected u32 at line 1 column 87"},
        {"grain in lower case",
         R"({"id":"m","name":"n","kerf":0,"has_grain":false,"grain_direction":"horizontal","min_usable_offcut":0})",
         "error: unknown variant `horizontal`, expected one of `AUTO`, `NONE`, `HORIZONTAL`, `VERTICAL`",
         "error: unknown variant `horizontal`, expected one of `AUTO`, `NONE`, `HORIZONTAL`, `VERTICAL` at line 1 column 78"},
        {"grain as a single-key object",
         R"({"id":"m","name":"n","kerf":0,"has_grain":true,"grain_direction":{"VERTICAL":null},"min_usable_offcut":0})",
         R"({"id":"m","name":"n","kerf":0,"has_grain":true,"grain_direction":"VERTICAL","min_usable_offcut":0,"sort_order":0})",
         ""},
        {"array of six", R"(["m1","Oak",3,true,"NONE",100])",
         R"({"id":"m1","name":"Oak","kerf":3,"has_grain":true,"grain_direction":"NONE","min_usable_offcut":100,"sort_order":0})",
         ""},
        {"array of four names position 5", R"(["m1","Oak",3,true])",
         "error: invalid length 5, expected struct MaterialRow with 7 elements",
         "error: invalid length 5, expected struct MaterialRow with 7 elements at line 1 column 19"},
        {"array of three names its length", R"(["m1","Oak",3])",
         "error: invalid length 3, expected struct MaterialRow with 7 elements",
         "error: invalid length 3, expected struct MaterialRow with 7 elements at line 1 column 14"},
        {"array of eight", R"(["m1","Oak",3,true,"NONE",100,0,1])",
         "error: invalid length 8, expected fewer elements in array",
         "error: trailing characters at line 1 column 33"},
        {"a string is no row", R"("m1")", "error: invalid type: string \"m1\", expected struct MaterialRow",
         "error: invalid type: string \"m1\", expected struct MaterialRow at line 1 column 4"},
    };
    korva::test::check_forms<kavdb::MaterialRow>(cases);
}

// The wrong-type cases give a single key and omit the required ones, yet they expect the type
// error. A bad value ends the read at once, before the check for missing fields that comes when
// the object closes.
TEST(PlateRowJson, Cases) {
    // Shared by the first two cases. An absent max_quantity and an explicit null both become none
    // and are written as null, and the integer cost 1450 comes back as 1450.0 because the field
    // holds a floating point number.
    const std::string plate =
        R"({"id":"p","material_id":"m","label":"L","width":2440,"height":1220,"edge_trim":10,"cost":1450.0,"max_quantity":null,"enabled":true,"sort_order":0})";
    // A max_quantity of 0 is a real value and must not collapse into none. In arrays of seven or
    // eight elements the optional max_quantity sits at index 7, so the first required gap is
    // enabled at index 8 and both report length 8. Nine elements are enough, since sort_order has
    // a default. A cost of -2.5 passes, so the sign is not judged here.
    const FormCase cases[] = {
        {"integer cost reads as a float, absent quantity as none",
         R"({"id":"p","material_id":"m","label":"L","width":2440,"height":1220,"edge_trim":10,"cost":1450,"enabled":true})",
         plate, ""},
        {"null quantity is none",
         R"({"id":"p","material_id":"m","label":"L","width":2440,"height":1220,"edge_trim":10,"cost":1450,"max_quantity":null,"enabled":true})",
         plate, ""},
        {"quantity 0 stays 0",
         R"({"id":"p","material_id":"m","label":"L","width":1,"height":1,"edge_trim":0,"cost":-2.5,"max_quantity":0,"enabled":false,"sort_order":3})",
         R"({"id":"p","material_id":"m","label":"L","width":1,"height":1,"edge_trim":0,"cost":-2.5,"max_quantity":0,"enabled":false,"sort_order":3})",
         ""},
        {"quantity -1", R"({"max_quantity":-1})", "error: invalid value: integer `-1`, expected u32",
         "error: invalid value: integer `-1`, expected u32 at line 1 column 18"},
        {"quantity 2.5", R"({"max_quantity":2.5})",
         "error: invalid type: floating point `2.5`, expected u32",
         "error: invalid type: floating point `2.5`, expected u32 at line 1 column 19"},
        {"cost as a string", R"({"cost":"1450"})", "error: invalid type: string \"1450\", expected f64",
         "error: invalid type: string \"1450\", expected f64 at line 1 column 14"},
        {"array of nine", R"(["p","m","L",1,2,3,4.5,null,true])",
         R"({"id":"p","material_id":"m","label":"L","width":1,"height":2,"edge_trim":3,"cost":4.5,"max_quantity":null,"enabled":true,"sort_order":0})",
         ""},
        {"array of seven names enabled", R"(["p","m","L",1,2,3,4.5])",
         "error: invalid length 8, expected struct PlateRow with 10 elements",
         "error: invalid length 8, expected struct PlateRow with 10 elements at line 1 column 23"},
        {"array of eight names enabled", R"(["p","m","L",1,2,3,4.5,5])",
         "error: invalid length 8, expected struct PlateRow with 10 elements",
         "error: invalid length 8, expected struct PlateRow with 10 elements at line 1 column 25"},
    };
    korva::test::check_forms<kavdb::PlateRow>(cases);
}

// Six fields are required; grain_direction falls back to AUTO, and note, source_label and
// created_at fall back to null. A width or quantity of 0 is accepted, so a row that reads well may
// still describe an empty offcut.
TEST(OffcutRowJson, Cases) {
    // Unknown keys are skipped without an error: sourceLabel and createdAt lose their values x and
    // y, and the fields spelled with underscores stay null. A null grain fails in two ways, by its
    // type in one outcome and at column 20, the first letter of null, in the other. The quantity
    // 4294967296 is one above the largest u32.
    const FormCase cases[] = {
        {"six required keys",
         R"({"id":"o","material_id":"m","width":0,"height":300,"quantity":0,"has_grain":false})",
         R"({"id":"o","material_id":"m","width":0,"height":300,"quantity":0,"has_grain":false,"grain_direction":"AUTO","note":null,"source_label":null,"created_at":null})",
         ""},
        {"interface keys are not the row's",
         R"({"id":"o","material_id":"m","width":1,"height":2,"quantity":3,"has_grain":true,"sourceLabel":"x","createdAt":"y","note":null})",
         R"({"id":"o","material_id":"m","width":1,"height":2,"quantity":3,"has_grain":true,"grain_direction":"AUTO","note":null,"source_label":null,"created_at":null})",
         ""},
        {"missing quantity and grain flag", R"({"id":"o","material_id":"m","width":1,"height":2})",
         "error: missing field `quantity`", "error: missing field `quantity` at line 1 column 49"},
        {"note as a number", R"({"note":5})", "error: invalid type: integer `5`, expected a string",
         "error: invalid type: integer `5`, expected a string at line 1 column 9"},
        {"grain null", R"({"grain_direction":null})",
         "error: invalid type: null, expected string or map",
         "error: expected value at line 1 column 20"},
        {"quantity beyond u32", R"({"quantity":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {"array of six", R"(["o","m",1,2,3,false])",
         R"({"id":"o","material_id":"m","width":1,"height":2,"quantity":3,"has_grain":false,"grain_direction":"AUTO","note":null,"source_label":null,"created_at":null})",
         ""},
        {"null note in the array", R"(["o","m",1,2,3,false,"NONE",null,"job","2024"])",
         R"({"id":"o","material_id":"m","width":1,"height":2,"quantity":3,"has_grain":false,"grain_direction":"NONE","note":null,"source_label":"job","created_at":"2024"})",
         ""},
        {"array of five", R"(["o","m",1,2,3])",
         "error: invalid length 5, expected struct OffcutRow with 10 elements",
         "error: invalid length 5, expected struct OffcutRow with 10 elements at line 1 column 15"},
        {"array of eleven", R"(["o","m",1,2,3,false,"NONE",null,null,null,1])",
         "error: invalid length 11, expected fewer elements in array",
         "error: trailing characters at line 1 column 44"},
    };
    korva::test::check_forms<kavdb::OffcutRow>(cases);
}

// A list applies the row rules to its elements in turn, and a single bad element fails the whole
// list.
TEST(StockRowLists, MixedFormsAndFirstFailure) {
    using korva::test::value_outcome;
    // Object and array rows may stand side by side. Defaults are filled per row: the first gets
    // AUTO and 0, while the second supplies all seven values itself.
    EXPECT_EQ(value_outcome<std::vector<kavdb::MaterialRow>>(
                  R"([{"id":"a","name":"A","kerf":1,"has_grain":false,"min_usable_offcut":2},["b","B",3,true,"NONE",4,1]])"),
              R"([{"id":"a","name":"A","kerf":1,"has_grain":false,"grain_direction":"AUTO","min_usable_offcut":2,"sort_order":0},{"id":"b","name":"B","kerf":3,"has_grain":true,"grain_direction":"NONE","min_usable_offcut":4,"sort_order":1}])");
    // The first plate is valid with nine elements, but it is not returned once the second fails.
    // The message describes the bad element without giving its index.
    EXPECT_EQ(value_outcome<std::vector<kavdb::PlateRow>>(R"([["p","m","L",1,2,3,4,null,true],"x"])"),
              "error: invalid type: string \"x\", expected struct PlateRow");
    // A null is not taken as an empty list. The parse must succeed first, as the value is
    // dereferenced below and the refusal has to come from the list reader.
    auto v = json::parse_command_arguments("null");
    ASSERT_TRUE(v);
    auto r = kavdb::read_offcut_row_list_value(*v);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid type: null, expected a sequence");
    // The comma at column 23 calls for another element, so the error lands on the closing bracket
    // at column 24, after a complete and valid row.
    json::TextReader in(R"([["o","m",1,2,3,false],])");
    auto t = kavdb::read_offcut_row_list_text(in);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "trailing comma at line 1 column 24");
}

}  // namespace
