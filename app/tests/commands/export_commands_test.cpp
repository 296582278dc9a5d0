/*
 * Runs the export commands through a CommandBridge on small hand-written plans and looks at the
 * form of the answers rather than at the drawings. PDF writers answer with a list of byte numbers,
 * the DXF and CSV writers with one JSON string, so checks on text must look for escaped
 * characters. The sheet, template and result constants are placed into the argument objects with
 * fmt.
 */
#include <gtest/gtest.h>

#include "main/command_bridge.hpp"
#include "support/calls.hpp"

namespace korva::commands {
namespace {

using test::invoke_text;

// These texts are inserted as fmt arguments, so their braces stay single, while those of the
// format strings around them are doubled.
constexpr std::string_view kSheet =
    R"({"id":"S","width":2440,"height":1220,"kerf":4,"edge_trim":0,"has_grain":false,"cost":40,"min_usable_offcut":15})";
constexpr std::string_view kTemplate =
    R"({"template_id":"T1","sheet_width":2440,"sheet_height":1220,"repeat_count":1,"placements":[],"waste_percent":0,"usable_offcut_area_mm2":0})";
constexpr std::string_view kResult =
    R"({"total_sheets":0,"total_waste_percent":0.0,"panels":[],"templates":[],"assembly_maps":[]})";

TEST(ExportCommands, WritersAnswerTextOrBytes) {
    main::CommandBridge bridge;
    const std::string report =
        invoke_text(bridge, "export_report_pdf", fmt::format(R"({{"result":{},"sheet":{}}})", kResult, kSheet));
    EXPECT_TRUE(report.starts_with("[37,80,68,70,45")) << report.substr(0, 80);  // "%PDF-"
    const std::string dxf = invoke_text(
        bridge, "export_template_dxf", fmt::format(R"({{"template":{},"sheet":{}}})", kTemplate, kSheet));
    EXPECT_TRUE(dxf.starts_with("\"")) << dxf.substr(0, 80);
    // The line ends are searched as backslash sequences because the answer is still JSON-escaped.
    // The call leaves out includeLabels, and no text may appear on the LABELS layer.
    EXPECT_EQ(dxf.find("LABELS\\r\\n  0\\r\\nTEXT"), std::string::npos);
    EXPECT_EQ(invoke_text(bridge, "export_template_dxf",
                          fmt::format(R"({{"template":{},"sheet":{},"includeLabels":"yes"}})", kTemplate, kSheet)),
              "error: invalid args `includeLabels` for command `export_template_dxf`: invalid type: "
              "string \"yes\", expected a boolean");
    EXPECT_EQ(invoke_text(bridge, "export_template_svg", fmt::format(R"({{"template":7,"sheet":{}}})", kSheet)),
              "error: invalid args `template` for command `export_template_svg`: invalid type: "
              "integer `7`, expected struct CuttingTemplate");
}

// A result without labels is labelled on a copy for the export, as the plan's pieces give them.
TEST(ExportCommands, LabelsOfAnUnlabelledResultAreBuilt) {
    main::CommandBridge bridge;
    // The panel asks for one piece, but repeat_count 2 with one placement cuts two, and it is the
    // cut pieces that get labels.
    constexpr std::string_view kPlaced =
        R"({"total_sheets":1,"total_waste_percent":0,"panels":[{"id":"P-1","width":100,"height":100,"quantity":1,"rotatable":true}],)"
        R"("templates":[{"template_id":"T-1","repeat_count":2,"placements":[{"panel_id":"P-1","x":0,"y":0,"width":100,"height":100,"rotated":false,"cut_order":1}],)"
        R"("waste_percent":0,"usable_offcut_area_mm2":0}],"assembly_maps":[]})";
    const std::string csv = invoke_text(
        bridge, "export_labels_csv", fmt::format(R"({{"result":{},"sheet":{},"options":{{}}}})", kPlaced, kSheet));
    ASSERT_TRUE(csv.starts_with("\"")) << csv;
    // The header and one row per cut piece: two sheet copies of one placement.
    std::size_t rows = 0;
    // A line end is two characters here, a backslash and an n, hence the step of 2. Counting 3
    // also means that the last row ends with one.
    for (std::size_t at = csv.find("\\n"); at != std::string::npos; at = csv.find("\\n", at + 2)) ++rows;
    EXPECT_EQ(rows, 3u) << csv;
    // The commas on both sides make the ids match as whole fields and not as parts of longer ones.
    EXPECT_NE(csv.find(",T-1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",P-1,"), std::string::npos) << csv;
    const std::string pdf = invoke_text(
        bridge, "export_labels_pdf", fmt::format(R"({{"result":{},"sheet":{},"options":{{}}}})", kPlaced, kSheet));
    EXPECT_TRUE(pdf.starts_with("[37,80,68,70,45")) << pdf.substr(0, 80);
}

}  // namespace
}  // namespace korva::commands
