/*
 * Builds one cutting template as DXF text, a run of group code and value lines. write_template_dxf
 * renders the entities first, because the header before them names the next free handle, then
 * appends header, classes, tables, blocks, entities and objects. Cut lines are gathered in
 * CutLineMaps from the trims and from the cut tree plus notches or, without a tree, from piece
 * outlines, and are merged per position before they are drawn. Coordinates there are doubled
 * millimetres, so adding the whole kerf once moves a line by half a kerf. Records refer to each
 * other by literal hex handles.
 */
#include "export/dxf/template_dxf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>

#include "export/dxf/layout_items.hpp"
#include "export/text/piece_caption.hpp"
#include "export/text/utf8_chars.hpp"
#include "model/geometry.hpp"

namespace korva::dxf {

namespace {

// The handles spelled out in the skeleton go up to 42 hex, so counting entities up from 100 hex
// cannot collide with them. A new fixed record needs an unused handle below this value.
constexpr std::uint64_t kFirstEntityHandle = 0x100;
constexpr Mm kLabelHeight = 28;
constexpr std::string_view kEol = "\r\n";

std::string mm(std::uint64_t v) { return fmt::format("{}.0", v); }

// Takes the sign off before halving, since -1 / 2 is 0 and would lose the minus: -3 has magnitude
// 3 and becomes "-1.5", -1 becomes "-0.5".
std::string half_mm(HalfMm v) {
    // Adding 1 before negating keeps the smallest 64-bit value in range; its plain negation would
    // overflow.
    const std::uint64_t magnitude =
        v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    return fmt::format("{}{}.{}", v < 0 ? "-" : "", magnitude / 2, 5 * (magnitude % 2));
}

void write_int(std::string& out, int code, std::int64_t value) {
    write_pair(out, code, std::to_string(value));
}

int sign(std::int64_t v) { return (v > 0) - (v < 0); }

// An empty or reversed range is dropped before the map is touched, so it leaves no key behind.
// Callers rely on this: they clip to the sheet and let a range that clipped to nothing vanish
// here.
void add_interval(std::map<HalfMm, std::vector<Interval>>& map, HalfMm position, HalfMm start,
                  HalfMm end) {
    if (start < end) map[position].push_back({start, end});
}

// Which outline edges lie on something that is already cut (or on the sheet's border).
using EdgeSkip = std::function<bool(const model::OutlinePoint& from, const model::OutlinePoint& to,
                                    int normal_x, int normal_y)>;

// Moves every edge of the outline outward by half the kerf, onto the kerf's centre, and adds
// the axis-parallel ones that are not skipped.
void add_outline_edges(CutLineMaps& maps, std::span<const model::OutlinePoint> p, HalfMm kerf,
                       HalfMm w2, HalfMm h2, const EdgeSkip& skip) {
    const std::size_t n = p.size();
    std::vector<std::pair<int, int>> normals(n);
    for (std::size_t j = 0; j < n; ++j) {
        const auto& a = p[j];
        const auto& b = p[(j + 1) % n];
        // Turns the edge's direction 90 degrees to the right, which is outward when the corners
        // run counter-clockwise with y upward. An edge going right gets (0, -1), one going up (1,
        // 0).
        normals[j] = {sign(b.y - a.y), sign(a.x - b.x)};
    }
    std::vector<model::OutlinePoint> q(n);
    for (std::size_t j = 0; j < n; ++j) {
        const auto& before = normals[(j + n - 1) % n];
        const auto& after = normals[j];
        // At a right-angled corner one normal shifts x and the other y. For a corner at (100, 100)
        // between a left and a bottom edge with kerf 3, the normals (-1, 0) and (0, -1) give (197,
        // 197), which is 98.5 mm each way.
        q[j] = {2 * p[j].x + kerf * (before.first + after.first),
                2 * p[j].y + kerf * (before.second + after.second)};
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t next = (j + 1) % n;
        const auto [nx, ny] = normals[j];
        if (p[j].y == p[next].y) {
            // skip gets the original corners in whole millimetres, while the limits apply to the
            // shifted ones. A line on the sheet's border or outside it is left out, and the ends
            // of the others are clipped to 0 and w2.
            if (skip(p[j], p[next], nx, ny) || q[j].y < 1 || q[j].y >= h2) continue;
            add_interval(maps.horizontal, q[j].y, std::max<HalfMm>(std::min(q[j].x, q[next].x), 0),
                         std::min(std::max(q[j].x, q[next].x), w2));
        } else if (p[j].x == p[next].x) {
            if (skip(p[j], p[next], nx, ny) || q[j].x < 1 || q[j].x >= w2) continue;
            add_interval(maps.vertical, q[j].x, std::max<HalfMm>(std::min(q[j].y, q[next].y), 0),
                         std::min(std::max(q[j].y, q[next].y), h2));
        }
    }
}

void add_trim_lines(CutLineMaps& maps, HalfMm trim, HalfMm kerf, HalfMm width, HalfMm height) {
    if (trim <= 0 || 2 * trim >= width || 2 * trim >= height) return;
    const HalfMm w2 = 2 * width;
    const HalfMm h2 = 2 * height;
    // Each trim cut takes its strip off at the kerf's centre, which lies outside the sheet when
    // the trim is narrower than half the kerf: the line stays, the strip must still go.
    const HalfMm low = 2 * trim - kerf;
    // With width 2800, trim 10 and kerf 3, low is 17 and right is 5583: the saw's centre runs at
    // 8.5 mm and 2791.5 mm, and the kerf lies wholly inside the strip that falls off.
    const HalfMm right = 2 * (width - trim) + kerf;
    const HalfMm top = 2 * (height - trim) + kerf;
    if (!(low < right && low < top)) return;
    add_interval(maps.vertical, low, 0, h2);
    add_interval(maps.vertical, right, 0, h2);
    add_interval(maps.horizontal, low, 0, w2);
    add_interval(maps.horizontal, top, 0, w2);
}

void write_line(std::string& out, std::uint64_t& handle, HalfMm x1, HalfMm y1, HalfMm x2,
                HalfMm y2) {
    if (x1 == x2 && y1 == y2) return;
    write_pair(out, 0, "LINE");
    write_pair(out, 5, fmt::format("{:X}", handle++));
    // 1F is the *Model_Space block record from write_tables; the owner here has to match it for
    // the line to belong to model space.
    write_pair(out, 330, "1F");
    write_pair(out, 100, "AcDbEntity");
    write_pair(out, 8, "CUTS");
    write_pair(out, 100, "AcDbLine");
    write_pair(out, 10, half_mm(x1));
    write_pair(out, 20, half_mm(y1));
    write_pair(out, 30, "0.0");
    write_pair(out, 11, half_mm(x2));
    write_pair(out, 21, half_mm(y2));
    write_pair(out, 31, "0.0");
}

void write_sheet_outline(std::string& out, std::uint64_t& handle, Mm width, Mm height) {
    write_pair(out, 0, "LWPOLYLINE");
    write_pair(out, 5, fmt::format("{:X}", handle++));
    write_pair(out, 330, "1F");
    write_pair(out, 100, "AcDbEntity");
    write_pair(out, 8, "SHEET");
    write_pair(out, 100, "AcDbPolyline");
    // Must equal the number of corners written below. The flag 1 that follows closes the polyline,
    // so the first corner is not repeated.
    write_int(out, 90, 4);
    write_int(out, 70, 1);
    write_pair(out, 43, "0.0");
    const std::pair<Mm, Mm> corners[] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    for (const auto& [x, y] : corners) {
        write_pair(out, 10, mm(x));
        write_pair(out, 20, mm(y));
    }
}

void write_label(std::string& out, std::uint64_t& handle, const PlacedPiece& p) {
    const text::CaptionBox box = text::caption_box(p);
    const std::string anchor_x = mm(box.centre_x());
    const std::string anchor_y = mm(box.centre_y());
    write_pair(out, 0, "TEXT");
    write_pair(out, 5, fmt::format("{:X}", handle++));
    write_pair(out, 330, "1F");
    write_pair(out, 100, "AcDbEntity");
    write_pair(out, 8, "LABELS");
    write_pair(out, 100, "AcDbText");
    write_pair(out, 10, anchor_x);
    write_pair(out, 20, anchor_y);
    write_pair(out, 30, "0.0");
    write_pair(out, 40, mm(kLabelHeight));
    // The text is escaped as a whole, because a line break in the value would shift the pairs
    // after it. If piece_caption gives Side for a 600 by 400 piece, the label reads "Side
    // (600x400)".
    write_pair(out, 1,
               escape_dxf_text(fmt::format("{} ({}x{})", text::piece_caption(p), p.width, p.height)));
    write_pair(out, 7, "Standard");
    // The centre goes out twice because DXF anchors a justified text at its second point, 11 and
    // 21. Here it is centred by 72 = 1 and set to the middle by 73 = 2.
    write_int(out, 72, 1);
    write_pair(out, 11, anchor_x);
    write_pair(out, 21, anchor_y);
    write_pair(out, 31, "0.0");
    write_pair(out, 100, "AcDbText");
    write_int(out, 73, 2);
}

// The order of adding does not affect the drawing, since the maps sort by position and
// merge_intervals sorts what shares one. Neighbouring outlines meet on one line: a right side at
// 600 and a left side at 603 with kerf 3 both give 1203.
CutLineMaps collect_cuts(const CuttingTemplate& t, Mm width, Mm height, Mm trim, Mm kerf) {
    CutLineMaps maps;
    const HalfMm w2 = 2 * static_cast<HalfMm>(width);
    const HalfMm h2 = 2 * static_cast<HalfMm>(height);
    add_trim_lines(maps, trim, kerf, width, height);
    if (t.bsp_tree.has_value()) {
        collect_tree_cuts(maps, *t.bsp_tree, width, height);
        // The tree cuts each piece's bounding rectangle; only a notch's inner edges remain.
        for (const PlacedPiece& p : collect_layout_items(t.placements)) {
            const auto outline =
                model::drawing_layout(p.x, p.y, p.width, p.height, model::piece_cutouts(p));
            if (outline.size() <= 4) continue;
            const std::int64_t left = p.x;
            const std::int64_t right = left + p.width;
            const std::int64_t bottom = p.y;
            const std::int64_t top = bottom + p.height;
            add_outline_edges(maps, outline, kerf, w2, h2,
                              [&](const model::OutlinePoint& a, const model::OutlinePoint& b, int,
                                  int) {
                                  // Edges on the bounding rectangle are skipped, so a piece with
                                  // one corner cut out adds just the two edges of its notch.
                                  // Drawing the others again would add lines the tree already
                                  // accounts for.
                                  if (a.y == b.y) return a.y == bottom || a.y == top;
                                  return a.x == left || a.x == right;
                              });
        }
    } else {
        const std::int64_t w = width;
        const std::int64_t h = height;
        for (const PlacedPiece& p : t.placements) {
            const auto outline =
                model::drawing_layout(p.x, p.y, p.width, p.height, model::piece_cutouts(p));
            // Without a tree, plain rectangles have to supply their own cuts, so four corners are
            // enough here, unlike in the branch above.
            if (outline.size() <= 3) continue;
            add_outline_edges(maps, outline, kerf, w2, h2,
                              [&](const model::OutlinePoint& a, const model::OutlinePoint& b, int nx,
                                  int ny) {
                                  // The sheet's border needs no cut where the piece's edge faces
                                  // out of the sheet. The normal tells such an edge from one at
                                  // the same coordinate that faces inward.
                                  if (a.y == b.y) return (a.y == 0 && ny < 0) || (a.y == h && ny > 0);
                                  return (a.x == 0 && nx < 0) || (a.x == w && nx > 0);
                              });
        }
    }
    return maps;
}

void write_header(std::string& out, Mm width, Mm height, std::uint64_t next_handle) {
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "HEADER");
    write_pair(out, 9, "$ACADVER");
    write_pair(out, 1, "AC1015");
    write_pair(out, 9, "$DWGCODEPAGE");
    write_pair(out, 3, "ANSI_1252");
    for (std::string_view name : {"$INSBASE", "$EXTMIN"}) {
        write_pair(out, 9, name);
        write_pair(out, 10, "0.0");
        write_pair(out, 20, "0.0");
        write_pair(out, 30, "0.0");
    }
    write_pair(out, 9, "$EXTMAX");
    write_pair(out, 10, mm(width));
    write_pair(out, 20, mm(height));
    write_pair(out, 30, "0.0");
    write_pair(out, 9, "$LIMMIN");
    write_pair(out, 10, "0.0");
    write_pair(out, 20, "0.0");
    write_pair(out, 9, "$LIMMAX");
    write_pair(out, 10, mm(width));
    write_pair(out, 20, mm(height));
    write_pair(out, 9, "$LTSCALE");
    write_pair(out, 40, "1.0");
    write_pair(out, 9, "$TEXTSTYLE");
    write_pair(out, 7, "Standard");
    write_pair(out, 9, "$CLAYER");
    write_pair(out, 8, "0");
    write_pair(out, 9, "$CELTYPE");
    write_pair(out, 6, "ByLayer");
    write_pair(out, 9, "$CECOLOR");
    write_int(out, 62, 256);
    write_pair(out, 9, "$DIMSTYLE");
    write_pair(out, 2, "Standard");
    write_pair(out, 9, "$HANDSEED");
    // Has to be the counter's value after the last entity, so that the seed lies above the handles
    // in use; a program that adds entities starts numbering there.
    write_pair(out, 5, fmt::format("{:X}", next_handle));
    write_pair(out, 9, "$MEASUREMENT");
    write_int(out, 70, 1);
    write_pair(out, 9, "$INSUNITS");
    write_int(out, 70, 4);
    write_pair(out, 0, "ENDSEC");
}

// Declares the three record types of write_objects that DXF treats as classes, so the two
// functions have to change together.
void write_classes(std::string& out) {
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "CLASSES");
    write_class(out, "ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault");
    write_class(out, "ACDBPLACEHOLDER", "AcDbPlaceHolder");
    write_class(out, "LAYOUT", "AcDbLayout");
    write_pair(out, 0, "ENDSEC");
}

// handle_code is 5 except for DIMSTYLE, whose handle DXF puts under 105. owner repeats the handle
// passed to write_table_head for the same table, so both must change together.
void write_record_head(std::string& out, std::string_view type, int handle_code,
                       std::string_view handle, std::string_view owner,
                       std::string_view subclass) {
    write_pair(out, 0, type);
    write_pair(out, handle_code, handle);
    write_pair(out, 330, owner);
    write_pair(out, 100, "AcDbSymbolTableRecord");
    write_pair(out, 100, subclass);
}

void write_vport_table(std::string& out, Mm width, Mm height) {
    write_table_head(out, "VPORT", "8", 1);
    write_record_head(out, "VPORT", 5, "30", "8", "AcDbViewportTableRecord");
    write_pair(out, 2, "*Active");
    write_int(out, 70, 0);
    const std::pair<int, std::string_view> view[] = {
        {10, "0.0"}, {20, "0.0"}, {11, "1.0"}, {21, "1.0"}};
    for (const auto& [code, value] : view) write_pair(out, code, value);
    write_real(out, 12, width / 2.0);
    write_real(out, 22, height / 2.0);
    const std::pair<int, std::string_view> grid[] = {
        {13, "0.0"},  {23, "0.0"},  {14, "10.0"}, {24, "10.0"}, {15, "10.0"}, {25, "10.0"},
        {16, "0.0"},  {26, "0.0"},  {36, "1.0"},  {17, "0.0"},  {27, "0.0"},  {37, "0.0"}};
    for (const auto& [code, value] : grid) write_pair(out, code, value);
    // The ratio is at least 1.5, and a zero height takes that value instead of dividing by zero. A
    // 2800 by 2070 sheet has ratio 1.35 and gets 1.5, with a view 1.15 * 2070 = 2380.5 high, which
    // leaves a margin.
    const double aspect = height == 0 ? 1.5 : std::max(static_cast<double>(width) / height, 1.5);
    write_real(out, 40, std::max(1.15 * height, 100.0));
    write_real(out, 41, aspect);
    const std::pair<int, std::string_view> rest[] = {
        {42, "50.0"}, {43, "0.0"}, {44, "0.0"}, {50, "0.0"}, {51, "0.0"}};
    for (const auto& [code, value] : rest) write_pair(out, code, value);
    const std::pair<int, int> flags[] = {{71, 0}, {72, 1000}, {73, 1}, {74, 3},
                                         {75, 0}, {76, 0},    {77, 0}, {78, 0}};
    for (const auto& [code, value] : flags) write_int(out, code, value);
    write_pair(out, 0, "ENDTAB");
}

// Each table consists of a head, the announced number of records and ENDTAB; VIEW and UCS stay
// empty. Records name their table's handle as owner, while entities refer to layers by name.
void write_tables(std::string& out, Mm width, Mm height, bool with_labels) {
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "TABLES");
    write_vport_table(out, width, height);

    write_table_head(out, "LTYPE", "5", 3);
    write_linetype(out, "14", "ByBlock", "");
    write_linetype(out, "15", "ByLayer", "");
    write_linetype(out, "16", "Continuous", "Solid line");
    write_pair(out, 0, "ENDTAB");

    // The count has to follow with_labels together with the LABELS record below.
    // write_template_dxf uses the same flag for the texts, so they do not refer to an undefined
    // layer.
    write_table_head(out, "LAYER", "2", with_labels ? 4 : 3);
    write_layer(out, "10", "0", 7);
    write_layer(out, "40", "SHEET", 7);
    write_layer(out, "41", "CUTS", 1);
    if (with_labels) write_layer(out, "42", "LABELS", 7);
    write_pair(out, 0, "ENDTAB");

    write_table_head(out, "STYLE", "3", 1);
    write_record_head(out, "STYLE", 5, "11", "3", "AcDbTextStyleTableRecord");
    write_pair(out, 2, "Standard");
    write_int(out, 70, 0);
    write_pair(out, 40, "0.0");
    write_pair(out, 41, "1.0");
    write_pair(out, 50, "0.0");
    write_int(out, 71, 0);
    write_pair(out, 42, "2.5");
    write_pair(out, 3, "txt");
    write_pair(out, 4, "");
    write_pair(out, 0, "ENDTAB");

    write_table_head(out, "VIEW", "6", 0);
    write_pair(out, 0, "ENDTAB");
    write_table_head(out, "UCS", "7", 0);
    write_pair(out, 0, "ENDTAB");

    write_table_head(out, "APPID", "9", 1);
    write_record_head(out, "APPID", 5, "12", "9", "AcDbRegAppTableRecord");
    write_pair(out, 2, "ACAD");
    write_int(out, 70, 0);
    write_pair(out, 0, "ENDTAB");

    write_table_head(out, "DIMSTYLE", "A", 1);
    write_pair(out, 100, "AcDbDimStyleTable");
    write_int(out, 71, 0);
    write_record_head(out, "DIMSTYLE", 105, "27", "A", "AcDbDimStyleTableRecord");
    write_pair(out, 2, "Standard");
    write_int(out, 70, 0);
    write_pair(out, 340, "11");
    write_pair(out, 0, "ENDTAB");

    write_table_head(out, "BLOCK_RECORD", "1", 2);
    write_record_head(out, "BLOCK_RECORD", 5, "1F", "1", "AcDbBlockTableRecord");
    write_pair(out, 2, "*Model_Space");
    // Each block record names its layout object, and that LAYOUT names the block record in its
    // last pair: 1F goes with 22 for the model, 1B with 1E for the paper. Both directions have to
    // agree.
    write_pair(out, 340, "22");
    write_record_head(out, "BLOCK_RECORD", 5, "1B", "1", "AcDbBlockTableRecord");
    write_pair(out, 2, "*Paper_Space");
    write_pair(out, 340, "1E");
    write_pair(out, 0, "ENDTAB");

    write_pair(out, 0, "ENDSEC");
}

// On its own this is an empty dictionary, as with D and 19. Entries follow directly as pairs of 3
// (name) and 350 (handle), because pairs belong to the record opened last.
void write_dictionary_head(std::string& out, std::string_view handle, std::string_view owner) {
    write_pair(out, 0, "DICTIONARY");
    write_pair(out, 5, handle);
    write_pair(out, 330, owner);
    write_pair(out, 100, "AcDbDictionary");
    write_int(out, 281, 1);
}

void write_objects(std::string& out, Mm width, Mm height) {
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "OBJECTS");
    write_dictionary_head(out, "C", "0");
    const std::pair<std::string_view, std::string_view> root[] = {
        {"ACAD_GROUP", "D"},        {"ACAD_LAYOUT", "1A"},        {"ACAD_MLINESTYLE", "17"},
        {"ACAD_PLOTSETTINGS", "19"}, {"ACAD_PLOTSTYLENAME", "E"}};
    // Each handle listed here is defined by a record further down, which names C as its owner in
    // return. An entry without its record would point at nothing.
    for (const auto& [name, handle] : root) {
        write_pair(out, 3, name);
        write_pair(out, 350, handle);
    }
    write_dictionary_head(out, "D", "C");

    write_pair(out, 0, "ACDBDICTIONARYWDFLT");
    write_pair(out, 5, "E");
    write_pair(out, 330, "C");
    write_pair(out, 100, "AcDbDictionary");
    write_int(out, 281, 1);
    write_pair(out, 3, "Normal");
    write_pair(out, 350, "F");
    write_pair(out, 100, "AcDbDictionaryWithDefault");
    // F, the placeholder below, is both the Normal entry and the dictionary's default. write_layer
    // gives its layers the same handle under 390.
    write_pair(out, 340, "F");

    write_pair(out, 0, "ACDBPLACEHOLDER");
    write_pair(out, 5, "F");
    write_pair(out, 330, "E");

    write_dictionary_head(out, "17", "C");
    write_pair(out, 3, "Standard");
    write_pair(out, 350, "18");

    write_pair(out, 0, "MLINESTYLE");
    write_pair(out, 5, "18");
    write_pair(out, 330, "17");
    write_pair(out, 100, "AcDbMlineStyle");
    write_pair(out, 2, "Standard");
    write_int(out, 70, 0);
    write_pair(out, 3, "");
    write_int(out, 62, 256);
    write_pair(out, 51, "90.0");
    write_pair(out, 52, "90.0");
    write_int(out, 71, 2);
    for (std::string_view offset : {"0.5", "-0.5"}) {
        write_pair(out, 49, offset);
        write_int(out, 62, 256);
        write_pair(out, 6, "BYLAYER");
    }

    write_dictionary_head(out, "19", "C");
    write_dictionary_head(out, "1A", "C");
    write_pair(out, 3, "Layout1");
    write_pair(out, 350, "1E");
    write_pair(out, 3, "Model");
    write_pair(out, 350, "22");

    // A4 turned to landscape: the limits are 297 by 210 although the paper name has 210 first. The
    // Model layout below takes the sheet's size instead.
    write_layout(out, {.handle = "1E",
                       .owner_block_record = "1B",
                       .name = "Layout1",
                       .paper_name = "ISO_A4_(210.00_x_297.00_MM)",
                       .plot_flags = 688,
                       .plot_type = 5,
                       .scale_type = 16,
                       .tab_order = 1,
                       .limit_x = 297,
                       .limit_y = 210});
    write_layout(out, {.handle = "22",
                       .owner_block_record = "1F",
                       .name = "Model",
                       .paper_name = "",
                       .plot_flags = 1712,
                       .plot_type = 0,
                       .scale_type = 0,
                       .tab_order = 0,
                       .limit_x = width,
                       .limit_y = height});
    write_pair(out, 0, "ENDSEC");
}

}  // namespace

// The whole drawing passes through here, the code on one line and the value on the next. The value
// goes out unchanged, so it must not contain a line break, or readers would take the remainder for
// a group code.
void write_pair(std::string& out, int code, std::string_view value) {
    out += std::to_string(code);
    out += kEol;
    out += value;
    out += kEol;
}

void write_real(std::string& out, int code, double value) {
    std::string text = fmt::format("{:.6f}", value);
    while (text.ends_with('0')) text.pop_back();
    // The loop stops at the decimal point, so 1400.000000 has become "1400." and gets one zero
    // back, while 2380.500000 is already "2380.5". Zeros before the point are not touched.
    if (text.ends_with('.')) text.push_back('0');
    write_pair(out, code, text);
}

// entry_count has to equal the number of records that the caller writes next; the caller also
// closes the table with ENDTAB.
void write_table_head(std::string& out, std::string_view name, std::string_view handle,
                      int entry_count) {
    write_pair(out, 0, "TABLE");
    write_pair(out, 2, name);
    write_pair(out, 5, handle);
    write_pair(out, 330, "0");
    write_pair(out, 100, "AcDbSymbolTable");
    write_int(out, 70, entry_count);
}

void write_linetype(std::string& out, std::string_view handle, std::string_view name,
                    std::string_view description) {
    write_record_head(out, "LTYPE", 5, handle, "5", "AcDbLinetypeTableRecord");
    write_pair(out, 2, name);
    write_int(out, 70, 0);
    write_pair(out, 3, description);
    write_int(out, 72, 65);
    write_int(out, 73, 0);
    write_pair(out, 40, "0.0");
}

void write_layer(std::string& out, std::string_view handle, std::string_view name, int colour) {
    write_record_head(out, "LAYER", 5, handle, "2", "AcDbLayerTableRecord");
    write_pair(out, 2, name);
    write_int(out, 70, 0);
    write_int(out, 62, colour);
    write_pair(out, 6, "Continuous");
    write_int(out, 290, 1);
    write_int(out, 370, -3);
    write_pair(out, 390, "F");
}

void write_class(std::string& out, std::string_view record_name, std::string_view class_name) {
    write_pair(out, 0, "CLASS");
    write_pair(out, 1, record_name);
    write_pair(out, 2, class_name);
    write_pair(out, 3, "ObjectDBX Classes");
    write_int(out, 90, 0);
    write_int(out, 280, 0);
    write_int(out, 281, 0);
}

void write_block_pair(std::string& out, const BlockEntry& block) {
    // Binds by position, so these names must follow the field order of BlockEntry. Reordering its
    // string fields would still compile and silently swap handles and names.
    const auto& [block_handle, endblk_handle, owner, name, paper_space] = block;
    write_pair(out, 0, "BLOCK");
    write_pair(out, 5, block_handle);
    write_pair(out, 330, owner);
    write_pair(out, 100, "AcDbEntity");
    if (paper_space) write_int(out, 67, 1);
    write_pair(out, 8, "0");
    write_pair(out, 100, "AcDbBlockBegin");
    write_pair(out, 2, name);
    write_int(out, 70, 0);
    write_pair(out, 10, "0.0");
    write_pair(out, 20, "0.0");
    write_pair(out, 30, "0.0");
    write_pair(out, 3, name);
    write_pair(out, 1, "");
    write_pair(out, 0, "ENDBLK");
    write_pair(out, 5, endblk_handle);
    write_pair(out, 330, owner);
    write_pair(out, 100, "AcDbEntity");
    if (paper_space) write_int(out, 67, 1);
    write_pair(out, 8, "0");
    write_pair(out, 100, "AcDbBlockEnd");
}

// Codes 1 and 70 occur in both parts of the record, and the 100 marker before them decides their
// meaning: 70 is plot_flags under AcDbPlotSettings but a constant 1 under AcDbLayout. Pairs have
// to stay behind their own marker.
void write_layout(std::string& out, const LayoutEntry& l) {
    write_pair(out, 0, "LAYOUT");
    write_pair(out, 5, l.handle);
    write_pair(out, 330, "1A");
    write_pair(out, 100, "AcDbPlotSettings");
    write_pair(out, 1, "");
    write_pair(out, 2, "none_device");
    write_pair(out, 4, l.paper_name);
    write_pair(out, 6, "");
    for (int code = 40; code <= 49; ++code) write_pair(out, code, "0.0");
    write_pair(out, 140, "0.0");
    write_pair(out, 141, "0.0");
    write_pair(out, 142, "1.0");
    write_pair(out, 143, "1.0");
    write_int(out, 70, l.plot_flags);
    write_int(out, 72, 1);
    write_int(out, 73, 0);
    write_int(out, 74, l.plot_type);
    write_int(out, 75, l.scale_type);
    write_pair(out, 7, "");
    write_pair(out, 147, "1.0");
    write_pair(out, 148, "0.0");
    write_pair(out, 149, "0.0");
    write_pair(out, 100, "AcDbLayout");
    write_pair(out, 1, l.name);
    write_int(out, 70, 1);
    write_int(out, 71, l.tab_order);
    write_pair(out, 10, "0.0");
    write_pair(out, 20, "0.0");
    write_pair(out, 11, mm(l.limit_x));
    write_pair(out, 21, mm(l.limit_y));
    const std::pair<int, std::string_view> base[] = {{12, "0.0"}, {22, "0.0"}, {32, "0.0"},
                                                     {14, "0.0"}, {24, "0.0"}, {34, "0.0"}};
    for (const auto& [code, value] : base) write_pair(out, code, value);
    write_pair(out, 15, mm(l.limit_x));
    write_pair(out, 25, mm(l.limit_y));
    const std::pair<int, std::string_view> ucs[] = {
        {35, "0.0"}, {146, "0.0"}, {13, "0.0"}, {23, "0.0"}, {33, "0.0"}, {16, "1.0"},
        {26, "0.0"}, {36, "0.0"},  {17, "0.0"}, {27, "1.0"}, {37, "0.0"}};
    for (const auto& [code, value] : ucs) write_pair(out, code, value);
    write_int(out, 76, 0);
    // Unlike the 330 at the top, which names the owning dictionary 1A, this one links the layout
    // to its block record.
    write_pair(out, 330, l.owner_block_record);
}

std::string escape_dxf_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::next_char(text, pos);
        // Tested before the other controls, which are dropped: without this, words on two lines
        // would run together.
        if (c == '\t' || c == '\n' || c == '\r') {
            out.push_back(' ');
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            continue;
        } else if (c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c <= 0xFFFF) {
            out += fmt::format("\\U+{:04X}", static_cast<unsigned>(c));
        } else {
            // A character beyond FFFF is split into two UTF-16 halves: U+1F600 leaves v = F600
            // hex, whose upper bits give D83D and whose lower ten bits give DE00.
            const char32_t v = c - 0x10000;
            out += fmt::format("\\U+{:04X}\\U+{:04X}", static_cast<unsigned>(0xD800 + (v >> 10)),
                               static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

void collect_tree_cuts(CutLineMaps& maps, const GuillotineNode& node, Mm sheet_width,
                       Mm sheet_height) {
    const SplitNode* split = node.as_split();
    if (split == nullptr) return;
    const HalfMm kerf = split->kerf;
    // cut_pos is the near edge of the kerf, so a cut at 600 with kerf 3 has its centre at 1203, or
    // 601.5 mm. With both at 0 the line would lie on the sheet's edge, and the test below drops
    // it.
    const HalfMm p = 2 * static_cast<HalfMm>(split->cut_pos) + kerf;
    const bool vertical = split->axis == CutAxis::VERTICAL;
    // Along the line: a vertical cut runs over the node's height, a horizontal one over its width.
    const HalfMm from = vertical ? split->y : split->x;
    // from, length and along_side hold whole millimetres despite their type and are doubled where
    // they are used; along_limit is already doubled.
    const HalfMm length = vertical ? split->height : split->width;
    const HalfMm across_limit = 2 * static_cast<HalfMm>(vertical ? sheet_width : sheet_height);
    const HalfMm along_side = vertical ? sheet_height : sheet_width;
    const HalfMm along_limit = 2 * along_side;
    // A cut that starts inside the sheet takes material off, even when the centre of its kerf
    // lies on the edge or past it (a strip narrower than the kerf): the piece beside it needs it.
    if (p != 0 && 2 * static_cast<HalfMm>(split->cut_pos) < across_limit) {
        // Half a kerf is added at each end to reach the centre of the neighbouring cut. A
        // horizontal cut in a node at x = 603, 500 wide, with kerf 3 runs from 1203 to 2209, and
        // 1203 is the centre of a vertical cut at 600. An end at the sheet's edge stays on it.
        const HalfMm start = from > 0 ? std::max<HalfMm>(2 * from - kerf, 0) : 0;
        const HalfMm end =
            from + length < along_side ? std::min(2 * (from + length) + kerf, along_limit) : along_limit;
        // A node that begins past the sheet's side has start above end. Ordering and clamping then
        // put both at along_limit, and add_interval drops the empty range.
        add_interval(vertical ? maps.vertical : maps.horizontal, p, std::min(start, end),
                     std::min(std::max(start, end), along_limit));
    }
    // Both children are dereferenced unchecked, so a split node must have two; the recursion ends
    // at nodes that are not splits.
    collect_tree_cuts(maps, *split->first, sheet_width, sheet_height);
    collect_tree_cuts(maps, *split->second, sheet_width, sheet_height);
}

// Each interval is compared with the last result alone, so the sort by start is what makes one
// pass enough. [0, 10), [10, 20) and [5, 8) sort to [0, 10), [5, 8), [10, 20) and merge into [0,
// 20).
std::vector<Interval> merge_intervals(std::vector<Interval> intervals) {
    std::sort(intervals.begin(), intervals.end(), [](const Interval& a, const Interval& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    std::vector<Interval> merged;
    for (const Interval& i : intervals) {
        if (!merged.empty() && i.start <= merged.back().end) {
            // The maximum keeps a nested interval from shortening the one around it: [5, 8) must
            // not pull the end back from 10 to 8.
            merged.back().end = std::max(merged.back().end, i.end);
        } else {
            merged.push_back(i);
        }
    }
    return merged;
}

std::string write_template_dxf(const CuttingTemplate& t, const StockSheet& sheet,
                               bool with_labels) {
    // A 0 in the template means that the stock sheet's size applies; width and height fall back
    // separately.
    const Mm width = t.sheet_width != 0 ? t.sheet_width : sheet.width;
    const Mm height = t.sheet_height != 0 ? t.sheet_height : sheet.height;
    // An offcut gets no trim even when edge_trim is set. Otherwise the template's value, an
    // explicit 0 included, wins over the sheet's.
    const Mm trim = t.is_offcut ? 0 : t.edge_trim.value_or(sheet.edge_trim);

    std::string entities;
    std::uint64_t handle = kFirstEntityHandle;
    write_sheet_outline(entities, handle, width, height);
    const CutLineMaps maps = collect_cuts(t, width, height, trim, sheet.kerf);
    for (const auto& [y, intervals] : maps.horizontal) {
        for (const Interval& i : merge_intervals(intervals)) write_line(entities, handle, i.start, y, i.end, y);
    }
    for (const auto& [x, intervals] : maps.vertical) {
        for (const Interval& i : merge_intervals(intervals)) write_line(entities, handle, x, i.start, x, i.end);
    }
    if (with_labels) {
        for (const PlacedPiece& p : t.placements) write_label(entities, handle, p);
    }

    std::string out;
    out.reserve(entities.size() + 4096);
    // handle is final only now, after the last line and label have taken theirs, so the header
    // cannot be written any earlier.
    write_header(out, width, height, handle);
    write_classes(out);
    write_tables(out, width, height, with_labels);
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "BLOCKS");
    write_block_pair(
        out, {.block_handle = "20", .endblk_handle = "21", .owner = "1F", .name = "*Model_Space"});
    write_block_pair(out, {.block_handle = "1C",
                           .endblk_handle = "1D",
                           .owner = "1B",
                           .name = "*Paper_Space",
                           .paper_space = true});
    write_pair(out, 0, "ENDSEC");
    write_pair(out, 0, "SECTION");
    write_pair(out, 2, "ENTITIES");
    out += entities;
    write_pair(out, 0, "ENDSEC");
    write_objects(out, width, height);
    write_pair(out, 0, "EOF");
    return out;
}

}  // namespace korva::dxf
