// korva-probe call pack_portfolio: inputs as the driver passes them, results and errors.

#include <string>

#include <gtest/gtest.h>

#include "probe/probe_runner.hpp"

using korva::test::run_probe;

namespace {

// Drives pack_portfolio through the probe with three inputs: one that packs, one without any stock
// and one with an invalid mode. The first answer is compared whole, since the plates are used up
// exactly and leave nothing to choose. The two failures must give exit status 1 and an error line
// instead of a plan.
TEST(PortfolioProbe, WholePlateAndError) {
    // A panel the size of the untrimmed plate takes it whole.
    const auto whole = run_probe(
        "call pack_portfolio",
        R"({"cutting_mode":"GUILLOTINE","stock_usage_order":"FULL_THEN_OFFCUTS_THEN_CUT",)"
        R"("main_sheet":{"id":"S","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,)"
        R"("cost":10,"min_usable_offcut":15},)"
        R"("stock":[{"id":"S","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,)"
        R"("cost":10,"min_usable_offcut":15,"max_quantity":2}],)"
        R"("offcuts":[{"id":"O","width":300,"height":300}],)"
        R"("pieces":[{"id":"P","width":2500,"height":1250,"quantity":2,"rotatable":false}],)"
        R"("cut_weight":0.5,"uncut_weight":1,"template_weight":2,"allow_column_generation":false})");
    EXPECT_EQ(whole.status, 0) << whole.output;
    // Two panels on two identical plates fold into one template with repeat_count 2. Panel and
    // plate are both 2500x1250, so the tree is a single Piece with no cuts, and kerf 4 costs
    // nothing. The 300x300 offcut is too small to take part.
    EXPECT_EQ(whole.output,
              R"([{"template_id":"","repeat_count":2,"placements":[{"panel_id":"P","x":0,"y":0,)"
              R"("width":2500,"height":1250,"rotated":false,"cut_order":1}],"bsp_tree":{"Piece":)"
              R"({"x":0,"y":0,"width":2500,"height":1250,"panel_id":"P","rotated":false}},)"
              R"("waste_percent":0.0,"usable_offcut_area_mm2":0,"sheet_width":2500,)"
              R"("sheet_height":1250,"source_sheet_id":"S","is_offcut":false,"sheet_cost":10.0,)"
              R"("edge_trim":0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,)"
              R"("is_uncut_full_sheet":true}])");

    // The stock list is empty and the offcuts key is left out altogether, which counts as an empty
    // pool and not as a missing input.
    const auto empty = run_probe(
        "call pack_portfolio",
        R"({"cutting_mode":"FREE_CUT","stock_usage_order":"OFFCUTS_FIRST",)"
        R"("main_sheet":{"id":"S","width":2500,"height":1250,"kerf":4,"edge_trim":0,"has_grain":false,)"
        R"("cost":10,"min_usable_offcut":15},"stock":[],)"
        R"("pieces":[{"id":"P","width":100,"height":100,"quantity":1,"rotatable":true}]})");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.output,
              "error: no feasible packing solution found: stok plaka ve artan parça havuzu boş");

    // The other inputs are absent as well, yet the mode is the one reported.
    const auto bad = run_probe("call pack_portfolio", R"({"cutting_mode":"ROUND"})");
    EXPECT_EQ(bad.status, 1);
    // rfind with position 0 is a prefix test; the wording after the prefix is left open.
    EXPECT_EQ(bad.output.rfind("error: input `cutting_mode`: ", 0), 0u) << bad.output;
}

}  // namespace
