/*
 * Draws part labels as PDF page content and fits each text into the room its layout leaves.
 * write_label_sheets_pdf sorts the labels, starts a page when the last one is full, and passes
 * each label with its cell to the draw function of the preset. That function appends operators to
 * the page's one content string, so a colour set for one text stays in force for the next and the
 * order of calls is part of the layout. Texts are placed down from the cell's top edge or up from
 * its bottom edge, in points.
 */
#include "export/labels/label_sheets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "export/labels/code128.hpp"
#include "export/labels/label_texts.hpp"
#include "export/report/pdf_writer.hpp"
#include "export/text/utf8_chars.hpp"
#include "model/geometry.hpp"

namespace korva::labels {

namespace {

// PDF lengths are in points, 72 to the inch, so mm(100) is about 283.46.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double mm(double v) { return v * kPointsPerMm; }

// label_sheet_format indexes this table with the preset's enum value, so the rows must keep the
// enum's order. There is no row pitch: labels touch vertically. On the Letter sheet 13.5 + 2 * 198
// + 189 = 598.5, which leaves the same 13.5 points at the right of the 612.
const std::array<LabelSheetFormat, 4> kFormats{{
    {mm(100), mm(50), 1, 1, 0.0, 0.0, mm(100), mm(50), mm(100)},
    {mm(100), mm(70), 1, 1, 0.0, 0.0, mm(100), mm(70), mm(100)},
    {612.0, 792.0, 30, 3, 13.5, 36.0, 189.0, 72.0, 198.0},
    {mm(210), mm(297), 21, 3, mm(7.2), mm(15.15), mm(63.5), mm(38.1), mm(66.04)},
}};

// Index of a language in the wording tables: EN, TR, DE, FR.
std::size_t wording(LabelLanguage language) {
    switch (language) {
    case LabelLanguage::TR: return 1;
    case LabelLanguage::DE: return 2;
    case LabelLanguage::FR: return 3;
    // A language without wording of its own lands on index 0, so the result is a valid index into
    // the four entries of a Wording.
    default: return 0;
    }
}

using Wording = std::array<std::string_view, 4>;

// The entries of every Wording follow the indexes that wording returns; one in the wrong place
// would print in another language without any error.
constexpr Wording kNoLabels{"No parts found to label.", "Etiketlenecek parca bulunamadi.",
                            "Keine Teile zum Etikettieren gefunden.", "Aucune pièce à étiqueter."};
constexpr Wording kOffcutTag{"[OFFCUT]", "[ARTAN]", "[RESTSTÜCK]", "[CHUTE]"};
// The optional parts carry their own separator, so a line can append them, or an empty text
// instead, without leaving a stray bar.
constexpr Wording kOffcutPart{" | OFFCUT", " | ARTAN", " | RESTSTÜCK", " | CHUTE"};
constexpr Wording kCutWord{"Cut", "Kesim", "Schnitt", "Découpe"};
constexpr Wording kStepWord{"Step", "Adim", "Schritt", "Étape"};
constexpr Wording kRotationPart{" | Rot 90 deg", " | 90 Der. Don.", " | 90° Gedr.", " | Rot. 90°"};
constexpr Wording kNotchPart{" | L-Notch", " | L-Centik", " | L-Ausklinkung", " | Découpe L"};
// Indexed by GrainDirection: AUTO, NONE, HORIZONTAL, VERTICAL.
constexpr std::array<Wording, 4> kGrainCaption{{
    {"Grain: Locked", "Damar: Kilitli", "Maserung: Gesperrt", "Fil: Verrouillé"},
    {"Grain: Free", "Damar: Serbest", "Maserung: Frei", "Fil: Libre"},
    {"Grain: <-> Horiz", "Damar: <-> En", "Maserung: <-> Quer", "Fil: <-> Horiz"},
    {"Grain: ^v Vert", "Damar: ^v Boy", "Maserung: ^v Längs", "Fil: ^v Vert"},
}};
// Same row and column order as kGrainCaption, so grain_text reads both tables; these short forms
// go into the position line of draw_letter.
constexpr std::array<Wording, 4> kShortGrain{{
    {"Grain", "Grain", "Maser.", "Fil"},
    {"Free", "Serbest", "Frei", "Libre"},
    {"G:<->", "D:<->", "M:<->", "F:<->"},
    {"G:^v", "D:^v", "M:^v", "F:^v"},
}};

// The enum value picks the row, so grain must be one of the four directions and lang an index from
// wording.
std::string_view grain_text(const std::array<Wording, 4>& table, GrainDirection grain,
                            std::size_t lang) {
    return table[static_cast<std::size_t>(grain)][lang];
}

std::string pt(double v) { return report::pdf_number(v, 2); }

using report::write_text;

// The line feed keeps these operators apart from whatever is appended next.
void raw(std::string& c, std::string_view operators) {
    c += operators;
    c.push_back('\n');
}

// The style comes first because PDF allows no colour or width operators between building a path
// and painting it. Without q and Q around it, the style also stays set for later strokes.
void rule(std::string& c, std::string_view style, double x1, double y1, double x2, double y2) {
    c += fmt::format("{} {} {} m {} {} l S\n", style, pt(x1), pt(y1), pt(x2), pt(y2));
}

void thin_rule(std::string& c, double x1, double y, double x2) {
    rule(c, "0.75 0.80 0.86 RG 0.5 w", x1, y, x2, y);
}

void frame(std::string& c, std::string_view style, double x, double y, double w, double h) {
    c += fmt::format("{} {} {} {} {} re S\n", style, pt(x), pt(y), pt(w), pt(h));
}

// Three members are references, so a LabelDraw must not outlive its label, options and format;
// write_label_sheets_pdf makes one as a temporary for each call. lang is the index from wording,
// found once per export.
struct LabelDraw {
    const PartLabel& label;
    const LabelExportOptions& options;
    LabelCell cell;
    const LabelSheetFormat& format;
    std::size_t lang;
};

// Texts hang from T while the sketch and the barcode stand on B, so the label's height decides
// whether they meet. At 50 mm (141.7 points) the caption at T - 77 is about B + 64.7, clear of the
// thin rule at B + 43.
void draw_thermal_50(std::string& c, const LabelDraw& d) {
    const PartLabel& l = d.label;
    // The binding takes the edges in LabelCell's declaration order; reordering those fields would
    // swap edges here and still compile.
    const auto [L, R, B, T] = d.cell;
    const double X = L + 9;
    frame(c, "0.78 0.82 0.88 RG 0.6 w", L + 4, B + 4, d.format.label_width - 8,
          d.format.label_height - 8);
    raw(c, "0.05 0.08 0.14 rg");
    write_text(c, l.serial_code, {.x = X, .y = T - 22, .size = 15, .bold = true});
    raw(c, "0.30 0.36 0.45 rg");
    write_text(c, title_line(l, d.options.project_title, d.options.language, 22),
               {.x = L + 105, .y = T - 20, .size = 8, .bold = true});
    rule(c, "0.20 0.25 0.32 RG 0.8 w", X, T - 27, R - 9, T - 27);
    draw_part_sketch(c, l, {.x = R - 53, .y = B + 52, .width = 44, .height = 50});
    // draw_part_sketch leaves its pale fill colour in force, so a dark one has to be set again
    // before the next text.
    raw(c, "0.10 0.14 0.20 rg");
    write_text(c, area_line(l, 32), {.x = X, .y = T - 39, .size = 8.5, .bold = true});
    write_text(c, size_text(l.width, l.height, d.options.unit_system),
               {.x = X, .y = T - 52, .size = 9.5, .bold = true});
    raw(c, "0.22 0.27 0.35 rg");
    write_text(c, cut_line(l, d.options.language), {.x = X, .y = T - 65, .size = 8});
    write_text(c, caption_line(l, d.options.language), {.x = X, .y = T - 77, .size = 7.5});
    if (d.options.include_barcode) {
        thin_rule(c, X, B + 43, R - 9);
        // The bars fill B + 16 to B + 39, between the serial line below and the thin rule above.
        draw_code128(c, l.serial_code, {.x = X, .y = B + 16, .width = R - 9 - X, .height = 23});
        raw(c, "0.18 0.22 0.28 rg");
        write_text(c, serial_line(l.serial_code, "  |  ", l.panel_id, 42),
                   {.x = X, .y = B + 7.5, .size = 6.8});
    } else {
        // With no barcode there is no serial line either, so the panel ID takes over the lower
        // band in a larger size.
        raw(c, "0.18 0.22 0.28 rg");
        write_text(c, text::shorten(l.panel_id, 40), {.x = X, .y = B + 14, .size = 8});
    }
}

void draw_thermal_70(std::string& c, const LabelDraw& d) {
    const PartLabel& l = d.label;
    const auto [L, R, B, T] = d.cell;
    const double X = L + 10;
    frame(c, "0.78 0.82 0.88 RG 0.7 w", L + 4.5, B + 4.5, d.format.label_width - 9,
          d.format.label_height - 9);
    raw(c, "0.05 0.08 0.14 rg");
    write_text(c, l.serial_code, {.x = X, .y = T - 26, .size = 18, .bold = true});
    raw(c, "0.28 0.34 0.43 rg");
    write_text(c, title_line(l, d.options.project_title, d.options.language, 22),
               {.x = L + 120, .y = T - 24, .size = 8.5, .bold = true});
    rule(c, "0.20 0.25 0.32 RG 0.9 w", X, T - 33, R - 10, T - 33);
    draw_part_sketch(c, l, {.x = R - 68, .y = B + 72, .width = 58, .height = 82});
    raw(c, "0.08 0.11 0.16 rg");
    write_text(c, area_line(l, 29), {.x = X, .y = T - 50, .size = 9.5, .bold = true});
    write_text(c, size_text(l.width, l.height, d.options.unit_system),
               {.x = X, .y = T - 66, .size = 10.5, .bold = true});
    raw(c, "0.22 0.27 0.35 rg");
    write_text(c, cut_line(l, d.options.language), {.x = X, .y = T - 82, .size = 8.5});
    write_text(c, caption_line(l, d.options.language), {.x = X, .y = T - 96, .size = 8});
    // The panel ID is printed here with or without a barcode, which is why this layout needs no
    // else branch below.
    write_text(c, text::shorten(fmt::format("ID: {}", l.panel_id), 29),
               {.x = X, .y = T - 110, .size = 7.8});
    if (d.options.include_barcode) {
        thin_rule(c, X, B + 62, R - 10);
        draw_code128(c, l.serial_code, {.x = X, .y = B + 20, .width = R - 10 - X, .height = 36});
        raw(c, "0.18 0.22 0.28 rg");
        // Template and panel ID are passed as one text, so when the 42 characters run out the end
        // of the panel ID gives way first.
        write_text(c,
                   serial_line(l.serial_code, "  |  ",
                               fmt::format("{}  |  {}", l.template_id, l.panel_id), 42),
                   {.x = X, .y = B + 9, .size = 7.2});
    }
}

// The cell is just 72 points high, so this layout has no frame or sketch: its text lines end at B
// + 36 and the bars take B + 5 to B + 23.
void draw_letter(std::string& c, const LabelDraw& d) {
    const PartLabel& l = d.label;
    const auto [L, R, B, T] = d.cell;
    const double X = L + 5;
    raw(c, "0.05 0.08 0.14 rg");
    write_text(c, l.serial_code, {.x = X, .y = T - 15, .size = 10.5, .bold = true});
    raw(c, "0.22 0.27 0.35 rg");
    // The name has 73 points, from L + 63 to the step line at R - 53 = L + 136, so raising the
    // limit of 16 can run the two together.
    write_text(c, text::shorten(l.area_name, 16),
               {.x = L + 63, .y = T - 14.5, .size = 7.5, .bold = true});
    write_text(c, step_line(l, 10), {.x = R - 53, .y = T - 14.5, .size = 7.2});
    raw(c, "0.08 0.11 0.16 rg");
    write_text(c, size_line(l, d.options.unit_system, 33),
               {.x = X, .y = T - 26, .size = 7.6, .bold = true});
    raw(c, "0.32 0.38 0.46 rg");
    // The grain stands last so that shortening takes it before the coordinates; "X:1200 Y:800 |
    // G:<->" has 20 characters and fits whole.
    const std::string place = fmt::format("X:{} Y:{} | {}", l.area_x, l.area_y,
                                          grain_text(kShortGrain, l.grain_direction, d.lang));
    write_text(c, text::shorten(place, 38), {.x = X, .y = T - 36, .size = 6.5});
    if (d.options.include_barcode) {
        draw_code128(c, l.serial_code,
                     {.x = X, .y = B + 5, .width = d.format.label_width - 10, .height = 18});
    } else {
        raw(c, "0.20 0.25 0.32 rg");
        write_text(c, text::shorten(l.panel_id, 32), {.x = X, .y = B + 9, .size = 7.2});
    }
}

// The sketch begins at R - 36, which is L + 144 on this 180-point label, leaving the lines beside
// it 138 points. That is why they carry limits of 22 to 25 characters, and the cut line uses the
// overload that drops words.
void draw_a4(std::string& c, const LabelDraw& d) {
    const PartLabel& l = d.label;
    const auto [L, R, B, T] = d.cell;
    const double X = L + 6;
    raw(c, "0.05 0.08 0.14 rg");
    write_text(c, l.serial_code, {.x = X, .y = T - 18, .size = 12, .bold = true});
    raw(c, "0.30 0.36 0.45 rg");
    write_text(c, title_line(l, d.options.project_title, d.options.language, 15),
               {.x = L + 74, .y = T - 17, .size = 7.2});
    draw_part_sketch(c, l, {.x = R - 36, .y = B + 36, .width = 30, .height = 42});
    raw(c, "0.08 0.12 0.18 rg");
    write_text(c, area_line(l, 22), {.x = X, .y = T - 31, .size = 7.8, .bold = true});
    write_text(c, size_line(l, d.options.unit_system, 24),
               {.x = X, .y = T - 43, .size = 8.2, .bold = true});
    raw(c, "0.26 0.32 0.40 rg");
    write_text(c, cut_line(l, d.options.language, 25), {.x = X, .y = T - 54, .size = 7});
    write_text(c, text::shorten(caption_line(l, d.options.language), 25),
               {.x = X, .y = T - 64, .size = 6.8});
    if (d.options.include_barcode) {
        draw_code128(c, l.serial_code, {.x = X, .y = B + 8, .width = R - 6 - X, .height = 20});
        raw(c, "0.22 0.27 0.35 rg");
        write_text(c, text::shorten(l.panel_id, 30), {.x = X, .y = B + 1.5, .size = 5.8});
    }
}

// A new preset needs a case here as well as a row in kFormats; without the case its labels would
// stay blank.
void draw_label(std::string& c, const LabelDraw& d) {
    switch (d.options.preset) {
    case LabelFormatPreset::THERMAL100X50: draw_thermal_50(c, d); break;
    case LabelFormatPreset::THERMAL100X70: draw_thermal_70(c, d); break;
    case LabelFormatPreset::US_LETTER_AVERY5160: draw_letter(c, d); break;
    case LabelFormatPreset::ISO_A4_AVERY_L7160: draw_a4(c, d); break;
    }
}

}  // namespace

// The reference points into a table that lives as long as the program, so a LabelDraw can hold it.
const LabelSheetFormat& label_sheet_format(LabelFormatPreset preset) {
    return kFormats[static_cast<std::size_t>(preset)];
}

// Cells fill row by row from the top left. On the Letter sheet index 4 is row 1, column 1: left
// 13.5 + 198 = 211.5, bottom 792 - 36 - 72 * 2 = 612, top 684. The row counts as row + 1 because
// the bottom edge is the one measured from the page's top.
LabelCell label_cell(const LabelSheetFormat& format, std::size_t index_on_page) {
    const std::size_t row = index_on_page / format.columns;
    const std::size_t column = index_on_page % format.columns;
    LabelCell cell;
    cell.left = format.left_margin + format.column_pitch * static_cast<double>(column);
    cell.right = cell.left + format.label_width;
    cell.bottom = format.page_height - format.top_margin -
                  format.label_height * static_cast<double>(row + 1);
    cell.top = cell.bottom + format.label_height;
    return cell;
}

// A title that is blank after trimming is replaced by the template ID. The offcut tag stands in
// front and counts toward the limit: of the 15 characters in draw_a4, "[OFFCUT] " takes 9 and
// leaves 6 for the title.
std::string title_line(const PartLabel& label, std::string_view project_title,
                       LabelLanguage language, std::size_t limit) {
    std::string_view title = trimmed(project_title);
    if (title.empty()) title = label.template_id;
    std::string line = label.is_offcut
                           ? fmt::format("{} {}", kOffcutTag[wording(language)], title)
                           : std::string(title);
    return text::shorten(line, limit);
}

std::string area_line(const PartLabel& label, std::size_t limit) {
    const std::string copy = label.area_total_copies >= 2
                                 ? fmt::format(" #{}/{}", label.area_copy, label.area_total_copies)
                                 : std::string();
    // The position is kept whole and only the text before it is shortened. It is plain ASCII, so
    // its size in bytes is also its number of characters.
    const std::string position = fmt::format(" (X:{},Y:{})", label.area_x, label.area_y);
    // The comparison keeps the unsigned subtraction from wrapping. With limit 22 and "
    // (X:1200,Y:800)" at 15 characters, room is 7.
    std::size_t room = limit > position.size() ? limit - position.size() : 0;
    // At least 6 characters stay for code and name, so a long position can push the line past the
    // limit.
    if (room < 7) room = 6;
    return text::shorten(fmt::format("{}{}: {}", label.area_code, copy, label.area_name), room) +
           position;
}

// Gives for example "Cut: T1 [2/3] | Step #4 | OFFCUT"; the bracket appears only when the sheet is
// repeated, and nothing is shortened.
std::string cut_line(const PartLabel& label, LabelLanguage language) {
    const std::size_t lang = wording(language);
    const std::string sheet =
        label.sheet_repeat_count >= 2
            ? fmt::format(" [{}/{}]", label.sheet_copy, label.sheet_repeat_count)
            : std::string();
    const std::string_view offcut = label.is_offcut ? kOffcutPart[lang] : std::string_view();
    return fmt::format("{}: {}{} | {} #{}{}", kCutWord[lang], label.template_id, sheet,
                       kStepWord[lang], label.cut_order, offcut);
}

namespace {

// The first text that fits in `limit` characters; the last one when none does.
std::string first_fitting(std::initializer_list<std::string> texts, std::size_t limit) {
    for (const std::string& t : texts) {
        // The limit is in characters, not bytes: "Découpe" counts 7 though UTF-8 stores it in 8.
        if (text::char_count(t) <= limit) return t;
    }
    // The list must hold at least one text, and callers order it from fullest to shortest so that
    // this one is the least bad.
    return *(texts.end() - 1);
}

// `name` shortened so that `rest` still fits after it, keeping at least three of its characters
// and the dots; where even that does not fit, the whole (too long) text.
std::string name_before(std::string_view name, std::string_view rest, std::size_t limit) {
    const std::size_t rest_chars = text::char_count(rest);
    // The 5 is the shortest cut name, and the test also keeps limit - rest_chars from wrapping.
    // With limit 10, a rest of 4 leaves the name 6 characters; a rest of 6 would need 11, so the
    // overlong text goes back and first_fitting passes on to its next candidate.
    if (text::char_count(name) + rest_chars <= limit || limit < rest_chars + 5) {
        return fmt::format("{}{}", name, rest);
    }
    return fmt::format("{}{}", text::shorten(name, limit - rest_chars), rest);
}

}  // namespace

std::string cut_line(const PartLabel& label, LabelLanguage language, std::size_t limit) {
    const std::size_t lang = wording(language);
    const std::string sheet =
        label.sheet_repeat_count >= 2
            ? fmt::format(" [{}/{}]", label.sheet_copy, label.sheet_repeat_count)
            : std::string();
    const std::string step = fmt::format("#{}", label.cut_order);
    const std::string& id = label.template_id;
    // The candidates lose, in turn, the offcut part, the word for the cut, the word for the step,
    // part of the name, the sheet copy and at last the name. With limit 25, "Cut: T-12 [2/3] |
    // Step #14" has 26 characters, so "T-12 [2/3] | Step #14" with 21 is taken.
    return first_fitting({cut_line(label, language),
                          fmt::format("{}: {}{} | {} {}", kCutWord[lang], id, sheet, kStepWord[lang], step),
                          fmt::format("{}{} | {} {}", id, sheet, kStepWord[lang], step),
                          fmt::format("{}{} {}", id, sheet, step),
                          name_before(id, fmt::format("{} {}", sheet, step), limit),
                          name_before(id, " " + step, limit), step},
                         limit);
}

// With limit 10, "T-1234 #7" fits whole and a longer name is cut to 7 characters before " #7".
// Step 1234 leaves a long name too little room, so "#1234" stands alone.
std::string step_line(const PartLabel& label, std::size_t limit) {
    return first_fitting({name_before(label.template_id, fmt::format(" #{}", label.cut_order), limit),
                          fmt::format("#{}", label.cut_order)},
                         limit);
}

// For 600 by 1200 in MM_AND_INCH the full text has 31 characters: it fits the 33 of draw_letter,
// but the 24 of draw_a4 give "600 x 1200 mm". If even the compact form is too long it is returned
// as it is.
std::string size_line(const PartLabel& label, LabelUnitSystem units, std::size_t limit) {
    const std::string inches =
        fmt::format("{}\" x {}\"", fractional_inches(label.width), fractional_inches(label.height));
    const std::string primary =
        units == LabelUnitSystem::INCH_FRACTIONAL ? inches : fmt::format("{} x {} mm", label.width, label.height);
    const std::string compact = units == LabelUnitSystem::INCH_FRACTIONAL
                                    ? fmt::format("{}\"x{}\"", fractional_inches(label.width),
                                                  fractional_inches(label.height))
                                    : fmt::format("{}x{}mm", label.width, label.height);
    return first_fitting({size_text(label.width, label.height, units), primary, compact}, limit);
}

std::string serial_line(std::string_view serial, std::string_view separator, std::string_view other,
                        std::size_t limit) {
    const std::size_t fixed = text::char_count(serial) + text::char_count(separator);
    if (fixed + text::char_count(other) <= limit) return fmt::format("{}{}{}", serial, separator, other);
    // When fewer than 5 characters would remain for the other text, it is dropped along with the
    // separator. The serial is never cut, even if it alone exceeds the limit.
    if (limit < fixed + 5) return std::string(serial);
    return fmt::format("{}{}{}", serial, separator, text::shorten(other, limit - fixed));
}

std::string caption_line(const PartLabel& label, LabelLanguage language) {
    const std::size_t lang = wording(language);
    std::string line(grain_text(kGrainCaption, label.grain_direction, lang));
    if (label.rotated) line += kRotationPart[lang];
    // A notch may come from the list or from the single cutout, so both are checked; shape_name in
    // the CSV export does the same.
    if (!label.cutouts.empty() || label.cutout.has_value()) line += kNotchPart[lang];
    return line;
}

// Fits the part into the box at one scale for both axes and centres it. A 600 x 1200 part in a 44
// x 50 box gets min(38 / 600, 44 / 1200) = 0.0367, so it is drawn 22 x 44 with 11 points free at
// each side and 3 above and below.
void draw_part_sketch(std::string& content, const PartLabel& label, const report::PdfBox& box) {
    const auto& [x, y, w, h] = box;
    const auto outline =
        model::drawing_layout(0, 0, label.width, label.height, model::piece_cutouts(label));
    // Returning before anything is written avoids a paint operator without a path.
    if (outline.empty()) return;
    // The floor of 1 keeps the divisions below defined when a side is zero.
    const double width = std::max<double>(label.width, 1.0);
    const double height = std::max<double>(label.height, 1.0);
    const double s = std::min(std::max(w - 6, 6.0) / width, std::max(h - 6, 6.0) / height);
    const double drawn_w = s * width;
    const double drawn_h = s * height;
    const double x0 = x + (w - drawn_w) / 2;
    const double y0 = y + (h - drawn_h) / 2;
    content += "0.90 0.95 0.99 rg 0.08 0.38 0.62 RG 0.8 w\n";
    bool first = true;
    for (const model::OutlinePoint& v : outline) {
        // Subtracting y from the height flips the axis, since PDF's y grows upward: a point with y
        // = 0 lands on the sketch's top edge.
        content += fmt::format("{} {} {} ", pt(x0 + s * static_cast<double>(v.x)),
                               pt(y0 + s * (height - static_cast<double>(v.y))), first ? "m" : "l");
        first = false;
    }
    // h closes the outline back to its first point, and B both fills and strokes it.
    content += "h B\n";
    // q and a closing Q confine the dash pattern and colour to this line; otherwise later rules
    // and frames would be dashed too. AUTO and NONE draw no line.
    constexpr std::string_view kArrow = "q [2 2] 0 d 0.72 0.42 0.06 RG 0.6 w";
    if (label.grain_direction == GrainDirection::HORIZONTAL) {
        const double mid = y0 + drawn_h / 2;
        content += fmt::format("{} {} {} m {} {} l S Q\n", kArrow, pt(x0 + 2), pt(mid),
                               pt(x0 + drawn_w - 2), pt(mid));
    } else if (label.grain_direction == GrainDirection::VERTICAL) {
        const double mid = x0 + drawn_w / 2;
        content += fmt::format("{} {} {} m {} {} l S Q\n", kArrow, pt(mid), pt(y0 + 2), pt(mid),
                               pt(y0 + drawn_h - 2));
    }
}

std::string write_label_sheets_pdf(const std::vector<PartLabel>& labels,
                                   const LabelExportOptions& options) {
    const LabelSheetFormat& format = label_sheet_format(options.preset);
    const std::size_t lang = wording(options.language);
    std::vector<report::PdfPage> pages;
    if (labels.empty()) {
        std::string content = "0.1 0.12 0.16 rg\n";
        report::write_text(content, kNoLabels[lang],
                           {.x = 18, .y = format.page_height / 2, .size = 10, .bold = true});
        pages.push_back({format.page_width, format.page_height, std::move(content)});
        return report::assemble_pdf_file(pages);
    }
    // The sort works on a copy, so the caller's list keeps its order; the copy must live until the
    // loop ends because each LabelDraw refers into it.
    const std::vector<PartLabel> ordered = ordered_labels(labels, options.sort_order);
    // Rounds up to whole pages: 31 labels at 30 per page give (31 + 29) / 30 = 2.
    pages.reserve((ordered.size() + format.labels_per_page - 1) / format.labels_per_page);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const std::size_t on_page = i % format.labels_per_page;
        // Index 0 always opens a page, so pages.back() below is valid from the first label on.
        if (on_page == 0) pages.push_back({format.page_width, format.page_height, {}});
        draw_label(pages.back().content,
                   LabelDraw{ordered[i], options, label_cell(format, on_page), format, lang});
    }
    return report::assemble_pdf_file(pages);
}

}  // namespace korva::labels
