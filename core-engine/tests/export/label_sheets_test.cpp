/*
 * Checks label output from the smallest part to the whole page: the Code 128 symbols and bars, the
 * single text lines with their limits, the part sketch, then complete PDFs for the four presets.
 * The PDF tests look for exact drawing operators in the page content, so a moved coordinate or a
 * changed number format fails them. Expected positions are worked out from the page and cell
 * sizes, with y growing upwards from the bottom of the page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "export/labels/code128.hpp"
#include "export/labels/label_sheets.hpp"
#include "export/text/utf8_chars.hpp"
#include "export_fixtures.hpp"

namespace korva {
namespace {

using test::page_content;
using test::part_label;

// Moves on by one character after a hit, so overlapping matches count as well.
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}


TEST(Code128, SymbolsAndCheck) {
    // "A1-02": values 33 17 13 16 18; 104 + 33 + 34 + 39 + 64 + 90 = 364, 364 mod 103 = 55.
    EXPECT_EQ(labels::code128_symbols("A1-02"),
              (std::vector<std::uint8_t>{104, 33, 17, 13, 16, 18, 55, 106}));
    // Nothing printable encodes the single character 0 (value 16): check (104 + 16) mod 103.
    EXPECT_EQ(labels::code128_symbols(""), (std::vector<std::uint8_t>{104, 16, 17, 106}));
    // A tab and ç are both outside the printable range and are dropped, which leaves the same
    // input as an empty text.
    EXPECT_EQ(labels::code128_symbols("\t\xC3\xA7"), labels::code128_symbols(""));
    // Dropped characters take no position: "Kaş1" checks like "Ka1".
    EXPECT_EQ(labels::code128_symbols("Ka\xC5\x9F" "1"), labels::code128_symbols("Ka1"));
}

TEST(Code128, WidthTable) {
    for (int s = 0; s <= 106; ++s) {
        const std::string_view w = labels::code128_widths(static_cast<std::uint8_t>(s));
        int modules = 0;
        for (char c : w) modules += c - '0';
        // Every symbol is 11 modules of three bars and three spaces; Stop has a final bar.
        EXPECT_EQ(modules, s == 106 ? 13 : 11) << s;
        EXPECT_EQ(w.size(), s == 106 ? 7u : 6u) << s;
    }
}

TEST(Code128, Bars) {
    std::string content;
    // With no width not even the colour is set, so the content stays untouched.
    labels::draw_code128(content, "", {.x = 10, .y = 20, .width = 0, .height = 18});
    EXPECT_EQ(content, "");
    labels::draw_code128(content, "", {.x = 10, .y = 20, .width = 55, .height = 18});
    // Start B, "0", check, Stop: 11 + 11 + 11 + 13 = 46 modules plus the quiet zones make 66,
    // so one module is 55 / 66 pt and the first bar starts 10 modules in.
    EXPECT_TRUE(content.starts_with("0 0 0 rg\n18.33 20.00 1.67 18.00 re f\n")) << content;
    // Three bars for each of Start, "0" and check, four for Stop: 13 filled rectangles.
    EXPECT_EQ(count_of(content, "re f"), 3u + 3u + 3u + 4u);
}

TEST(LabelSheets, NoLabels) {
    struct Case {
        LabelLanguage language;
        std::string_view message;
    };
    // \350, \340 and \351 are è, à and é as octal escapes in a PDF string. Russian and Arabic fall
    // back to the English text.
    const Case cases[] = {
        {LabelLanguage::EN, "No parts found to label."},
        {LabelLanguage::TR, "Etiketlenecek parca bulunamadi."},
        {LabelLanguage::DE, "Keine Teile zum Etikettieren gefunden."},
        {LabelLanguage::FR, "Aucune pi\\350ce \\340 \\351tiqueter."},
        {LabelLanguage::RU, "No parts found to label."},
        {LabelLanguage::AR, "No parts found to label."},
    };
    for (const Case& c : cases) {
        LabelExportOptions options;
        options.language = c.language;
        options.preset = LabelFormatPreset::ISO_A4_AVERY_L7160;
        const std::string pdf = labels::write_label_sheets_pdf({}, options);
        EXPECT_NE(pdf.find("/Count 1"), std::string::npos);
        EXPECT_NE(pdf.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
        // The whole content is compared, so a file without labels still has one page and nothing
        // on it but this line, at half the page height: 841.89 / 2 = 420.94.
        EXPECT_EQ(page_content(pdf, 0),
                  fmt::format("0.1 0.12 0.16 rg\nBT /F2 10.0 Tf 18.00 420.94 Td ({}) Tj ET\n",
                              c.message));
    }
}

TEST(LabelSheets, LetterSheetOf31Labels) {
    std::vector<PartLabel> list;
    for (int i = 1; i <= 31; ++i) list.push_back(part_label(fmt::format("A1-{:02}", i), "A1"));
    LabelExportOptions options;
    options.preset = LabelFormatPreset::US_LETTER_AVERY5160;
    const std::string pdf = labels::write_label_sheets_pdf(list, options);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_EQ(count_of(pdf, "/MediaBox [0 0 612.00 792.00]"), 2u);
    // The 31st label sits alone in the top-left cell: L = 13.5, T = 792 - 36 = 756.
    const std::string second = page_content(pdf, 1);
    // Text starts 5 right of and 15 below the cell's corner: 13.5 + 5 = 18.5 and 756 - 15 = 741.
    // The 30th label below follows the same rule: its cell is 72 high, so 409.5 + 5 = 414.5 and 36
    // + 72 - 15 = 93.
    EXPECT_TRUE(second.starts_with(
        "0.05 0.08 0.14 rg\nBT /F2 10.5 Tf 18.50 741.00 Td (A1-31) Tj ET\n"))
        << second;
    EXPECT_EQ(count_of(second, "Td (A1-"), 1u);
    // The 30th label is in the third column of the tenth row: L = 13.5 + 396, B = 756 - 720.
    EXPECT_NE(page_content(pdf, 0).find("BT /F2 10.5 Tf 414.50 93.00 Td (A1-30) Tj ET"),
              std::string::npos);
}

TEST(LabelSheets, LongSerialOnThermalLabel) {
    PartLabel l = part_label(std::string(50, 'S'), "A1");
    LabelExportOptions options;
    const std::string page = page_content(labels::write_label_sheets_pdf({l}, options), 0);
    // The serial is never cut short; the panel id after it gives way first.
    EXPECT_NE(page.find("BT /F1 6.8 Tf 9.00 7.50 Td (" + std::string(50, 'S') + ") Tj ET"), std::string::npos)
        << page;
    // The rule keeps a margin of 9 on both sides of the 283.46 pt label: 283.46 - 9 = 274.46.
    EXPECT_NE(page.find("0.75 0.80 0.86 RG 0.5 w 9.00 43.00 m 274.46 43.00 l S\n"), std::string::npos);
}

TEST(LabelSheets, A4WithoutBarcodeEndsAfterCaptions) {
    PartLabel l = part_label("A1-01", "A1");
    LabelExportOptions options;
    options.preset = LabelFormatPreset::ISO_A4_AVERY_L7160;
    options.include_barcode = false;
    const std::string page = page_content(labels::write_label_sheets_pdf({l}, options), 0);
    EXPECT_TRUE(page.ends_with("(Grain: ^v Vert) Tj ET\n")) << page;
    // Bars are filled rectangles, so no "re f" in the page means no barcode was drawn.
    EXPECT_EQ(page.find("re f"), std::string::npos);
}

TEST(LabelSheets, SketchArrowFollowsGrain) {
    PartLabel l = part_label("A1-01", "A1");
    LabelExportOptions options;
    options.preset = LabelFormatPreset::THERMAL100X70;
    const std::string vertical = page_content(labels::write_label_sheets_pdf({l}, options), 0);
    EXPECT_EQ(count_of(vertical, "q [2 2] 0 d 0.72 0.42 0.06 RG 0.6 w"), 1u);
    // Without a grain direction the dashed arrow goes, but the outline of the part stays.
    l.grain_direction = GrainDirection::NONE;
    const std::string free = page_content(labels::write_label_sheets_pdf({l}, options), 0);
    EXPECT_EQ(free.find("[2 2] 0 d"), std::string::npos);
    EXPECT_NE(free.find("0.90 0.95 0.99 rg 0.08 0.38 0.62 RG 0.8 w\n"), std::string::npos);
}

TEST(LabelSheets, Sketch) {
    // A 600 x 1200 part in a 44 x 50 box: s = min(38 / 600, 44 / 1200) = 0.0366..., drawn
    // 22 x 44 and centred; the outline's top edge (y = 0) is drawn at the top.
    PartLabel l = part_label("A1-01", "A1");
    l.grain_direction = GrainDirection::HORIZONTAL;
    std::string c;
    // A margin of 3 on each side leaves 38 x 44. The part is 22 wide, so it starts at 100 + (44 -
    // 22) / 2 = 111 and spans 203 to 247 in height. The arrow runs at the middle, 225, and stops 2
    // short of each side.
    labels::draw_part_sketch(c, l, {.x = 100, .y = 200, .width = 44, .height = 50});
    EXPECT_EQ(c,
              "0.90 0.95 0.99 rg 0.08 0.38 0.62 RG 0.8 w\n"
              "111.00 247.00 m 133.00 247.00 l 133.00 203.00 l 111.00 203.00 l h B\n"
              "q [2 2] 0 d 0.72 0.42 0.06 RG 0.6 w 113.00 225.00 m 131.00 225.00 l S Q\n");
}

TEST(LabelSheets, TextLines) {
    PartLabel l = part_label("A1.2-03", "A1", 300, 0);
    l.area_name = "Salon duvarı kuzey";
    l.area_copy = 2;
    l.area_total_copies = 3;
    l.sheet_copy = 2;
    l.sheet_repeat_count = 4;
    l.cut_order = 7;
    l.is_offcut = true;
    l.rotated = true;
    l.cutout = VoidRect{"n", 0, 0, 10, 10};
    // A title of blanks counts as none, and the template id takes its place.
    EXPECT_EQ(labels::title_line(l, "  ", LabelLanguage::DE, 22), "[RESTSTÜCK] T1");
    // The limit of 22 includes the tag: "[ARTAN] " takes 8, which leaves 14 for the trimmed title,
    // 12 characters and the two dots.
    EXPECT_EQ(labels::title_line(l, " Çatı katı projesi 2026 ", LabelLanguage::TR, 22),
              "[ARTAN] Çatı katı pr..");
    // 32 less the 12 characters of " (X:300,Y:0)" leaves 20 for "A1 #2/3: Salon duvarı kuzey".
    EXPECT_EQ(labels::area_line(l, 32), "A1 #2/3: Salon duv.. (X:300,Y:0)");
    // Too little room left: the area part still gets 6 characters.
    EXPECT_EQ(labels::area_line(l, 15), "A1 #.. (X:300,Y:0)");
    // Without a limit the line is written in full, with sheet copy and offcut word.
    EXPECT_EQ(labels::cut_line(l, LabelLanguage::EN), "Cut: T1 [2/4] | Step #7 | OFFCUT");
    EXPECT_EQ(labels::cut_line(l, LabelLanguage::FR), "Découpe: T1 [2/4] | Étape #7 | CHUTE");
    EXPECT_EQ(labels::caption_line(l, LabelLanguage::TR),
              "Damar: ^v Boy | 90 Der. Don. | L-Centik");
    // Rotation and notch add their parts only when set, so just the grain is left. AUTO prints as
    // "Locked", and Russian again uses the English words.
    l.rotated = false;
    l.cutout.reset();
    l.grain_direction = GrainDirection::AUTO;
    EXPECT_EQ(labels::caption_line(l, LabelLanguage::RU), "Grain: Locked");
}

// However long the names, the step number, the sheet copy, the sizes and the serial are never
// cut: on every preset the label still names the step a cutter looks for.
TEST(LabelSheets, NumbersSurviveShortening) {
    PartLabel l = test::part_label("A1-01-0007", "A1", 300, 0);
    l.template_id = "Kesim sablonu uzun adi 12";
    l.sheet_copy = 12;
    l.sheet_repeat_count = 14;
    l.cut_order = 137;
    l.is_offcut = true;
    l.width = 1250;
    l.height = 62;
    l.panel_id = "P-1250x62-kapak-cekmece-on-yuz-uzun";
    struct Case {
        LabelLanguage language;
        std::size_t limit;
        std::string expected;
    };
    // Parts give way in steps. At 60 only the offcut word is gone; at 40 the captions go as well,
    // 25 + 13 = 38. At 25 the name is cut to 12 beside the 13 of " [12/14] #137". At 12 the sheet
    // copy is left out whole, and at 6 just the step remains.
    const Case cases[] = {
        {LabelLanguage::EN, 25, "Kesim sabl.. [12/14] #137"},
        {LabelLanguage::TR, 40, "Kesim sablonu uzun adi 12 [12/14] #137"},
        {LabelLanguage::DE, 60, "Schnitt: Kesim sablonu uzun adi 12 [12/14] | Schritt #137"},
        {LabelLanguage::EN, 12, "Kesim.. #137"},
        {LabelLanguage::EN, 6, "#137"},
    };
    for (const Case& c : cases) {
        const std::string line = labels::cut_line(l, c.language, c.limit);
        EXPECT_EQ(line, c.expected) << c.limit;
        EXPECT_LE(text::char_count(line), c.limit);
    }
    l.template_id = "T1";
    // With a single repeat the bracket disappears, although sheet_copy is still 12. The French
    // line then takes 24 characters, or 32 with the offcut word, which is why 25 drops it and 40
    // keeps it.
    l.sheet_repeat_count = 1;
    EXPECT_EQ(labels::cut_line(l, LabelLanguage::FR, 25), "Découpe: T1 | Étape #137");
    EXPECT_EQ(labels::cut_line(l, LabelLanguage::FR, 40), "Découpe: T1 | Étape #137 | CHUTE");
    l.template_id = "TPL-000123";
    // " #137" takes 5 of the 10, so the name gets 5 with its dots.
    EXPECT_EQ(labels::step_line(l, 10), "TPL.. #137");
    // No room for both units in 24 characters: the inches are dropped and the millimetres stay
    // whole.
    EXPECT_EQ(labels::size_line(l, LabelUnitSystem::MM_AND_INCH, 24), "1250 x 62 mm");
    // Rounded to the nearest sixteenth: 1250 / 25.4 = 49.21, and 0.21 x 16 is about 3; 62 / 25.4 =
    // 2.44, and 0.44 x 16 is about 7.
    EXPECT_EQ(labels::size_line(l, LabelUnitSystem::INCH_FRACTIONAL, 24), "49-3/16\" x 2-7/16\"");
    // "1250 x 62 mm" has 12 characters, one too many, so the blanks go and no digit does.
    EXPECT_EQ(labels::size_line(l, LabelUnitSystem::MM, 11), "1250x62mm");
    // Serial and separator take 10 + 5, which leaves 27 for the panel id with its dots. With a
    // limit of 18 only 3 would be left, so separator and id are dropped together.
    EXPECT_EQ(labels::serial_line(l.serial_code, "  |  ", l.panel_id, 42), "A1-01-0007  |  P-1250x62-kapak-cekmece-o..");
    EXPECT_EQ(labels::serial_line(l.serial_code, "  |  ", l.panel_id, 18), "A1-01-0007");

    // In the files: every preset's text holds the step and the size whole.
    l.template_id = "Kesim sablonu uzun adi 12";
    for (const LabelFormatPreset preset : {LabelFormatPreset::THERMAL100X50, LabelFormatPreset::THERMAL100X70,
                                           LabelFormatPreset::US_LETTER_AVERY5160,
                                           LabelFormatPreset::ISO_A4_AVERY_L7160}) {
        LabelExportOptions options;
        options.preset = preset;
        options.include_barcode = true;
        const std::string c = test::page_content(labels::write_label_sheets_pdf({l}, options), 0);
        EXPECT_NE(c.find("#137"), std::string::npos) << static_cast<int>(preset);
        EXPECT_NE(c.find("1250 x 62 mm"), std::string::npos) << static_cast<int>(preset);
        EXPECT_NE(c.find("(A1-01-0007"), std::string::npos) << static_cast<int>(preset);
        // These are the forms a shortened "#137" would take.
        EXPECT_EQ(c.find("#13.."), std::string::npos) << static_cast<int>(preset);
        EXPECT_EQ(c.find("#1.."), std::string::npos) << static_cast<int>(preset);
    }
}

TEST(LabelSheets, ShorteningCountsCharacters) {
    // Each ç is two bytes, so a limit counted in bytes would already cut the five that fit. With
    // six, three remain beside the two dots.
    EXPECT_EQ(text::shorten("ççççç", 5), "ççççç");
    EXPECT_EQ(text::shorten("çççççç", 5), "ççç..");
    EXPECT_EQ(text::shorten("مرحبا بالعالم", 6), "مرحب..");
    // The four-byte character counts once, and so does the lone lead byte at the end: 1 + 1 + 1.
    EXPECT_EQ(text::char_count("a\xF0\x9F\x98\x80\xC3"), 3u);
}

}  // namespace
}  // namespace korva
