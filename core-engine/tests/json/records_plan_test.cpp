// Reading and writing the records of a plan: layouts and cut trees, assembly maps, labels,
// the result and the progress payload.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json_test_support.hpp"
#include "model/assembly.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"

using namespace korva;
using korva::test::Case;
using korva::test::value_outcome;

namespace {

// Written form of a template that has just its required fields. An unset tree is written as null,
// while an unset source_sheet_id or edge_trim is left out, and whole floats keep their ".0".
const std::string kEmptyTemplate =
    R"({"template_id":"T","repeat_count":1,"placements":[],"bsp_tree":null,"waste_percent":100.0,"usable_offcut_area_mm2":0,"sheet_width":0,"sheet_height":0,"is_offcut":false,"sheet_cost":0.0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":false})";

// Puts the tree into an otherwise valid template, so that an error in the outcome can come only
// from the tree. The text is inserted as it is and has to be one complete JSON value, quotes
// included.
std::string template_with_tree(const std::string& tree) {
    return R"({"template_id":"T","repeat_count":1,"placements":[],"waste_percent":1,"usable_offcut_area_mm2":0,"bsp_tree":)" +
           tree + "}";
}

TEST(CuttingTemplateJson, Cases) {
    // A record is accepted as an object or as an array in field order. The array must reach its
    // sixth element, usable_offcut_area_mm2; later ones take defaults, and a seventeenth is one
    // too many. Missing keys are reported in field order, so placements comes before
    // waste_percent. A tree node is an object with a single key, the variant's name, whose content
    // must be an object too. A child of a split follows the same rule, so null, allowed for the
    // whole tree, is an error there.
    const Case cases[] = {
        {"minimal object", R"({"template_id":"T","repeat_count":1,"placements":[],"waste_percent":100,"usable_offcut_area_mm2":0})",
         kEmptyTemplate},
        {"five elements", R"(["T",1,[],null,100])",
         "error: invalid length 5, expected struct CuttingTemplate with 16 elements"},
        {"six elements with a null tree", R"(["T",1,[],null,100,0])", kEmptyTemplate},
        {"seventeen elements", R"(["T",1,[],null,100,0,0,0,null,false,0,null,[],0,0,false,1])",
         "error: invalid length 17, expected fewer elements in array"},
        {"edge trim 0 and a source are written",
         R"({"template_id":"T","repeat_count":1,"placements":[],"waste_percent":100,"usable_offcut_area_mm2":0,"edge_trim":0,"source_sheet_id":"S1"})",
         R"({"template_id":"T","repeat_count":1,"placements":[],"bsp_tree":null,"waste_percent":100.0,"usable_offcut_area_mm2":0,"sheet_width":0,"sheet_height":0,"source_sheet_id":"S1","is_offcut":false,"sheet_cost":0.0,"edge_trim":0,"generated_offcuts":[],"cut_count":0,"cut_length_mm":0,"is_uncut_full_sheet":false})"},
        {"waste missing after the earlier required keys",
         R"({"template_id":"T","repeat_count":1,"placements":[],"usable_offcut_area_mm2":0})",
         "error: missing field `waste_percent`"},
        {"waste and placements missing", R"({"template_id":"T","repeat_count":1,"usable_offcut_area_mm2":0})",
         "error: missing field `placements`"},
        {"tree as a bare variant name", template_with_tree(R"("Waste")"),
         "error: invalid type: unit variant, expected struct variant"},
        {"tree with an unknown variant", template_with_tree(R"({"Leaf":{}})"),
         "error: unknown variant `Leaf`, expected one of `Piece`, `Waste`, `Split`"},
        {"tree with two keys", template_with_tree(R"({"Waste":{"x":0,"y":0,"width":10,"height":20},"k":1})"),
         "error: invalid value: map, expected map with a single key"},
        {"tree content as an array", template_with_tree(R"({"Waste":[0,0,10,20]})"),
         "error: invalid type: sequence, expected struct variant"},
        {"tree as an array", template_with_tree("[1]"), "error: invalid type: sequence, expected string or map"},
        {"split without second",
         template_with_tree(R"({"Split":{"x":0,"y":0,"width":10,"height":20,"axis":"VERTICAL","cut_pos":5,"kerf":0,"first":{"Waste":{"x":0,"y":0,"width":5,"height":20}}}})"),
         "error: missing field `second`"},
        {"split with a bad axis",
         template_with_tree(R"({"Split":{"x":0,"y":0,"width":10,"height":20,"axis":"DIAGONAL"}})"),
         "error: unknown variant `DIAGONAL`, expected `HORIZONTAL` or `VERTICAL`"},
        {"child null", template_with_tree(R"({"Split":{"x":0,"y":0,"width":10,"height":20,"axis":"VERTICAL","cut_pos":5,"kerf":0,"first":null}})"),
         "error: invalid type: null, expected string or map"},
        {"piece without rotated", template_with_tree(R"({"Piece":{"x":0,"y":0,"width":10,"height":20,"panel_id":"P"}})"),
         "error: missing field `rotated`"},
        {"not a template", "true", "error: invalid type: boolean `true`, expected struct CuttingTemplate"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<CuttingTemplate>(c.input), c.expected) << c.name;
    }
}

TEST(CuttingTemplateJson, OneLeafTreeSkipsInnerUnknownKeys) {
    // An unknown key is refused beside the variant's name but skipped inside the variant's
    // content, whatever its value holds. The text written back shows that it is not kept.
    auto t = korva::test::read_value<CuttingTemplate>(
        template_with_tree(R"({"Waste":{"x":0,"y":0,"width":10,"height":20,"extra":[1]}})"));
    ASSERT_TRUE(t) << t.error();
    ASSERT_TRUE(t->bsp_tree.has_value());
    EXPECT_EQ(t->bsp_tree->to_json(), R"({"Waste":{"x":0,"y":0,"width":10,"height":20}})");
}

TEST(PlacementJson, Cases) {
    // Left open after the last comma, so that each row adds its remaining keys and the closing
    // brace.
    const std::string head = R"({"panel_id":"P","x":0,"y":0,"width":10,"height":20,"rotated":false,)";
    // cut_order is an unsigned 32-bit integer: -1 is the right kind with a bad value, while 2.0 is
    // refused as floating point although it is whole. assigned_codes may be absent but not null.
    // An array needs seven of its ten elements, up to cut_order; the cut-out and code fields after
    // it default to empty and are then not written. A nested cut-out may be an array inside an
    // object, and is written back as an object.
    const Case cases[] = {
        {"single cut-out in both fields",
         head + R"("cut_order":1,"cutout":["c",0,0,2,2],"cutouts":[{"id":"c","x":0,"y":0,"width":2,"height":2}]})",
         R"({"panel_id":"P","x":0,"y":0,"width":10,"height":20,"rotated":false,"cut_order":1,"cutout":{"id":"c","x":0,"y":0,"width":2,"height":2},"cutouts":[{"id":"c","x":0,"y":0,"width":2,"height":2}]})"},
        {"codes written", head + R"("cut_order":1,"assigned_codes":["A1-01"]})",
         R"({"panel_id":"P","x":0,"y":0,"width":10,"height":20,"rotated":false,"cut_order":1,"assigned_codes":["A1-01"]})"},
        {"cut order negative", head + R"("cut_order":-1})", "error: invalid value: integer `-1`, expected u32"},
        {"cut order fraction", head + R"("cut_order":1.5})", "error: invalid type: floating point `1.5`, expected u32"},
        {"cut order whole float", head + R"("cut_order":2.0})", "error: invalid type: floating point `2.0`, expected u32"},
        {"codes null", head + R"("cut_order":1,"assigned_codes":null})", "error: invalid type: null, expected a sequence"},
        {"seven elements", R"(["P",0,0,10,20,true,3])",
         R"({"panel_id":"P","x":0,"y":0,"width":10,"height":20,"rotated":true,"cut_order":3})"},
        {"six elements", R"(["P",0,0,10,20,true])", "error: invalid length 6, expected struct PlacedPiece with 10 elements"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<PlacedPiece>(c.input), c.expected) << c.name;
    }
}

TEST(PanelSpecJson, Cases) {
    // A null cutout counts as absent, and neither cut-out key is written then. An array has to
    // reach rotatable, its fifth element, which has no default in the object form either.
    const Case cases[] = {
        {"no cut-outs: no keys", R"({"id":"P1","width":600,"height":400,"quantity":2,"rotatable":true,"cutout":null})",
         R"({"id":"P1","width":600,"height":400,"quantity":2,"rotatable":true})"},
        {"cut-out given as text", R"({"id":"P1","width":600,"height":400,"quantity":2,"rotatable":true,"cutout":"c"})",
         "error: invalid type: string \"c\", expected struct VoidRect"},
        {"four elements", R"(["P1",600,400,2])", "error: invalid length 4, expected struct PanelSpec with 7 elements"},
        {"missing rotatable", R"({"id":"P1","width":600,"height":400,"quantity":2})", "error: missing field `rotatable`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<PanelSpec>(c.input), c.expected) << c.name;
    }
}

TEST(AssemblyJson, Cases) {
    // The default quantity of 1 applies only when the field is absent; a given 0 is kept. In the
    // array it stands before the required placements, so four elements get past the missing
    // quantity and fail at index 5. That is why four and five elements both report length 5. voids
    // is written even when empty.
    const Case map_cases[] = {
        {"quantity defaults to 1, voids written empty", R"({"area_id":"A","area_name":"W","width":10,"height":20,"placements":[]})",
         R"({"area_id":"A","area_name":"W","width":10,"height":20,"quantity":1,"placements":[],"voids":[]})"},
        {"quantity 0 kept", R"({"area_id":"A","area_name":"W","width":10,"height":20,"quantity":0,"placements":[]})",
         R"({"area_id":"A","area_name":"W","width":10,"height":20,"quantity":0,"placements":[],"voids":[]})"},
        {"three elements", R"(["A","W",10])", "error: invalid length 3, expected struct AssemblyMap with 7 elements"},
        {"four elements report the placements", R"(["A","W",10,20])",
         "error: invalid length 5, expected struct AssemblyMap with 7 elements"},
        {"five elements", R"(["A","W",10,20,2])", "error: invalid length 5, expected struct AssemblyMap with 7 elements"},
        {"six elements", R"(["A","W",10,20,2,[]])",
         R"({"area_id":"A","area_name":"W","width":10,"height":20,"quantity":2,"placements":[],"voids":[]})"},
        {"placement as a number", R"(["A","W",10,20,2,[5]])",
         "error: invalid type: integer `5`, expected struct AssemblyPlacement"},
    };
    for (const auto& c : map_cases) {
        EXPECT_EQ(value_outcome<AssemblyMap>(c.input), c.expected) << c.name;
    }
    const std::string head = R"({"panel_id":"P","x":1,"y":2,"width":3,"height":4,)";
    // The fields up to rotated are required. Null for cutout or mount_code reads as absent and is
    // not written. Values are not converted between kinds: 1 is no boolean and 7 is no string.
    const Case placement_cases[] = {
        {"six keys only", head + R"("rotated":false,"cutout":null,"mount_code":null})",
         R"({"panel_id":"P","x":1,"y":2,"width":3,"height":4,"rotated":false})"},
        {"mount code number", head + R"("rotated":false,"mount_code":7})", "error: invalid type: integer `7`, expected a string"},
        {"cut-out boolean", head + R"("rotated":false,"cutout":true})", "error: invalid type: boolean `true`, expected struct VoidRect"},
        {"rotated as 1", head + R"("rotated":1})", "error: invalid type: integer `1`, expected a boolean"},
        {"six elements", R"(["P",1,2,3,4,true])", R"({"panel_id":"P","x":1,"y":2,"width":3,"height":4,"rotated":true})"},
        {"five elements", R"(["P",1,2,3,4])", "error: invalid length 5, expected struct AssemblyPlacement with 9 elements"},
    };
    for (const auto& c : placement_cases) {
        EXPECT_EQ(value_outcome<AssemblyPlacement>(c.input), c.expected) << c.name;
    }
    // A float field takes an integer and writes it as a float, 40 as 40.0, whereas the u32 count
    // refuses a negative number.
    const Case usage_cases[] = {
        {"unit cost missing", R"({"sheet_id":"S","width":1,"height":2,"count":3})", "error: missing field `unit_cost`"},
        {"integer unit cost", R"({"sheet_id":"S","width":1,"height":2,"count":3,"unit_cost":40})",
         R"({"sheet_id":"S","width":1,"height":2,"count":3,"unit_cost":40.0})"},
        {"negative count", R"({"sheet_id":"S","width":1,"height":2,"count":-1,"unit_cost":40})",
         "error: invalid value: integer `-1`, expected u32"},
        {"four elements", R"(["S",1,2,3])", "error: invalid length 4, expected struct SheetUsageSummary with 5 elements"},
    };
    for (const auto& c : usage_cases) {
        EXPECT_EQ(value_outcome<SheetUsageSummary>(c.input), c.expected) << c.name;
    }
}

// The required fields of a label by position, ending at grain_direction; the optional cutout and
// cutouts would follow. The next constant is the same label as an object, so a change to one has
// to be made in the other.
const std::string kLabel21 =
    R"(["A1-01","A1-01","A1","a1","Wall",1,1,0,0,"T-1",1,1,1,false,2440,1220,"P1",600,400,false,"NONE"])";
const std::string kLabelJson =
    R"({"serial_code":"A1-01","mount_code":"A1-01","area_code":"A1","area_id":"a1","area_name":"Wall","area_copy":1,"area_total_copies":1,"area_x":0,"area_y":0,"template_id":"T-1","sheet_copy":1,"sheet_repeat_count":1,"cut_order":1,"is_offcut":false,"sheet_width":2440,"sheet_height":1220,"panel_id":"P1","width":600,"height":400,"rotated":false,"grain_direction":"NONE"})";

TEST(PartLabelJson, Cases) {
    std::string label24 = kLabel21;
    // Inserting before the closing bracket adds elements 22 to 24. The first two fill the cut-out
    // fields, so it is the final 1 that has no field to go to.
    label24.insert(label24.size() - 1, R"(,null,[],1)");
    // Cutting at the last comma drops "NONE", and the bracket closes the array again, leaving it
    // one short of the required 21.
    std::string label20 = kLabel21.substr(0, kLabel21.rfind(',')) + "]";
    std::string with_cutout = kLabelJson;
    with_cutout.insert(with_cutout.size() - 1, R"(,"cutout":["c",0,0,5,5],"cutouts":[])");
    std::string cutout_number = kLabelJson;
    cutout_number.insert(cutout_number.size() - 1, R"(,"cutout":5)");
    std::string cutouts_null = kLabelJson;
    cutouts_null.insert(cutouts_null.size() - 1, R"(,"cutouts":null)");
    // An empty cutouts list is not written, and it is not filled from a single cutout either. The
    // last two rows lack nearly all keys; the error names the first one missing in field order, so
    // serial_code goes before mount_code.
    const Case cases[] = {
        {"21 elements, no cut-out keys", kLabel21, kLabelJson},
        {"20 elements", label20, "error: invalid length 20, expected struct PartLabel with 23 elements"},
        {"24 elements", label24, "error: invalid length 24, expected fewer elements in array"},
        {"single cut-out only", with_cutout,
         kLabelJson.substr(0, kLabelJson.size() - 1) + R"(,"cutout":{"id":"c","x":0,"y":0,"width":5,"height":5}})"},
        {"cut-out as a number", cutout_number, "error: invalid type: integer `5`, expected struct VoidRect"},
        {"cut-outs null", cutouts_null, "error: invalid type: null, expected a sequence"},
        {"no grain", R"({"serial_code":"x"})", "error: missing field `mount_code`"},
        {"serial first", R"({"mount_code":"x"})", "error: missing field `serial_code`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<PartLabel>(c.input), c.expected) << c.name;
    }
}

TEST(LabelExportOptionsJson, Cases) {
    const std::string defaults =
        R"({"preset":"THERMAL100X50","sort_order":"CUTTING_ORDER","unit_system":"MM","language":"EN","include_barcode":true,"project_title":""})";
    // Every option has a default, so even {} is valid, but a default stands in for an absent
    // field, not for null. Unknown keys are ignored, whereas a seventh array element is refused.
    // Variant names must match in case: "tr" fails. The object form {"TR":null} is accepted and
    // written back as the plain name.
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"interface extras ignored", R"({"company_name":"X","company_logo_data_url":"data:"})", defaults},
        {"one element", R"(["US_LETTER_AVERY5160"])",
         R"({"preset":"US_LETTER_AVERY5160","sort_order":"CUTTING_ORDER","unit_system":"MM","language":"EN","include_barcode":true,"project_title":""})"},
        {"seven elements", R"(["THERMAL100X50","CUTTING_ORDER","MM","EN",true,"",1])",
         "error: invalid length 7, expected fewer elements in array"},
        {"barcode as text", R"({"include_barcode":"true"})", "error: invalid type: string \"true\", expected a boolean"},
        {"title null", R"({"project_title":null})", "error: invalid type: null, expected a string"},
        {"language lower case", R"({"language":"tr"})",
         "error: unknown variant `tr`, expected one of `EN`, `TR`, `DE`, `FR`, `RU`, `AR`"},
        {"language object", R"({"language":{"TR":null}})",
         R"({"preset":"THERMAL100X50","sort_order":"CUTTING_ORDER","unit_system":"MM","language":"TR","include_barcode":true,"project_title":""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<LabelExportOptions>(c.input), c.expected) << c.name;
    }
}

const std::string kMinimalResult =
    R"({"total_sheets":1,"total_waste_percent":12,"panels":[],"templates":[],"assembly_maps":[]})";

TEST(OptimizationResultJson, Cases) {
    // Absent counters and lists are written as zero or empty. part_labels and budget_note are the
    // exceptions and get no key.
    const std::string written =
        R"({"total_sheets":1,"total_waste_percent":12.0,"panels":[],"templates":[],"assembly_maps":[],"used_offcuts_count":0,"generated_offcuts":[],"total_cost":0.0,"sheet_usage":[],"uncut_full_sheets":0,"total_cuts":0,"total_cut_length_m":0.0,"true_scrap_percent":0.0,"cutting_waste_percent":0.0,"cutting_waste_area_mm2":0,"total_installed_panels":0})";
    // Five fields are required and thirteen optional. The first bad value ends the reading, so a
    // negative total_sheets is reported rather than the keys missing after it. Counts are 32-bit:
    // 5000000000 exceeds 4294967295 and is refused for total_cuts, while cutting_waste_area_mm2 is
    // 64-bit and keeps it. Optional lists may be left out but not given as null.
    const Case cases[] = {
        {"five keys, no labels key written", kMinimalResult, written},
        {"five elements", R"([1,12,[],[],[]])", written},
        {"four elements", R"([1,12,[],[]])", "error: invalid length 4, expected struct OptimizationResult with 18 elements"},
        // A late first plan's note is the last element, written only when there is one.
        {"eighteen elements, a budget note", R"([1,12,[],[],[],0,[],0,[],0,0,0,0,0,0,0,[],"late"])",
         written.substr(0, written.size() - 1) + R"(,"budget_note":"late"})"},
        {"a budget note that is not a text", R"([1,12,[],[],[],0,[],0,[],0,0,0,0,0,0,0,[],1])",
         "error: invalid type: integer `1`, expected a string"},
        {"nineteen elements", R"([1,12,[],[],[],0,[],0,[],0,0,0,0,0,0,0,[],null,1])",
         "error: invalid length 19, expected fewer elements in array"},
        {"panels and maps missing", R"({"total_sheets":1,"total_waste_percent":1,"templates":[]})", "error: missing field `panels`"},
        {"total sheets missing", "{}", "error: missing field `total_sheets`"},
        {"panels bad before total_cost bad", R"({"panels":5,"total_cost":"x"})",
         "error: invalid type: integer `5`, expected a sequence"},
        {"labels null", R"({"total_sheets":1,"total_waste_percent":1,"panels":[],"templates":[],"assembly_maps":[],"part_labels":null})",
         "error: invalid type: null, expected a sequence"},
        {"offcuts null", R"({"total_sheets":1,"total_waste_percent":1,"panels":[],"templates":[],"assembly_maps":[],"generated_offcuts":null})",
         "error: invalid type: null, expected a sequence"},
        {"negative sheets", R"({"total_sheets":-1})", "error: invalid value: integer `-1`, expected u32"},
        {"float sheets", R"({"total_sheets":2.0})", "error: invalid type: floating point `2.0`, expected u32"},
        {"64-bit cutting waste", R"({"total_sheets":1,"total_waste_percent":1,"panels":[],"templates":[],"assembly_maps":[],"cutting_waste_area_mm2":5000000000})",
         R"({"total_sheets":1,"total_waste_percent":1.0,"panels":[],"templates":[],"assembly_maps":[],"used_offcuts_count":0,"generated_offcuts":[],"total_cost":0.0,"sheet_usage":[],"uncut_full_sheets":0,"total_cuts":0,"total_cut_length_m":0.0,"true_scrap_percent":0.0,"cutting_waste_percent":0.0,"cutting_waste_area_mm2":5000000000,"total_installed_panels":0})"},
        {"32-bit cuts", R"({"total_cuts":5000000000})", "error: invalid value: integer `5000000000`, expected u32"},
        {"waste null", R"({"total_sheets":1,"total_waste_percent":null})", "error: invalid type: null, expected f64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_outcome<OptimizationResult>(c.input), c.expected) << c.name;
    }
    auto args = json::parse_command_arguments(R"({"result":42})");
    // Picks one argument by its key and puts the command's and the argument's names in front of
    // the reader's message. The ASSERT after it has to hold before error() is read.
    auto r = OptimizationResult::deserialize_value("export_labels_csv", "result", *args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `result` for command `export_labels_csv`: invalid type: integer `42`, "
              "expected struct OptimizationResult");
}

TEST(OptimizationResultJson, NonFiniteWasteIsWrittenNullAndNotReadBack) {
    OptimizationResult result;
    // JSON has no NaN, so the writer puts null, and the reader refuses null for an f64. A result
    // with such a value can therefore be written but not read back, which is why the round trip
    // below needs finite floats.
    result.total_waste_percent = std::nan("");
    const std::string text = result.to_json();
    EXPECT_NE(text.find(R"("total_waste_percent":null)"), std::string::npos);
    EXPECT_FALSE(korva::test::read_value<OptimizationResult>(text));
}

TEST(OptimizationProgressJson, Writer) {
    // The six values leave budget_note unset. The other optional fields are written as null when
    // empty, while the note gets no key at all, so a consumer finds the first nine-tenths of the
    // record in the same shape on each run.
    OptimizationProgress p{"panelizing", 0, 10, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(p.to_json(),
              R"({"phase":"panelizing","completed_units":0,"total_units":10,"best_sheets":null,"best_waste_percent":null,"unique_templates":null})");
    // Infinity is written as null too, so best_waste_percent looks the same here as when it has no
    // value.
    p = {"searching", 3, 40, 5, std::numeric_limits<double>::infinity(), 7};
    EXPECT_EQ(p.to_json(),
              R"({"phase":"searching","completed_units":3,"total_units":40,"best_sheets":5,"best_waste_percent":null,"unique_templates":7})");
    // The budget note is written only on a run whose first plan came after its budget.
    p.budget_note = "late";
    EXPECT_EQ(p.to_json(),
              R"({"phase":"searching","completed_units":3,"total_units":40,"best_sheets":5,"best_waste_percent":null,"unique_templates":7,"budget_note":"late"})");
}

// A plan with every field set and all floats finite, as the exports get it back.
OptimizationResult sample_result() {
    OptimizationResult r;
    r.total_sheets = 2;
    r.total_waste_percent = 17.25;
    r.panels = {PanelSpec{"P1", 600, 400, 3, true, VoidRect{"n", 0, 0, 50, 50}, {VoidRect{"n", 0, 0, 50, 50}}}};
    CuttingTemplate t;
    t.template_id = "T-G-1";
    t.repeat_count = 2;
    t.placements = {PlacedPiece{"P1", 10, 10, 600, 400, false, 1, std::nullopt, {}, {"A1-01"}}};
    // The root is the sheet less its 10 mm trim: 2440 - 20 = 2420 by 1220 - 20 = 1200. The piece
    // ends at 10 + 600 = 610, the kerf at 614, and 2430 - 614 = 1816 is left as waste.
    t.bsp_tree = GuillotineNode::split(Rect{10, 10, 2420, 1200}, CutAxis::VERTICAL, 610, 4,
                                       GuillotineNode::piece(Rect{10, 10, 600, 1200}, "P1", false),
                                       GuillotineNode::waste(Rect{614, 10, 1816, 1200}));
    t.waste_percent = 91.9;
    t.usable_offcut_area_mm2 = 123456;
    t.sheet_width = 2440;
    t.sheet_height = 1220;
    t.source_sheet_id = "S1";
    t.sheet_cost = 1450.5;
    t.edge_trim = 10;
    t.generated_offcuts = {OffcutSheet{"OFF-G-1", 1816, 1200, 1, false, "kept", GrainDirection::NONE}};
    t.cut_count = 3;
    t.cut_length_mm = 4800;
    r.templates = {t};
    AssemblyMap m{"a1", "Wall", 3000, 2500, 2, {AssemblyPlacement{"P1", 0, 0, 600, 400, true, std::nullopt, {}, "A1-01"}}, {VoidRect{"w", 1, 1, 2, 2}}};
    r.assembly_maps = {m};
    r.used_offcuts_count = 1;
    r.generated_offcuts = t.generated_offcuts;
    // The totals follow from the one template and its repeat_count of 2: 2 * 1450.5 = 2901 in
    // cost, 2 * 3 = 6 cuts and 2 * 4800 mm = 9.6 m of cutting.
    r.total_cost = 2901.0;
    r.sheet_usage = {SheetUsageSummary{"S1", 2440, 1220, 2, 1450.5}};
    r.total_cuts = 6;
    r.total_cut_length_m = 9.6;
    r.true_scrap_percent = 1.5;
    r.cutting_waste_percent = 0.75;
    // Too large for 32 bits, so a narrowing anywhere on the way out or back would break the round
    // trip.
    r.cutting_waste_area_mm2 = 5000000000ull;
    r.total_installed_panels = 2;
    // Sets just three fields. The others keep their zero or empty defaults, which the expected
    // text of the round trip test spells out, so a new label field changes that text as well.
    PartLabel label;
    label.serial_code = "A1.1-01";
    label.grain_direction = GrainDirection::HORIZONTAL;
    label.cutouts = {VoidRect{"n", 0, 0, 50, 50}};
    r.part_labels = {label};
    return r;
}

TEST(OptimizationResultJson, RoundTripOfAFullPlan) {
    const OptimizationResult r = sample_result();
    const std::string text = r.to_json();
    // part_labels closes the text because budget_note, the one field after it, is unset.
    EXPECT_TRUE(text.ends_with(R"("part_labels":[{"serial_code":"A1.1-01","mount_code":"","area_code":"","area_id":"","area_name":"","area_copy":0,"area_total_copies":0,"area_x":0,"area_y":0,"template_id":"","sheet_copy":0,"sheet_repeat_count":0,"cut_order":0,"is_offcut":false,"sheet_width":0,"sheet_height":0,"panel_id":"","width":0,"height":0,"rotated":false,"grain_direction":"HORIZONTAL","cutouts":[{"id":"n","x":0,"y":0,"width":50,"height":50}]}]})"))
        << text;
    auto back = korva::test::read_value<OptimizationResult>(text);
    ASSERT_TRUE(back) << back.error();
    // Equal records show that no field was lost or altered in reading; equal texts show that the
    // copy is also written the same way, key order and number format included.
    EXPECT_EQ(*back, r);
    EXPECT_EQ(back->to_json(), text);
}

// A chain of splits `depth` levels deep, each cutting a 1 mm strip off the left.
GuillotineNode deep_tree(int depth) {
    // Built from the innermost node outwards. With depth 3 it starts as waste at x = 3, then is
    // wrapped by splits at x = 2, 1 and 0 with widths 2, 3 and 4. The kerf is 0, so each remainder
    // starts exactly at its parent's cut_pos, x + 1.
    GuillotineNode node = GuillotineNode::waste(Rect{static_cast<Mm>(depth), 0, 1, 1});
    for (int level = depth - 1; level >= 0; --level) {
        const auto x = static_cast<Mm>(level);
        // The chain so far becomes the second child of a new split, which then takes its place in
        // node. Moving it avoids asking for a copy of the whole chain at each level.
        node = GuillotineNode::split(Rect{x, 0, static_cast<Mm>(depth - level + 1), 1},
                                     CutAxis::VERTICAL, x + 1, 0,
                                     GuillotineNode::piece(Rect{x, 0, 1, 1}, "P", false),
                                     std::move(node));
    }
    return node;
}

TEST(CutTreeJson, ThousandLevelsRoundTripAsCommandArgument) {
    CuttingTemplate t;
    t.template_id = "T-deep";
    t.repeat_count = 1;
    // Each split nests two objects in the JSON, one for the variant's name and one for its
    // content, so a thousand levels make about two thousand nested objects. Parser, reader, writer
    // and the comparison below all have to cope with that depth.
    t.bsp_tree = deep_tree(1000);
    const std::string args = R"({"sheet":{},"template":)" + t.to_json() + "}";
    auto parsed = json::parse_command_arguments(args);
    ASSERT_TRUE(parsed) << parsed.error();
    // The template is picked out by its key from among the command's arguments; the sheet beside
    // it is not read here.
    auto back = CuttingTemplate::deserialize_value("export_template_dxf", "template", *parsed);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->to_json(), t.to_json());
}

}  // namespace
