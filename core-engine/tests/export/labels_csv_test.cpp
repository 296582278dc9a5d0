/*
 * Checks the part labels written as CSV by comparing rows, or their start or end, with literal
 * text. The tests build labels with part_label, change a few fields and pass them with export
 * options to write_labels_csv; rows_of then drops the head and splits the remainder into lines.
 * The area sort key and the size texts are also tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/labels/label_texts.hpp"
#include "export/labels/labels_csv.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::part_label;

// The leading bytes are the UTF-8 byte-order mark. EmptyListIsHeaderOnly compares the whole head,
// whereas rows_of merely skips its length.
const std::string kHead = std::string("\xEF\xBB\xBF") + std::string(labels::kLabelsCsvHeader) + "\n";

// The rows after the header, without the line feeds.
std::vector<std::string> rows_of(const std::string& csv) {
    std::vector<std::string> rows;
    std::size_t pos = kHead.size();
    while (pos < csv.size()) {
        // Every row must end with a line feed, because the next position is taken from it. Quotes
        // are not interpreted, so a line feed inside a field would split the row.
        const std::size_t end = csv.find('\n', pos);
        rows.push_back(csv.substr(pos, end - pos));
        pos = end + 1;
    }
    return rows;
}

TEST(LabelsCsv, EmptyListIsHeaderOnly) {
    EXPECT_EQ(labels::write_labels_csv({}, {}), kHead);
}

TEST(LabelsCsv, RowOfOneLabel) {
    PartLabel l = part_label("A1-01", "A1", 0, 600);
    l.cutouts = {VoidRect{"n", 0, 0, 100, 100}};
    const std::string csv = labels::write_labels_csv({l}, {});
    EXPECT_EQ(csv, kHead +
                       "A1-01,A1-01,,A1,Wall,1,1,0,600,T1,1,1,1,FRESH_SHEET,2440x1220,P1,600,1200,"
                       "600 x 1200 mm,false,VERTICAL,NOTCHED\n");
    EXPECT_EQ(csv.find('\r'), std::string::npos);
}

TEST(LabelsCsv, QuotingAndTitle) {
    PartLabel l = part_label("A1-01", "A1");
    l.area_name = "Kat \"2\"";
    LabelExportOptions options;
    // The outer spaces are trimmed, and the comma then forces quotes around the title. Passing the
    // same label twice shows that equal labels keep a row each.
    options.project_title = "  Ev, Çatı  ";
    const auto rows = rows_of(labels::write_labels_csv({l, l}, options));
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string& row : rows) {
        EXPECT_TRUE(row.starts_with("A1-01,A1-01,\"Ev, Çatı\",A1,\"Kat \"\"2\"\"\",1,")) << row;
    }
}

TEST(LabelsCsv, UserTextCannotStartAFormula) {
    struct Case {
        std::string area_name;
        std::string title;
        std::string written_prefix;
    };
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front, so a spreadsheet
    // reads the cell as text. The title is trimmed before that test; a = further inside, as in
    // a=b, changes nothing. The carriage return also needs quotes, and the apostrophe goes inside
    // them.
    const Case cases[] = {
        {"=SUM(A1)", "+1", "A1-01,A1-01,'+1,A1,'=SUM(A1),"},
        {"-2", "@cmd", "A1-01,A1-01,'@cmd,A1,'-2,"},
        {"\tx", " =trimmed first", "A1-01,A1-01,'=trimmed first,A1,'\tx,"},
        {"\rx", "", "A1-01,A1-01,,A1,\"'\rx\","},
        {"a=b", "Plain", "A1-01,A1-01,Plain,A1,a=b,"},
    };
    for (const Case& c : cases) {
        PartLabel l = part_label("A1-01", "A1");
        l.area_name = c.area_name;
        LabelExportOptions options;
        options.project_title = c.title;
        const auto rows = rows_of(labels::write_labels_csv({l}, options));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].starts_with(c.written_prefix)) << rows[0];
    }
    // Code columns keep what they carry.
    PartLabel code = part_label("-1", "A1");
    code.panel_id = "=P";
    const auto rows = rows_of(labels::write_labels_csv({code}, {}));
    EXPECT_TRUE(rows[0].starts_with("-1,-1,")) << rows[0];
    EXPECT_NE(rows[0].find(",=P,"), std::string::npos) << rows[0];
}

TEST(LabelsCsv, AssemblyOrder) {
    std::vector<PartLabel> list = {
        part_label("X-T1-1", "X"),       part_label("A10-01", "A10"),
        part_label("A9-02", "A9", 0, 50), part_label("A9-01", "A9", 900, 0),
        part_label("A+2-01", "A+2"),      part_label("A2.2-01", "A2"),
        part_label("A2.1-01", "A2"),
    };
    // Index 5 is A2.2-01, listed ahead of A2.1-01. Areas sort by number, not as text, so A9
    // precedes A10, and X, which has no number, goes last.
    list[5].area_copy = 2;
    LabelExportOptions options;
    options.sort_order = LabelSortOrder::ASSEMBLY_ORDER;
    std::vector<std::string> serials;
    for (const std::string& row : rows_of(labels::write_labels_csv(list, options))) {
        serials.push_back(row.substr(0, row.find(',')));
    }
    EXPECT_EQ(serials, (std::vector<std::string>{"A+2-01", "A2.1-01", "A2.2-01", "A9-01", "A9-02",
                                                 "A10-01", "X-T1-1"}));
    options.sort_order = LabelSortOrder::CUTTING_ORDER;
    EXPECT_TRUE(rows_of(labels::write_labels_csv(list, options))[0].starts_with("X-T1-1,"));
}

TEST(LabelsCsv, AreaNumbers) {
    EXPECT_EQ(labels::area_number("A1"), 1u);
    EXPECT_EQ(labels::area_number("A+12"), 12u);
    EXPECT_EQ(labels::area_number("A4294967295"), 4294967295u);
    // Malformed names share the largest 32-bit value, which sorts them last. A4294967296 is one
    // too large and must land there too, not wrap round to 0.
    for (const char* other : {"X", "A", "A+", "A-1", "A1x", "a1", "A4294967296", "A++1"}) {
        EXPECT_EQ(labels::area_number(other), 4294967295u) << other;
    }
}

TEST(LabelsCsv, ColumnsOfShapeStockAndGrain) {
    PartLabel l = part_label("A1-01", "A1");
    l.is_offcut = true;
    l.rotated = true;
    l.grain_direction = GrainDirection::AUTO;
    // Two cutouts give MULTI_NOTCH, while the second label sets the single cutout field and still
    // counts as NOTCHED.
    l.cutouts = {VoidRect{"a", 0, 0, 10, 10}, VoidRect{"b", 20, 0, 10, 10}};
    PartLabel single = part_label("A1-02", "A1");
    single.cutout = VoidRect{"c", 0, 0, 10, 10};
    single.grain_direction = GrainDirection::NONE;
    const auto rows = rows_of(labels::write_labels_csv({l, single}, {}));
    EXPECT_TRUE(rows[0].ends_with(",OFFCUT,2440x1220,P1,600,1200,600 x 1200 mm,true,AUTO,MULTI_NOTCH"))
        << rows[0];
    EXPECT_TRUE(rows[1].ends_with(",false,NONE,NOTCHED")) << rows[1];
}

TEST(LabelsCsv, SizeTexts) {
    struct Case {
        Mm width;
        Mm height;
        LabelUnitSystem units;
        std::string text;
    };
    // Fractions are rounded to the nearest sixteenth and reduced: 600 mm is 377.95 sixteenths, so
    // 378, which is 23 10/16 or 23-5/8. 50 mm is 31.496, just under the half, so 31 gives 1-15/16.
    const Case cases[] = {
        {600, 1200, LabelUnitSystem::MM, "600 x 1200 mm"},
        {600, 1200, LabelUnitSystem::MM_AND_INCH, "600 x 1200 mm (23.62\" x 47.24\")"},
        {600, 1200, LabelUnitSystem::INCH_FRACTIONAL, "23-5/8\" x 47-1/4\" (600x1200)"},
        {10, 50, LabelUnitSystem::INCH_FRACTIONAL, "3/8\" x 1-15/16\" (10x50)"},
        {0, 2, LabelUnitSystem::INCH_FRACTIONAL, "0\" x 1/16\" (0x2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(labels::size_text(c.width, c.height, c.units), c.text);
    // 25 mm is 15.75 sixteenths, which rounds up to a whole inch.
    EXPECT_EQ(labels::fractional_inches(25), "1");
    EXPECT_EQ(labels::fractional_inches(254), "10");
}

}  // namespace
}  // namespace korva
