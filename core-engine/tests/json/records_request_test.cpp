// Reading the records of a request: plates, offcuts, areas, voids, the configuration.

#include <gtest/gtest.h>

#include "json_test_support.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"

using namespace korva;
using korva::test::Case;
using korva::test::text_outcome;
using korva::test::value_outcome;

namespace {

// Holds the members from `height` on, with no opening brace and no leading comma, so a caller can
// put its own members in front. Neither `max_quantity` nor `grain_direction` is here, so a case
// that uses this tail gets their defaults unless it adds the key itself. `cost` is given as the
// integer 1450 and is expected back as 1450.0.
constexpr std::string_view kSheetTail = R"("height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1450,"min_usable_offcut":15)";

// The width goes in as raw JSON text, not as a quoted value, so a case can pass `2440.0`, `-1` or
// a string that brings its own quotes. `sheet_with("2440")` yields
// `{"id":"S1","width":2440,"height":1220,...}`.
std::string sheet_with(std::string_view width) {
    return "{\"id\":\"S1\",\"width\":" + std::string(width) + "," + std::string(kSheetTail) + "}";
}

// Failures read from a parsed value carry no line or column. Members present are checked first, in
// byte order of their keys, which is why a bad `height` is reported before a bad `width`. Missing
// fields come after that: `{"id":"S1","width":"a"}` reports the wrong type although `height` and
// others are absent. Among missing fields the earliest in field order is named, so `id` wins over
// `kerf`.
TEST(StockSheetJson, Cases) {
    // The written form names each field, with `max_quantity` as null when there is no limit. Three
    // inputs must end in this same text: defaults left out, an explicit null, and the array of 8.
    const std::string full = R"({"id":"S1","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1450.0,"min_usable_offcut":15,"max_quantity":null,"grain_direction":"AUTO"})";
    // An array may stop early only where the fields left out have defaults: 8 elements reach
    // `min_usable_offcut` and the last two are filled in, 7 leave a required field unset, and 11
    // exceed the ten fields. The width rows sit on both sides of the u32 limit, 4294967295. Having
    // a default does not mean accepting null: `max_quantity` takes it, `grain_direction` refuses
    // it.
    const Case cases[] = {
        {"defaults: no limit, AUTO", sheet_with("2440"), full},
        {"null max_quantity", R"({"id":"S1","width":2440,"max_quantity":null,)" + std::string(kSheetTail) + "}", full},
        {"max_quantity 0 is kept",
         R"({"id":"S","width":1,"height":1,"kerf":0,"edge_trim":0,"has_grain":true,"cost":0,"min_usable_offcut":0,"max_quantity":0})",
         R"({"id":"S","width":1,"height":1,"kerf":0,"edge_trim":0,"has_grain":true,"cost":0.0,"min_usable_offcut":0,"max_quantity":0,"grain_direction":"AUTO"})"},
        {"missing kerf", R"({"id":"S1","width":1,"height":1,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":0})",
         "error: missing field `kerf`"},
        {"missing id and kerf names id", R"({"width":1,"height":1,"edge_trim":0,"has_grain":false,"cost":1,"min_usable_offcut":0})",
         "error: missing field `id`"},
        {"width as float", sheet_with("2440.0"), "error: invalid type: floating point `2440.0`, expected u32"},
        {"negative width", sheet_with("-1"), "error: invalid value: integer `-1`, expected u32"},
        {"width above 32 bits", sheet_with("4294967296"),
         "error: invalid value: integer `4294967296`, expected u32"},
        {"width 4294967295", sheet_with("4294967295"),
         R"({"id":"S1","width":4294967295,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1450.0,"min_usable_offcut":15,"max_quantity":null,"grain_direction":"AUTO"})"},
        {"width as text", sheet_with("\"5\""), "error: invalid type: string \"5\", expected u32"},
        {"array of 8", R"(["S1",2440,1220,4,10,false,1450,15])", full},
        {"array of 7", R"(["S1",2440,1220,4,10,false,1450])",
         "error: invalid length 7, expected struct StockSheet with 10 elements"},
        {"array of 11", R"(["S1",2440,1220,4,10,false,1450,15,null,"AUTO",1])",
         "error: invalid length 11, expected fewer elements in array"},
        {"not a record", "5", "error: invalid type: integer `5`, expected struct StockSheet"},
        {"grain null refused", R"({"id":"S1","width":1,"grain_direction":null,)" + std::string(kSheetTail) + "}",
         "error: invalid type: null, expected string or map"},
        {"grain lower case", R"({"id":"S1","width":1,"grain_direction":"auto",)" + std::string(kSheetTail) + "}",
         "error: unknown variant `auto`, expected one of `AUTO`, `NONE`, `HORIZONTAL`, `VERTICAL`"},
        {"bad width and height: height first in byte order",
         R"({"id":"S1","width":"a","height":"b","kerf":4,"edge_trim":10,"has_grain":false,"cost":1,"min_usable_offcut":15})",
         "error: invalid type: string \"b\", expected u32"},
        {"wrong type reported before a missing field", R"({"id":"S1","width":"a"})",
         "error: invalid type: string \"a\", expected u32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<StockSheet>(c.input), c.expected) << c.name;
    }
}

// An absent `note` leaves its key out of the written text altogether, unlike `max_quantity` of a
// stock sheet, which is written as null. Three elements are enough in array form because
// `quantity`, `has_grain`, `note` and `grain_direction` can all be left out; the length error
// still quotes the full count of 7.
TEST(OffcutSheetJson, Cases) {
    const Case cases[] = {
        {"defaults and no note key", R"({"id":"O1","width":600,"height":400})",
         R"({"id":"O1","width":600,"height":400,"quantity":1,"has_grain":false,"grain_direction":"AUTO"})"},
        {"note written when present", R"({"id":"O1","width":6,"height":4,"note":"left \"A\""})",
         R"({"id":"O1","width":6,"height":4,"quantity":1,"has_grain":false,"note":"left \"A\"","grain_direction":"AUTO"})"},
        {"array of 3", R"(["O1",6,4])",
         R"({"id":"O1","width":6,"height":4,"quantity":1,"has_grain":false,"grain_direction":"AUTO"})"},
        {"array of 2", R"(["O1",6])", "error: invalid length 2, expected struct OffcutSheet with 7 elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<OffcutSheet>(c.input), c.expected) << c.name;
    }
}

// Serves both as expected output and as input, so it must stay exactly what the writer produces:
// same key order, no spaces. The members from `joist_spacing` on are the ones a short input leaves
// to their defaults.
const std::string kAreaDefaults =
    R"({"id":"A1","name":"Wall","quantity":2,"width":3000,"height":2500,"min_piece_width":100,"allow_l_shapes":false,"joist_spacing":null,"joist_axis":"VERTICAL","voids":[],"lay_direction":"AUTO"})";

// `joist_spacing` behaves differently in the two forms. As an object member it may be left out and
// reads as null, but in array form its place must be filled: 8 elements ending in null are
// accepted and 7 are refused. The fields after it may be cut from the array.
TEST(TargetAreaJson, Cases) {
    // An enumeration may also arrive as an object with one key and a null value, and a void as an
    // array, yet both are written back in one form: the plain name and the object with keys. A
    // void has no defaults to fall back on here, so four of its five elements fail the whole area.
    // The error text says "`A` or `B`" for two variants and "one of" for three.
    const Case cases[] = {
        {"defaults", R"({"id":"A1","name":"Wall","quantity":2,"width":3000,"height":2500,"min_piece_width":100,"allow_l_shapes":false})",
         kAreaDefaults},
        {"array of 8 with null supports", R"(["A1","Wall",2,3000,2500,100,false,null])", kAreaDefaults},
        {"array of 7", R"(["A1","Wall",2,3000,2500,100,false])",
         "error: invalid length 7, expected struct TargetArea with 11 elements"},
        {"axis lower case", R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"joist_axis":"vertical"})",
         "error: unknown variant `vertical`, expected `HORIZONTAL` or `VERTICAL`"},
        {"axis as a one-key object",
         R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"joist_axis":{"HORIZONTAL":null},"joist_spacing":600,"voids":[["v",1,2,3,4]]})",
         R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"joist_spacing":600,"joist_axis":"HORIZONTAL","voids":[{"id":"v","x":1,"y":2,"width":3,"height":4}],"lay_direction":"AUTO"})"},
        {"lay direction unknown",
         R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"lay_direction":"auto"})",
         "error: unknown variant `auto`, expected one of `AUTO`, `HORIZONTAL`, `VERTICAL`"},
        {"void of four elements",
         R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"voids":[["v",1,2,3]]})",
         "error: invalid length 4, expected struct VoidRect with 5 elements"},
        {"voids null", R"({"id":"A1","name":"W","quantity":1,"width":1,"height":1,"min_piece_width":1,"allow_l_shapes":true,"voids":null})",
         "error: invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<TargetArea>(c.input), c.expected) << c.name;
    }
}

// Reading straight from text differs from reading a parsed value in ways these rows pin down.
// Failures carry a place, a repeated known key is refused instead of the last one winning, and
// fields are checked in the order they stand in the text, so here the bad `width` is reported
// before `height`.
TEST(TargetAreaJson, TextForm) {
    // Columns count from 1 and point at the last byte the reader had to look at. In
    // `{"id":"A1","id":"A1"}` the second key closes at column 15, so the duplicate is reported
    // before its value is read. An enumeration that starts with neither a quote nor a brace gives
    // the plain "expected value", here at column 15, where a parsed value would name the wrong
    // type.
    const Case cases[] = {
        {"written area reads back", kAreaDefaults, kAreaDefaults},
        {"array form", R"(["A1","Wall",2,3000,2500,100,false,null])", kAreaDefaults},
        {"repeated key", R"({"id":"A1","id":"A1"})", "error: duplicate field `id` at line 1 column 15"},
        {"bad width and height: the first in the text",
         R"({"id":"A","name":"W","quantity":1,"width":"a","height":"b"})",
         "error: invalid type: string \"a\", expected u32 at line 1 column 45"},
        {"element past the last field", R"(["A1","Wall",2,3000,2500,100,false,null,"VERTICAL",[],"AUTO",1])",
         "error: trailing characters at line 1 column 62"},
        {"trailing comma in array form", R"(["A1","Wall",2,3000,2500,100,false,null,])",
         "error: trailing comma at line 1 column 41"},
        {"missing field", R"({"id":"A1"})", "error: missing field `name` at line 1 column 11"},
        {"enum as number", R"({"joist_axis":2})", "error: expected value at line 1 column 15"},
        {"enum as null", R"({"joist_axis":null})", "error: expected value at line 1 column 15"},
        {"enum object with value 1", R"({"joist_axis":{"VERTICAL":1}})",
         "error: invalid type: integer `1`, expected unit at line 1 column 27"},
        {"enum empty object", R"({"joist_axis":{}})", "error: expected value at line 1 column 16"},
        {"enum object with two keys", R"({"joist_axis":{"VERTICAL":null,"X":null}})",
         "error: expected value at line 1 column 31"},
        {"enum object with a number key", R"({"joist_axis":{1:null}})",
         "error: key must be a string at line 1 column 16"},
        {"enum unknown", R"({"lay_direction":"auto"})",
         "error: unknown variant `auto`, expected one of `AUTO`, `HORIZONTAL`, `VERTICAL` at line 1 "
         "column 23"},
        {"not a record", "true", "error: invalid type: boolean `true`, expected struct TargetArea at line 1 column 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_outcome<TargetArea>(c.input), c.expected) << c.name;
    }
}

// From a parsed value, an empty object and one with two keys give the same message, since the
// check is for exactly one key. With one key the name is accepted only if its value is null.
// `GrainDirection` stands in for the other enumerations, and the last check covers the wording for
// just two variants.
TEST(EnumerationJson, ValueForms) {
    const Case cases[] = {
        {"name", R"("VERTICAL")", R"("VERTICAL")"},
        {"one-key object", R"({"AUTO":null})", R"("AUTO")"},
        {"object with a value", R"({"AUTO":1})", "error: invalid type: integer `1`, expected unit"},
        {"empty object", "{}", "error: invalid value: map, expected map with a single key"},
        {"two keys", R"({"AUTO":null,"NONE":null})", "error: invalid value: map, expected map with a single key"},
        {"boolean", "true", "error: invalid type: boolean `true`, expected string or map"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<GrainDirection>(c.input), c.expected) << c.name;
    }
    EXPECT_EQ(value_outcome<CutAxis>(R"("auto")"),
              "error: unknown variant `auto`, expected `HORIZONTAL` or `VERTICAL`");
}

// The five weights are given as integers and written as doubles, and the two left out, `cut_count`
// and `uncut_sheet_bonus`, come back as 0.0. An unset `seed` and `allow_notched_panels` are
// written as null rather than dropped.
const std::string kConfigDefaults =
    R"({"cutting_mode":"GUILLOTINE","max_time_ms":5000,"seed":null,"weights":{"sheet_count":1.0,"waste_ratio":2.0,"unique_panel_count":3.0,"unique_template_count":4.0,"usable_offcut_area":5.0,"cut_count":0.0,"uncut_sheet_bonus":0.0},"available_offcuts":[],"extra_sheets":[],"apply_edge_trim":true,"allow_notched_panels":null,"stock_usage_order":"FULL_THEN_OFFCUTS_THEN_CUT","course_alignment":"NONE"})";

// `extra` must be empty or begin with a comma, because it is pasted before the closing brace. It
// may repeat a key of the base text: the later one wins in a parsed value, so `,"max_time_ms":-1`
// replaces the 5000. The same text given to the direct text reader would fail as a duplicate
// field.
std::string config_with(std::string_view extra) {
    return R"({"cutting_mode":"GUILLOTINE","max_time_ms":5000,"weights":{"sheet_count":1,"waste_ratio":2,"unique_panel_count":3,"unique_template_count":4,"usable_offcut_area":5})" +
           std::string(extra) + "}";
}

TEST(OptimizationConfigJson, Cases) {
    const std::string weights5 = R"([1,2,3,4,5])";
    // Null is accepted for `seed` and `allow_notched_panels`, but not for `apply_edge_trim` or
    // `available_offcuts`, even though those two may be left out. In array form the weights are
    // the fourth element and required, so 3 elements fail and 4 succeed; the weights themselves
    // need at least five of their seven numbers.
    const Case cases[] = {
        {"defaults", config_with(""), kConfigDefaults},
        {"unknown key ignored", config_with(R"(,"strategy":"x")"), kConfigDefaults},
        {"missing weights and time", R"({"cutting_mode":"GUILLOTINE"})", "error: missing field `max_time_ms`"},
        {"missing all", "{}", "error: missing field `cutting_mode`"},
        {"time as float", config_with(R"(,"max_time_ms":5000.0)"),
         "error: invalid type: floating point `5000.0`, expected u64"},
        {"time negative", config_with(R"(,"max_time_ms":-1)"), "error: invalid value: integer `-1`, expected u64"},
        {"time null", config_with(R"(,"max_time_ms":null)"), "error: invalid type: null, expected u64"},
        {"seed negative", config_with(R"(,"seed":-1)"), "error: invalid value: integer `-1`, expected u64"},
        {"notched as text", config_with(R"(,"allow_notched_panels":"true")"),
         "error: invalid type: string \"true\", expected a boolean"},
        {"edge trim null", config_with(R"(,"apply_edge_trim":null)"), "error: invalid type: null, expected a boolean"},
        {"offcuts null", config_with(R"(,"available_offcuts":null)"), "error: invalid type: null, expected a sequence"},
        {"weights without usable_offcut_area",
         R"({"cutting_mode":"GUILLOTINE","max_time_ms":1,"weights":{"sheet_count":1,"waste_ratio":2,"unique_panel_count":3,"unique_template_count":4}})",
         "error: missing field `usable_offcut_area`"},
        {"weights as text", R"({"cutting_mode":"GUILLOTINE","max_time_ms":1,"weights":"w"})",
         "error: invalid type: string \"w\", expected struct ScoreWeights"},
        {"weight as text", R"({"cutting_mode":"GUILLOTINE","max_time_ms":1,"weights":[1,2,3,4,"5"]})",
         "error: invalid type: string \"5\", expected f64"},
        {"mode lower case", config_with(R"(,"cutting_mode":"free_cut")"),
         "error: unknown variant `free_cut`, expected `GUILLOTINE` or `FREE_CUT`"},
        {"order unknown", config_with(R"(,"stock_usage_order":"X")"),
         "error: unknown variant `X`, expected one of `FULL_THEN_OFFCUTS_THEN_CUT`, `OFFCUTS_FIRST`, "
         "`PLATES_FIRST_TAIL_OFFCUTS`"},
        {"alignment unknown", config_with(R"(,"course_alignment":"X")"),
         "error: unknown variant `X`, expected one of `NONE`, `FROM_BOTTOM`, `FROM_TOP`"},
        {"array of 3", R"(["GUILLOTINE",5000,null])", "error: invalid length 3, expected struct OptimizationConfig with 10 elements"},
        {"array of 4", R"(["GUILLOTINE",5000,null,[1,2,3,4,5]])", kConfigDefaults},
        {"array of 11", R"(["GUILLOTINE",5000,null,[1,2,3,4,5],[],[],true,null,"OFFCUTS_FIRST","NONE",1])",
         "error: invalid length 11, expected fewer elements in array"},
        {"weights array of 4", R"(["GUILLOTINE",5000,null,[1,2,3,4]])",
         "error: invalid length 4, expected struct ScoreWeights with 7 elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<OptimizationConfig>(c.input), c.expected) << c.name;
    }
    (void)weights5;
}

// Checks the fields of the record itself rather than its written text, so that an unset option can
// be told apart from one that is false.
TEST(OptimizationConfigJson, OptionalFields) {
    // On a failed read the expectation prints the error and marks the test as failed, and
    // `value_or` then supplies a default record so that the remaining checks can still run without
    // reading a missing value.
    auto read = [](std::string_view extra) {
        auto r = korva::test::read_value<OptimizationConfig>(config_with(extra));
        EXPECT_TRUE(r) << r.error();
        return r.value_or(OptimizationConfig{});
    };
    // An explicit null and an absent key must give the same unset state.
    EXPECT_EQ(read(R"(,"allow_notched_panels":null)").allow_notched_panels, std::nullopt);
    EXPECT_EQ(read("").allow_notched_panels, std::nullopt);
    // An empty optional does not compare equal to `false`, so this also proves that the value is
    // present.
    EXPECT_EQ(read(R"(,"allow_notched_panels":false)").allow_notched_panels, false);
    EXPECT_EQ(read(R"(,"allow_notched_panels":true)").allow_notched_panels, true);
    EXPECT_EQ(read(R"(,"seed":null)").seed, std::nullopt);
    // This is 2^64 - 1, the largest u64. A detour through a double would round it up to 2^64, so
    // the check shows that large integers keep their exact value.
    EXPECT_EQ(read(R"(,"max_time_ms":18446744073709551615)").max_time_ms, 18446744073709551615ull);
    EXPECT_EQ(read(R"(,"cutting_mode":{"FREE_CUT":null})").cutting_mode, CuttingMode::FREE_CUT);
    EXPECT_EQ(read(R"(,"apply_edge_trim":false)").apply_edge_trim, false);
}

// Follows a command argument from the raw text through key lookup to the record. Whatever goes
// wrong after parsing is prefixed with the key and the command. A null under the key counts as a
// value of the wrong type, not as a missing key. With a repeated key only the last value is read:
// the first one here, `{"id":"X"}`, would fail for its missing fields.
TEST(CommandArguments, Entry) {
    const std::string sheet = sheet_with("2440");
    const Case cases[] = {
        {"record read", R"({"sheet":)" + sheet + "}",
         R"({"id":"S1","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1450.0,"min_usable_offcut":15,"max_quantity":null,"grain_direction":"AUTO"})"},
        {"missing key", R"({"areas":[]})",
         "error: invalid args `sheet` for command `run_optimization`: command run_optimization "
         "missing required key sheet"},
        {"null", R"({"sheet":null})",
         "error: invalid args `sheet` for command `run_optimization`: invalid type: null, "
         "expected struct StockSheet"},
        {"text", R"({"sheet":"S1"})",
         "error: invalid args `sheet` for command `run_optimization`: invalid type: string "
         "\"S1\", expected struct StockSheet"},
        {"repeated key: the last wins", R"({"sheet":{"id":"X"},"sheet":)" + sheet + "}",
         R"({"id":"S1","width":2440,"height":1220,"kerf":4,"edge_trim":10,"has_grain":false,"cost":1450.0,"min_usable_offcut":15,"max_quantity":null,"grain_direction":"AUTO"})"},
    };
    for (const auto& c : cases) {
        auto args = json::parse_command_arguments(c.input);
        // `*args` is used next, so a failed parse has to end the test here; the rows after it are
        // then not run.
        ASSERT_TRUE(args) << c.name;
        auto r = StockSheet::deserialize_value("run_optimization", "sheet", *args);
        EXPECT_EQ(r ? json::to_json_text(*r) : "error: " + r.error(), c.expected) << c.name;
    }
    // A bytes payload has no keys to look up, so the read must fail with its own message, under
    // the same prefix as the other argument errors.
    auto bytes = json::deserialize_value<StockSheet>("run_optimization", "sheet", json::RawBytesPayload{});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(),
              "invalid args `sheet` for command `run_optimization`: command run_optimization "
              "expected a value for key sheet but the IPC call used a bytes payload");
}

// One bad element fails the whole list. The first area is complete in array form, the second lacks
// all but its `id`, and the message names the first missing field without saying which element it
// belongs to.
TEST(CommandArguments, AreaList) {
    auto args = json::parse_command_arguments(
        R"({"areas":[["A1","Wall",2,3000,2500,100,false,null],{"id":"A2"}]})");
    ASSERT_TRUE(args);
    auto r = json::deserialize_value<std::vector<TargetArea>>("run_optimization", "areas", *args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid args `areas` for command `run_optimization`: missing field `name`");
}

// Each field that has a default is given another value here. If the writer dropped one, the reader
// would fill in the default and the comparison would fail. A new field with a default needs a
// different value here too, or its loss would go unnoticed.
TEST(RecordRoundTrip, AreaWrittenReadsBackEqual) {
    TargetArea area;
    area.id = "A\n\x01";
    area.name = "Duvar \"Ö\"";
    area.quantity = 3;
    area.width = 4000;
    area.height = 2600;
    area.min_piece_width = 200;
    area.allow_l_shapes = true;
    area.joist_spacing = 625;
    area.joist_axis = CutAxis::HORIZONTAL;
    area.voids = {VoidRect{"door", 100, 0, 900, 2100}};
    area.lay_direction = LayDirection::VERTICAL;
    const std::string text = area.to_json();
    EXPECT_NE(text.find("\"A\\n\\u0001\""), std::string::npos) << text;
    // The same text goes through both readers, directly and by way of a parsed value, and each
    // must give back an equal area.
    auto back = json::read_whole_text<TargetArea>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, area);
    auto back_value = korva::test::read_value<TargetArea>(text);
    ASSERT_TRUE(back_value);
    EXPECT_EQ(*back_value, area);
}

}  // namespace
