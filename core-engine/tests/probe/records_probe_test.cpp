// korva-probe's read, read-text, args and parse commands on the engine records.

#include <string>

#include <gtest/gtest.h>

#include "probe_runner.hpp"

namespace {

// Checks how the probe reads engine records from JSON and prints them back, including the defaults
// it fills in and the exact wording of parse errors. Each row is one command with its standard
// input, run in a fresh process and compared as whole text. Because a successful read prints the
// record again, the expected text pins the field order and number format as well as the values.
struct Case {
    std::string name;
    // The command and its operands, split at spaces by the shell, so `args run_optimization sheet
    // StockSheet` arrives as four arguments.
    std::string arguments;
    std::string input;
    std::string expected;
};

TEST(ProbeRecords, Commands) {
    // The area given as an array is matched by position: its eight values fill the fields up to
    // joist_spacing, and the last three take their defaults. The repeated key is reported at
    // column 14, the closing quote of the second `id`. In the minimal template 100 is printed as
    // 100.0, while source_sheet_id and edge_trim, which were not given, do not appear in the
    // output. parse prints key `a` before `b` although the input has them the other way round.
    const Case cases[] = {
        {"sheet argument without kerf", "args run_optimization sheet StockSheet",
         R"({"sheet":{"id":"S1","width":2440,"height":1220,"edge_trim":10,"has_grain":false,"cost":1450,"min_usable_offcut":15},"areas":[],"config":{}})",
         "error: invalid args `sheet` for command `run_optimization`: missing field `kerf`"},
        {"offcut defaults", "read OffcutSheet", R"({"id":"O1","width":600,"height":400})",
         R"({"id":"O1","width":600,"height":400,"quantity":1,"has_grain":false,"grain_direction":"AUTO"})"},
        {"empty stored text", "read-text Value", "",
         "error: EOF while parsing a value at line 1 column 0"},
        {"minimal template", "read CuttingTemplate",
         R"({"template_id":"T","repeat_count":1,"placements":[],"waste_percent":100,"usable_offcut_area_mm2":0})",
         R"({"template_id":"T","repeat_count":1,"placements":[],"bsp_tree":null,"waste_percent":100.0,"usable_offcut_area_mm2":0,"sheet_width":0,"sheet_height":0,"is_offcut":false,"sheet_cost":0.0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":false})"},
        {"empty config", "args run_optimization config OptimizationConfig", R"({"config":{}})",
         "error: invalid args `config` for command `run_optimization`: missing field `cutting_mode`"},
        {"area list", "args run_optimization areas list:TargetArea",
         R"({"areas":[["A1","W",1,10,20,5,false,null]]})",
         R"([{"id":"A1","name":"W","quantity":1,"width":10,"height":20,"min_piece_width":5,"allow_l_shapes":false,"joist_spacing":null,"joist_axis":"VERTICAL","voids":[],"lay_direction":"AUTO"}])"},
        {"area from text with a repeated key", "read-text TargetArea", R"({"id":"A","id":"B"})",
         "error: duplicate field `id` at line 1 column 14"},
        {"enumeration text", "read-text GrainDirection", R"( {"NONE":null} )", R"("NONE")"},
        {"parse keeps byte order", "parse", R"({"b":1,"a":[true,null,-2,0.5]})",
         R"({"a":[true,null,-2,0.5],"b":1})"},
        {"unknown type", "read Nothing", "{}", "error: unknown type `Nothing`"},
        {"progress writer", "write OptimizationProgress",
         R"({"phase":"completed","completed_units":4,"total_units":4,"best_sheets":2,"best_waste_percent":12.5,"unique_templates":1})",
         R"({"phase":"completed","completed_units":4,"total_units":4,"best_sheets":2,"best_waste_percent":12.5,"unique_templates":1})"},
    };
    for (const auto& c : cases) {
        const auto run = korva::test::run_probe(c.arguments, c.input);
        EXPECT_EQ(run.output, c.expected) << c.name;
        // A row expecting an error must also see exit status 1, so an error text printed with
        // status 0 still fails.
        EXPECT_EQ(run.status, c.expected.starts_with("error: ") ? 1 : 0) << c.name;
    }
}

}  // namespace
