/*
 * Drives the column generation solver with small stock lists and demands and judges the plans it
 * returns. Where arithmetic forces the outcome, the tests pin sheet and repeat counts; elsewhere
 * check_plan asks for sound layouts and covered demand, so that a different but equally valid plan
 * still passes. Other tests call the inner steps on their own: pattern costs, the trimming of
 * surplus pieces and the numbering of templates. The last one stops a run at every point where the
 * solver asks whether to go on.
 */
#include "packer/dp_guillotine/column_generation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packer/layout_check.hpp"

namespace {

using namespace korva;
using namespace korva::packer::dp_guillotine;
using korva::simplex::LpEntry;

PanelSpec panel(std::string id, Mm w, Mm h, Mm quantity = 1, bool rotatable = true) {
    PanelSpec p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.quantity = quantity;
    p.rotatable = rotatable;
    return p;
}

// No max_quantity means no cap, and 0 disables the sheet. A cost of 0 on the sheets makes the
// solver weigh them by area instead. Several tests pass a kerf of 0 so that pieces fill a sheet
// exactly.
StockSheet sheet(std::string id, Mm w, Mm h, std::optional<Mm> max_quantity = std::nullopt,
                 double cost = 0.0, Mm kerf = 4, Mm trim = 0) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.kerf = kerf;
    s.edge_trim = trim;
    s.cost = cost;
    s.min_usable_offcut = 15;
    s.max_quantity = max_quantity;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

std::string error_text(const EngineResult<std::vector<CuttingTemplate>>& r) {
    return r ? "ok" : r.error().message();
}

// Checks every layout and the plan's demand; returns the copies used per sheet id.
std::map<std::string, Mm> check_plan(const std::vector<CuttingTemplate>& plan,
                                     const std::vector<PanelSpec>& pieces,
                                     const std::vector<StockSheet>& sheets) {
    std::map<std::string, Mm> used;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const CuttingTemplate& t = plan[i];
        EXPECT_EQ(t.template_id, "T-DP-" + std::to_string(i + 1));
        EXPECT_GE(t.repeat_count, 1u);
        Mm kerf = 0;
        for (const StockSheet& s : sheets) {
            if (t.source_sheet_id == s.id) kerf = s.kerf;
        }
        const auto check = packer::check_layout(t, {kerf, true});
        EXPECT_TRUE(check.has_value()) << t.template_id << ": " << (check ? "" : check.error());
        // One template stands for repeat_count sheets, and a sheet id can come up in several
        // templates, so the copies are added up. Templates without a sheet id are gathered under
        // the empty key.
        used[t.source_sheet_id.value_or("")] += t.repeat_count;
    }
    const auto demand = packer::check_plan_demand(plan, pieces);
    EXPECT_TRUE(demand.has_value()) << (demand ? "" : demand.error());
    return used;
}

TEST(ColumnGeneration, FailureTexts) {
    struct Case {
        const char* name;
        std::vector<StockSheet> sheets;
        std::vector<PanelSpec> pieces;
        std::string expected;
    };
    // The disabled sheet shows two stages of failure: panel B fits the size of a sheet capped at
    // 0, so the early check finds no misfit, and the lack of stock comes out later in the dive. A
    // demand of 0 is met by an empty plan even without sheets.
    const Case cases[] = {
        {"nothing to cut", {}, {panel("A", 100, 100, 0)}, "ok"},
        {"no sheet",
         {},
         {panel("A", 100, 100)},
         "no feasible packing solution found: stok plaka havuzu boş"},
        {"larger than every sheet",
         {sheet("S1", 2440, 1220), sheet("S2", 2800, 2070)},
         {panel("P1", 500, 500), panel("P9", 3000, 1300)},
         "no feasible packing solution found: panel 'P9' (3000x1300) does not fit any active "
         "sheet"},
        {"fits only when turned on a grained sheet",
         [] {
             // Turned, the 1000x2000 panel would be 2000x1000 and fit 2440x1220; the grain forbids
             // the turn although the panel itself is rotatable.
             StockSheet s = sheet("S", 2440, 1220);
             s.grain_direction = GrainDirection::HORIZONTAL;
             return std::vector<StockSheet>{s};
         }(),
         {panel("T", 1000, 2000)},
         "no feasible packing solution found: panel 'T' (1000x2000) does not fit any active sheet"},
        {"a side of zero fits nowhere",
         {sheet("S", 2440, 1220)},
         {panel("Z", 0, 100)},
         "no feasible packing solution found: panel 'Z' (0x100) does not fit any active sheet"},
        {"fits only a disabled sheet",
         {sheet("small", 1000, 1000), sheet("big", 3000, 2000, 0)},
         {panel("A", 500, 500, 2), panel("B", 2500, 1500)},
         "no feasible packing solution found: CG diving could not satisfy remaining panel demands"},
        {"caps used up",
         {sheet("S", 1000, 1000, 1)},
         {panel("A", 1000, 1000, 2)},
         "no feasible packing solution found: CG diving could not satisfy remaining panel demands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = solve_with_column_generation(c.sheets, c.pieces, 0.0, 0.0);
        EXPECT_EQ(error_text(r), c.expected);
        EXPECT_TRUE(!r || r->empty());
    }
}

TEST(ColumnGeneration, DemandLeftAfterTheLastDiveStep) {
    // 129 copies, one per sheet, on 129 kinds capped at one sheet each: every dive step takes a
    // single sheet, so one copy is still open after the last step.
    std::vector<StockSheet> sheets;
    for (int i = 0; i < 129; ++i)
        sheets.push_back(sheet("S" + std::to_string(i), 1000, 1000, 1, 0.0, 0));
    // Tied to kMaxDiveSteps, while the loop above has 129 written out; raising the constant means
    // adding sheets, or the caps would run out first and change the case.
    const std::vector<PanelSpec> pieces{panel("A", 1000, 1000, static_cast<Mm>(kMaxDiveSteps) + 1)};
    EXPECT_EQ(error_text(solve_with_column_generation(sheets, pieces, 0.0, 0.0)),
              "no feasible packing solution found: CG solver could not cover all panel demands "
              "within stock caps");
}

TEST(ColumnGeneration, KindsNeedingMoreSheetsThanDiveStepsGiveUpBeforeAnyLayout) {
    // 129 kinds the size of the only sheet: the dive covers one kind a step and one is left
    // after the last step, which shows before the first layout is made.
    const std::vector<StockSheet> sheets{sheet("S", 1000, 1000, std::nullopt, 0.0, 0)};
    std::vector<PanelSpec> pieces;
    // The <= makes one kind more than the dive has steps; since a piece fills a whole sheet, no
    // two kinds can share one.
    for (std::size_t i = 0; i <= kMaxDiveSteps; ++i)
        pieces.push_back(panel("P" + std::to_string(i), 1000, 1000));
    std::size_t questions = 0;
    const auto r = solve_with_column_generation(sheets, pieces, 0.0, 0.0, [&] {
        ++questions;
        return false;
    });
    EXPECT_EQ(error_text(r),
              "no feasible packing solution found: CG solver could not cover all panel demands "
              "within stock caps");
    EXPECT_EQ(questions, 0u);
    // One kind fewer fits the dive's steps.
    pieces.pop_back();
    EXPECT_EQ(error_text(solve_with_column_generation(sheets, pieces, 0.0, 0.0)), "ok");
}

TEST(ColumnGeneration, SheetWeightsAndPatternCostFloor) {
    const std::vector<StockSheet> priced{sheet("a", 2440, 1220, std::nullopt, 10.0),
                                         sheet("b", 2800, 2070, 3, 25.0)};
    // Weights are relative to the cheapest sheet: 10 / 10 = 1 and 25 / 10 = 2.5. The cut cost of 5
    // is divided by 1000, giving 0.005, and the negative bonus becomes 0. capped_sheets lists the
    // index of b, the one sheet with a cap.
    const CgContext ctx = make_cg_context(priced, {}, 5.0, -1.0);
    EXPECT_EQ(ctx.sheet_weight, (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(ctx.min_cost, 10.0);
    EXPECT_EQ(ctx.cut_cost, 0.005);
    EXPECT_EQ(ctx.uncut_bonus, 0.0);
    EXPECT_EQ(ctx.capped_sheets, std::vector<std::size_t>{1});

    const std::vector<StockSheet> free{sheet("a", 2800, 2070), sheet("b", 2440, 1220)};
    // Without prices the weight is the area relative to the smallest sheet: 5,796,000 / 2,976,800
    // is about 1.947. A bonus of 50000 becomes 50, and a cut cost of 0 is raised to 0.002.
    const CgContext by_area = make_cg_context(free, {}, 0.0, 50000.0);
    EXPECT_NEAR(by_area.sheet_weight[0], 2800.0 * 2070.0 / (2440.0 * 1220.0), 1e-12);
    EXPECT_NEAR(by_area.sheet_weight[0], 1.947, 1e-3);
    EXPECT_EQ(by_area.sheet_weight[1], 1.0);
    EXPECT_EQ(by_area.cut_cost, 0.002);  // the floor
    EXPECT_EQ(by_area.uncut_bonus, 50.0);

    // An uncut full sheet with a bonus of 50 would cost below nothing: it costs 0.01.
    packer::DpPackedSheet uncut;
    uncut.piece_counts = {1};
    uncut.cutting_template.is_uncut_full_sheet = true;
    // 1.0 for the sheet less 50 is -49, which is lifted to 0.01 so that the column keeps a
    // positive cost.
    const CgPattern p = make_pattern(uncut, 1, by_area);
    EXPECT_EQ(p.column.cost, 0.01);
    EXPECT_EQ(p.column.demand, (std::vector<LpEntry>{{0, 1.0}}));
    EXPECT_TRUE(p.column.caps.empty());

    packer::DpPackedSheet cut;
    cut.piece_counts = {2, 0};
    cut.cutting_template.cut_count = 3;
    const CgPattern q = make_pattern(cut, 1, ctx);
    // Sheet weight 2.5 plus three cuts at 0.005 makes 2.515. The piece with count 0 gets no demand
    // entry.
    EXPECT_DOUBLE_EQ(q.column.cost, 2.5 + 3 * 0.005);
    EXPECT_EQ(q.column.demand, (std::vector<LpEntry>{{0, 2.0}}));
    // The row is the position within capped_sheets, not the sheet index: sheet 1 is the first
    // capped one and so uses row 0.
    EXPECT_EQ(q.column.caps, (std::vector<LpEntry>{{0, 1.0}}));
    EXPECT_EQ(q.sheet_index, 1u);
}

TEST(ColumnGeneration, RoundingThenAGreedyLayoutForTheRest) {
    // Ten 100 x 100 pieces fill a 1000 x 100 strip: 29 copies need 2.9 sheets. Diving takes two
    // whole sheets, then a fresh layout of the nine that remain.
    const std::vector<StockSheet> sheets{sheet("S", 1000, 100, std::nullopt, 0.0, 0)};
    // 2 * 10 + 9 = 29, so the plan meets the demand with no surplus. The kerf of 0 matters: with
    // any saw width ten pieces would not fit into 1000.
    const std::vector<PanelSpec> pieces{panel("A", 100, 100, 29)};
    const auto r = solve_with_column_generation(sheets, pieces, 0.0, 0.0);
    ASSERT_EQ(error_text(r), "ok");
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].repeat_count, 2u);
    EXPECT_EQ((*r)[0].placements.size(), 10u);
    EXPECT_EQ((*r)[1].repeat_count, 1u);
    EXPECT_EQ((*r)[1].placements.size(), 9u);
    check_plan(*r, pieces, sheets);
}

TEST(ColumnGeneration, SeveralCappedSheetKinds) {
    const std::vector<StockSheet> sheets{
        sheet("std", 2440, 1220, 3, 40.0, 4, 10),
        sheet("big", 2800, 2070, 2, 85.0, 4, 10),
        sheet("strip", 3050, 600, std::nullopt, 30.0, 3),
    };
    const std::vector<PanelSpec> pieces{
        panel("door", 2000, 600, 4, false), panel("side", 720, 560, 6),
        panel("shelf", 760, 300, 10),       panel("top", 1200, 600, 3),
        panel("back", 1180, 700, 2),        panel("none", 300, 300, 0),
        panel("plinth", 2400, 100, 5),      panel("fill", 560, 120, 8),
    };
    const auto r = solve_with_column_generation(sheets, pieces, 20.0, 10.0);
    ASSERT_EQ(error_text(r), "ok");
    const auto used = check_plan(*r, pieces, sheets);
    // A capped sheet may be left out of the plan, and at() would throw for a missing id, so the
    // count is looked up first. The caps are upper limits, not expected numbers.
    EXPECT_LE(used.count("std") ? used.at("std") : 0u, 3u);
    EXPECT_LE(used.count("big") ? used.at("big") : 0u, 2u);
}

TEST(ColumnGeneration, TightCapsStillCoverTheDemand) {
    // The cheap sheet is capped at one; the rest must go on the dearer kinds.
    const std::vector<StockSheet> sheets{
        sheet("cheap", 2440, 1220, 1, 10.0),
        sheet("mid", 2440, 1220, 2, 20.0),
        sheet("dear", 2440, 1220, std::nullopt, 50.0),
    };
    // Two pieces across need 2404 of 2440 and two down 1204 of 1220, so a sheet holds four.
    // Fourteen pieces need four sheets; one cheap and two mid take twelve, and the last two go on
    // one dear sheet.
    const std::vector<PanelSpec> pieces{panel("A", 1200, 600, 14, false)};
    const auto r = solve_with_column_generation(sheets, pieces, 0.0, 0.0);
    ASSERT_EQ(error_text(r), "ok");
    const auto used = check_plan(*r, pieces, sheets);
    EXPECT_EQ(used.at("cheap"), 1u);
    EXPECT_EQ(used.at("mid"), 2u);
    EXPECT_EQ(used.at("dear"), 1u);
}

// A selection of `copies` copies of the DP layout of `pieces` on a plain 300 x 100 sheet.
CgSelection selection_of(const std::vector<PanelSpec>& pieces, Mm copies) {
    const DpSheet s{.frame = {.width = 300, .height = 100, .sheet_id = "S"}, .cut_penalty = 0.002};
    const auto r = pack_sheet_dp(s, pieces, std::vector<double>(pieces.size(), 1.0));
    EXPECT_TRUE(r.has_value());
    CgSelection sel;
    sel.cutting_template = r->cutting_template;
    sel.cutting_template.repeat_count = copies;
    sel.piece_counts = r->piece_counts;
    sel.sheet_index = 0;
    return sel;
}

TEST(ColumnGenerationTrim, SurplusCopyIsSplitOffAndTrimmed) {
    const std::vector<StockSheet> sheets{sheet("S", 300, 100, std::nullopt, 0.0, 0)};
    const std::vector<PanelSpec> three{panel("A", 100, 100, 3)};
    // Three sheets of three pieces for a demand of eight.
    std::vector<CgSelection> selections{selection_of(three, 3)};
    const std::vector<PanelSpec> wanted{panel("A", 100, 100, 8)};
    // 3 * 3 = 9 pieces for a demand of 8: two copies stay full, and the third is split off as its
    // own template, because a change to the shared template would take a piece from every copy.
    const auto templates = trim_surplus(selections, wanted, sheets);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].repeat_count, 2u);
    EXPECT_EQ(templates[0].placements.size(), 3u);
    const CuttingTemplate& trimmed = templates[1];
    EXPECT_EQ(trimmed.repeat_count, 1u);
    ASSERT_EQ(trimmed.placements.size(), 2u);
    // The last-cut placement (x = 200) went; its place is an offcut now.
    EXPECT_EQ(trimmed.placements[0].x, 0u);
    EXPECT_EQ(trimmed.placements[1].x, 100u);
    ASSERT_EQ(trimmed.generated_offcuts.size(), 1u);
    EXPECT_EQ(trimmed.generated_offcuts[0].id, "OFF-DP-1");
    EXPECT_EQ(trimmed.usable_offcut_area_mm2, 10000u);
    // The cuts at x = 100 and x = 200 both remain: the second now parts the last piece from the
    // offcut.
    EXPECT_EQ(trimmed.cut_count, 2u);
    EXPECT_NEAR(trimmed.waste_percent, 100.0 / 3.0, 1e-9);
    EXPECT_FALSE(trimmed.is_uncut_full_sheet);
    const auto check = packer::check_layout(trimmed, {0, true});
    EXPECT_TRUE(check.has_value()) << (check ? "" : check.error());
}

TEST(ColumnGenerationTrim, TemplateOfOnlySurplusDisappears) {
    const std::vector<StockSheet> sheets{sheet("S", 300, 100, std::nullopt, 0.0, 0)};
    const std::vector<PanelSpec> one{panel("A", 300, 100, 1)};
    std::vector<CgSelection> selections{selection_of(one, 1), selection_of(one, 1)};
    // Two sheets for a demand of one. Removing the single piece of a template leaves nothing to
    // cut, so the template is dropped rather than kept with no placements.
    const auto templates = trim_surplus(selections, one, sheets);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].placements.size(), 1u);
}

TEST(ColumnGenerationTrim, CutBesideTheRemovedPieceStays) {
    // Two pieces side by side with one cut: the second becomes waste beside the first, so the
    // cut stays and the single remaining piece is no uncut full sheet.
    const std::vector<StockSheet> sheets{sheet("S", 300, 100, std::nullopt, 0.0, 0)};
    const std::vector<PanelSpec> two{panel("A", 150, 100, 2)};
    std::vector<CgSelection> selections{selection_of(two, 1)};
    const std::vector<PanelSpec> want_one{panel("A", 150, 100, 1)};
    const auto templates = trim_surplus(selections, want_one, sheets);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].placements.size(), 1u);
    EXPECT_EQ(templates[0].cut_count, 1u);
    EXPECT_FALSE(templates[0].is_uncut_full_sheet);
}

TEST(ColumnGeneration, IdsAreNumberedInOrder) {
    std::vector<CuttingTemplate> templates(3);
    assign_template_ids(templates);
    EXPECT_EQ(templates[0].template_id, "T-DP-1");
    EXPECT_EQ(templates[2].template_id, "T-DP-3");
}

}  // namespace

namespace {

// Asked to stop at its n-th question and at every later one (counted from 1).
struct StopAt {
    std::size_t n;
    std::size_t asked = 0;
    // Counts before it compares, so n = 1 stops at the first question, and an n above the number
    // of questions never stops the run.
    bool operator()() { return ++asked >= n; }
};

}  // namespace

TEST(ColumnGeneration, StoppedEarlyGivesUpOrDivesWithThePatternsItHas) {
    const std::vector<StockSheet> sheets{sheet("std", 2440, 1220, 3, 40.0, 4, 10),
                                         sheet("strip", 3050, 600, std::nullopt, 30.0, 3)};
    const std::vector<PanelSpec> pieces{panel("side", 720, 560, 6), panel("shelf", 760, 300, 10),
                                        panel("top", 1200, 600, 3), panel("fill", 560, 120, 8)};
    const auto whole = solve_with_column_generation(sheets, pieces, 20.0, 10.0);
    ASSERT_EQ(error_text(whole), "ok");
    std::size_t questions = 0;
    const auto counted = solve_with_column_generation(sheets, pieces, 20.0, 10.0, [&] {
        ++questions;
        return false;
    });
    ASSERT_EQ(error_text(counted), "ok");
    EXPECT_EQ(counted->size(), whole->size());
    // Every piece fits both sheets: one question per piece and one more per sheet before the
    // first patterns, then one per generation round.
    const std::size_t first_patterns = 2 * (4 + 1);
    ASSERT_GT(questions, first_patterns);
    for (std::size_t n = 1; n <= questions + 1; ++n) {
        StopAt stop{n};
        // std::ref keeps one shared count; copies of the callable made on the way would otherwise
        // each count for themselves.
        const auto r = solve_with_column_generation(sheets, pieces, 20.0, 10.0, std::ref(stop));
        // The limit is 2 * (4 + 1) = 10. A stop up to there leaves the first patterns incomplete,
        // so the solver gives up; the reason is searched for inside the text, since a general
        // prefix can stand before it.
        if (n <= first_patterns) {
            EXPECT_NE(error_text(r).find(kReasonCgStopped), std::string::npos) << n;
            continue;
        }
        ASSERT_EQ(error_text(r), "ok") << n;
        // Stopped later, the dive works with the patterns found so far: the plan may differ from
        // the full run but still has to be valid and cover the demand.
        check_plan(*r, pieces, sheets);
        if (n > questions) {
            EXPECT_EQ(r->size(), whole->size()) << n;
        }
    }
}
