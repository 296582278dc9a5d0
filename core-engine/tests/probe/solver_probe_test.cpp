// korva-probe's whole runs and candidate evaluation, as a user types them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "probe_runner.hpp"

namespace {

// Runs the complete optimizer through the probe, then its run description and the scoring of one
// given candidate. The helpers build a request from a sheet and a time budget and read back the
// event file, one JSON object per line. Full plans are too long to write out, so the tests pin
// prefixes and fragments, and repeatability is shown by comparing two runs with each other. The
// error cases reuse the same request with one thing wrong in each.
const std::string kSheet =
    R"({"id":"S","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,"cost":40,"min_usable_offcut":100})";
const std::string kWeights =
    R"({"sheet_count":1000,"waste_ratio":100,"unique_panel_count":1,"unique_template_count":5,"usable_offcut_area":0.0001})";

// The wall is 3600x2500 with a 1200x1000 window and joists every 600. The seed is fixed at 42, so
// two requests with equal arguments are identical text.
std::string request(const std::string& sheet, int max_time_ms) {
    return R"({"sheet":)" + sheet +
           R"(,"areas":[{"id":"A1","name":"Wall","quantity":1,"width":3600,"height":2500,"min_piece_width":200,)"
           R"("allow_l_shapes":false,"joist_spacing":600,"joist_axis":"VERTICAL",)"
           R"("voids":[{"id":"w","x":1200,"y":900,"width":1200,"height":1000}]}],)"
           R"("config":{"cutting_mode":"GUILLOTINE","max_time_ms":)" +
           std::to_string(max_time_ms) + R"(,"seed":42,"weights":)" + kWeights + "}}";
}

// A file that cannot be opened gives an empty list, not an error, so callers must check the size
// first.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// At a budget no phase share cuts, even on a busy machine: the same seed gives the same plan.
TEST(ProbeOptimize, RunWithEventsIsRepeatable) {
    const std::string events = testing::TempDir() + "korva-probe-events.jsonl";
    const auto first = korva::test::run_probe("optimize --threads 2 --events " + events, request(kSheet, 2999));
    // ASSERT stops here because the event file is worth reading only after a successful run; the
    // output is shown as it then holds the error text.
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(first.output.starts_with(R"({"total_sheets":)")) << first.output.substr(0, 80);
    EXPECT_NE(first.output.find(R"("part_labels":[{)"), std::string::npos);
    const auto lines = lines_of(events);
    // front() and back() below are undefined on an empty vector, so this must be an ASSERT.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines.front().starts_with(R"({"phase":"panelizing","completed_units":0,"total_units":10,)"))
        << lines.front();
    EXPECT_TRUE(lines.back().starts_with(R"({"phase":"completed",)")) << lines.back();
    std::remove(events.c_str());

    // This run writes no events, so equal output also shows that recording them does not change
    // the plan.
    const auto again = korva::test::run_probe("optimize --threads 2", request(kSheet, 2999));
    EXPECT_EQ(again.output, first.output);
}

TEST(ProbeOptimize, Errors) {
    struct Case {
        std::string name, arguments, input, expected;
    };
    std::string no_stock = kSheet;
    // Inserts before the last character, the closing brace, so the object ends in
    // `,"max_quantity":0}`. kSheet must therefore end in `}` with nothing after it.
    no_stock.insert(no_stock.size() - 1, R"(,"max_quantity":0)");
    const Case cases[] = {
        {"bad pool size", "optimize --threads 0", request(kSheet, 100), "error: invalid --threads value `0`"},
        {"unknown option", "optimize --fast 1", request(kSheet, 100), "error: unknown option `--fast`"},
        {"missing config", "optimize", R"({"sheet":)" + kSheet + R"(,"areas":[]})",
         "error: invalid args `config` for command `run_optimization`: command run_optimization missing "
         "required key config"},
        {"no stock", "optimize", request(no_stock, 100),
         "error: no feasible packing solution found: en az bir stok plaka veya kullanılabilir artan parça "
         "gereklidir"},
    };
    for (const Case& c : cases) {
        const auto run = korva::test::run_probe(c.arguments, c.input);
        // A fixed 1 suffices, since each row in this table expects an error.
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.output, c.expected) << c.name;
    }
}

TEST(ProbeOptimize, DescribeRunAndEvaluateCandidate) {
    const auto described = korva::test::run_probe("call describe_run", request(kSheet, 3000));
    ASSERT_EQ(described.status, 0) << described.output;
    EXPECT_TRUE(described.output.starts_with("engine=")) << described.output;
    // The description spans several lines. run_probe strips only the final line feed, so the inner
    // ones are there to anchor the search at a line start.
    EXPECT_NE(described.output.find("\n  - S | raw=2500x1250 |"), std::string::npos) << described.output;

    // One option stands for the one area. Its quantity 2 times two leaves gives four 600x1200
    // panels, which fit side by side on one sheet: 4*600 + 3*4 = 2412 of 2500, and 1200 of 1250.
    // Hence total_sheets 1 below.
    const std::string input =
        R"({"config":{"cutting_mode":"GUILLOTINE","max_time_ms":1000,"weights":)" + kWeights + R"(},"main_sheet":)" +
        kSheet +
        R"(,"areas":[{"id":"A1","name":"Wall","quantity":2,"width":1200,"height":1200,"min_piece_width":100,"allow_l_shapes":false}],)"
        R"("options":[{"Tree":{"Split":{"children":[{"Leaf":{"width":600,"height":1200}},{"Leaf":{"width":600,"height":1200}}],"along_x":true}}}]})";
    const auto run = korva::test::run_probe("call evaluate_candidate", input);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with(R"({"plan":{"total_sheets":1,)")) << run.output.substr(0, 80);
    EXPECT_NE(run.output.find(R"("terms":{"waste":)"), std::string::npos);
}

}  // namespace
