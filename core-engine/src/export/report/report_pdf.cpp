/*
 * Draws the cutting report as one content stream per page: a summary, then the templates, then the
 * assembly maps. The streams become a file only at the end, in assemble_pdf_file. A drawing page
 * first gets a frame that turns sheet millimetres, with y growing downwards, into page points,
 * with y growing upwards; it then paints the sheet and the shapes on it and writes the collected
 * labels last. PDF colours stay in force until changed, so the order of the drawing calls decides
 * both what covers what and which colour a text gets.
 */
#include "export/report/report_pdf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "export/report/pdf_writer.hpp"
#include "export/report/report_rows.hpp"
#include "export/text/piece_caption.hpp"
#include "model/geometry.hpp"

namespace korva::report {

namespace {

// The sixteenth row lies at y = 358 - 20 * 15 = 58 and the line about further panels at 34, so
// more rows would run towards the bottom of the page.
constexpr std::size_t kMaxCutListRows = 16;
// The drawing area spans x 50 to 792 and y 55 to 515, which keeps it below the title bar that
// starts at y = 540.
constexpr double kDrawingWidth = 742.0;
constexpr double kDrawingHeight = 460.0;
constexpr double kDrawingLeft = 50.0;
constexpr double kDrawingBottom = 55.0;
constexpr double kMm2PerM2 = 1'000'000.0;
constexpr std::string_view kTextColour = "0.1 0.12 0.16 rg";

std::string pt(double v) { return pdf_number(v, 2); }

// The line feed keeps these operators apart from whatever is appended next.
void raw(std::string& c, std::string_view operators) {
    c += operators;
    c.push_back('\n');
}

// Takes page points with x and y at the lower-left corner. The style's colours and line width stay
// in force after the call; paint is the closing operator, such as B to fill and stroke.
void box(std::string& c, std::string_view style, double x, double y, double w, double h,
         std::string_view paint) {
    c += fmt::format("{} {} {} {} {} re {}\n", style, pt(x), pt(y), pt(w), pt(h), paint);
}

// The outline path of a piece placed at its position, filled and stroked.
void draw_outline(std::string& c, const DrawingFrame& f, Mm x, Mm y, Mm width, Mm height,
                  std::span<const VoidRect> cutouts) {
    const auto outline = model::drawing_layout(x, y, width, height, cutouts);
    // An empty outline would leave the closing operators below without a path.
    if (outline.empty()) return;
    bool first = true;
    for (const model::OutlinePoint& v : outline) {
        // The first point starts the path with m, the others extend it with l.
        c += fmt::format("{} {} {} ", pt(f.page_x(static_cast<double>(v.x))),
                         pt(f.page_y(static_cast<double>(v.y))), first ? "m" : "l");
        first = false;
    }
    // h closes the path back to its first point and B fills and strokes it in the colours the
    // caller has set.
    c += "h B\n";
}

// A label of a drawing: written after every shape of the drawing, so nothing paints over it.
struct DrawnLabel {
    std::string text;
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
};

constexpr double kLabelSize = 7.5;
constexpr double kVoidLabelSize = 7.0;
constexpr double kMinLabelSize = 5.0;  // the smallest size still read at the saw
constexpr double kLabelPadding = 1.5;

// The first of `texts` (longest first) that fits inside the box (sheet millimetres) at `size`, or
// smaller down to the legible minimum, centred in it; none fits: nothing is written. A label is
// never cut short: a clipped size reads as a wrong size.
std::optional<DrawnLabel> fit_label(const DrawingFrame& f, double x, double y, double width, double height,
                                    std::initializer_list<std::string> texts, double size) {
    // The box on the page, kept within the drawing.
    const double left = std::max(f.page_x(x), f.origin_x) + kLabelPadding;
    const double right = std::min(f.page_x(x + width), f.page_x(0) + f.scale * f.sheet_width) - kLabelPadding;
    const double top = std::min(f.page_y(y), f.page_y(0)) - kLabelPadding;
    const double bottom = std::max(f.page_y(y + height), f.origin_y) + kLabelPadding;
    // Written as a negation so that an edge that is not a number, as a zero-sized sheet can give,
    // also ends here: such a value fails both comparisons.
    if (!(right > left && top > bottom)) return std::nullopt;
    const double line = kTextAscent + kTextDescent;
    // The order of the texts is the order of preference: the first that fits at the minimum size
    // is taken, even if a shorter one could be drawn larger.
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        // Width grows in step with size, so measuring once at size 1 gives the largest fitting
        // size by division.
        const double unit_width = text_width(text, 1.0);
        if (unit_width <= 0) continue;
        // A text 5 times as wide as its size in a space of 33.4 points could be 6.68 high; if the
        // height allows that too, it is drawn at 6.6. Rounding down matters, since write_text
        // would otherwise round to 6.7 and overrun the space.
        const double fitted = std::min({size, (right - left) / unit_width, (top - bottom) / line});
        if (fitted < kMinLabelSize) continue;
        const double drawn = std::floor(fitted * 10) / 10;  // the size as the stream writes it
        const double cx = (left + right) / 2;
        const double cy = (top + bottom) / 2;
        // Text reaches 0.75 of its size above the baseline and 0.21 below, so its middle lies 0.27
        // above it. The baseline is lowered by that much to centre the text: 1.35 points at size
        // 5.
        return DrawnLabel{text, cx - unit_width * drawn / 2, cy - (kTextAscent - kTextDescent) * drawn / 2, drawn};
    }
    return std::nullopt;
}

std::optional<DrawnLabel> fit_label(const DrawingFrame& f, const text::CaptionBox& b,
                                    std::initializer_list<std::string> texts, double size) {
    return fit_label(f, static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.width),
                     static_cast<double>(b.height), texts, size);
}

// One colour serves the whole list. The pen stays regular because fit_label measured in that font;
// bold letters could overrun the box.
void write_labels(std::string& c, std::string_view colour, const std::vector<DrawnLabel>& labels) {
    if (labels.empty()) return;
    raw(c, colour);
    for (const DrawnLabel& l : labels) write_text(c, l.text, {.x = l.x, .y = l.y, .size = l.size});
}

// A label that did not fit is dropped, and its shape stays without text.
void add_label(std::vector<DrawnLabel>& labels, std::optional<DrawnLabel> label) {
    if (label) labels.push_back(std::move(*label));
}

// The list is looked at first, so two or more cutouts decide the type whatever the single cutout
// holds. One list entry and a single cutout count as the same type.
std::string_view panel_type(const PanelSpec& p) {
    if (p.cutouts.size() >= 2) return "Coklu-Kertme";
    if (p.cutouts.size() == 1 || p.cutout.has_value()) return "L/U-Kertme";
    return "Dikdortgen";
}

// Without new sheets the cost is zero, whatever total_cost says. Usage entries are summed when
// there are any: 3 sheets at 40 and 2 at 25 give 170. Otherwise total_cost stands in.
double new_sheet_cost(const OptimizationResult& r) {
    if (r.total_sheets == 0) return 0.0;
    if (r.sheet_usage.empty()) return r.total_cost;
    double cost = 0.0;
    for (const SheetUsageSummary& u : r.sheet_usage) cost += u.unit_cost * u.count;
    return cost;
}

std::string summary_page(const OptimizationResult& r, const StockSheet& sheet,
                         std::size_t page_count) {
    std::string c;
    write_page_header(c, "KORVA by Velmar - Kesim ve Panelizasyon Raporu", 1, page_count);
    raw(c, "0.95 0.97 0.99 rg 0.78 0.83 0.89 RG 0.8 w 40 430 762 90 re B");
    // The box leaves its own light fill as the colour; the texts are the report's dark.
    raw(c, kTextColour);
    write_text(c, "Stok Plaka ve Genel Ozet", {.x = 56, .y = 500, .size = 12, .bold = true});
    write_text(
        c,
        fmt::format("Plaka: {} x {} mm | Kerf: {} mm | Kenar Temizleme: {} mm | Damar Yonu: {}",
                    sheet.width, sheet.height, sheet.kerf, sheet.edge_trim,
                    sheet.has_grain ? "Kilitli" : "Serbest"),
        {.x = 56, .y = 480, .size = 10});
    // The percent sign comes before the number, as Turkish writes it; the formatter treats it as
    // plain text.
    write_text(
        c,
        fmt::format("Yeni Plaka: {} adet (Tam Plaka: {}) | Artan: {} adet | Fire (Cop / Kesim "
                    "/ Brut): %{:.2f} / %{:.2f} / %{:.2f}",
                    r.total_sheets, r.uncut_full_sheets, r.used_offcuts_count, r.true_scrap_percent,
                    r.cutting_waste_percent, r.total_waste_percent),
        {.x = 56, .y = 462, .size = 10});
    const double cost = new_sheet_cost(r);
    // From two usage entries on, the line lists the sheets used and leaves out the panel count,
    // which the other form shows.
    const std::string totals =
        r.sheet_usage.size() >= 2
            ? fmt::format("Plaka Dagilimi: {} | Sablon: {} | Toplam Kesim: {} ({:.1f} m) | Yeni "
                          "Plaka Tutari: {:.2f}",
                          fmt::join(collect_rows(r.sheet_usage), ", "), r.templates.size(),
                          r.total_cuts, r.total_cut_length_m, cost)
            : fmt::format("Sablon: {} | Panel: {} | Toplam Kesim: {} ({:.1f} m) | Yeni Plaka "
                          "Tutari: {:.2f}",
                          r.templates.size(), r.panels.size(), r.total_cuts, r.total_cut_length_m,
                          cost);
    write_text(c, totals, {.x = 56, .y = 444, .size = 10});

    raw(c, kTextColour);
    write_text(c, "Kesim Listesi", {.x = 40, .y = 404, .size = 12, .bold = true});
    raw(c, "0.12 0.16 0.23 rg 40 378 762 20 re f");
    raw(c, "1 1 1 rg");
    // These x positions are repeated in the row loop below, so a column has to be moved in both
    // places.
    const std::pair<double, std::string_view> heads[] = {
        {48, "Panel ID"}, {210, "Tip"},           {310, "Olcu (mm)"},
        {450, "Adet"},    {540, "Net Alan (m2)"}, {670, "Dondurme"}};
    for (const auto& [x, head] : heads)
        write_text(c, head, {.x = x, .y = 384, .size = 9, .bold = true});

    const std::size_t shown = std::min(r.panels.size(), kMaxCutListRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const PanelSpec& p = r.panels[i];
        const double y = 358.0 - 20.0 * static_cast<double>(i);
        // Every second row gets a light stripe, painted before its text so the text stays on top.
        // For i = 1 the text sits at y = 338 and the stripe covers 333 to 352.
        if (i % 2 == 1) c += fmt::format("0.96 0.97 0.98 rg 40 {} 762 19 re f\n", pt(y - 5));
        // Needed in each row: the white of the column heads or the light fill of a stripe would
        // otherwise colour the text.
        raw(c, kTextColour);
        // The area becomes a double before it is multiplied, so a large quantity cannot overflow
        // an integer. 5 pieces of 240,000 mm2 give 1.200 m2.
        const double net_m2 =
            static_cast<double>(model::piece_net_area(p)) * p.quantity / kMm2PerM2;
        write_text(c, p.id, {.x = 48, .y = y, .size = 9});
        write_text(c, panel_type(p), {.x = 210, .y = y, .size = 9});
        write_text(c, fmt::format("{} x {}", p.width, p.height), {.x = 310, .y = y, .size = 9});
        write_text(c, std::to_string(p.quantity), {.x = 450, .y = y, .size = 9});
        write_text(c, fmt::format("{:.3f}", net_m2), {.x = 540, .y = y, .size = 9});
        write_text(c, p.rotatable ? "Serbest" : "Sabit", {.x = 670, .y = y, .size = 9});
    }
    // Panels beyond the limit are only counted: 20 panels show 16 rows and a line for the other 4.
    if (r.panels.size() > kMaxCutListRows) {
        const double y = 358.0 - 20.0 * static_cast<double>(kMaxCutListRows);
        write_text(c, fmt::format("... ve {} panel tipi daha", r.panels.size() - kMaxCutListRows),
                   {.x = 48, .y = y - 4, .size = 9});
    }
    return c;
}

std::string template_page(const CuttingTemplate& t, const StockSheet& sheet,
                          std::size_t page_number, std::size_t page_count) {
    // Same fallback as make_label, so with the same main sheet the page and the labels show one
    // size.
    const Mm W = t.sheet_width != 0 ? t.sheet_width : sheet.width;
    const Mm H = t.sheet_height != 0 ? t.sheet_height : sheet.height;
    std::string c;
    write_page_header(
        c,
        fmt::format("{}Kesim Sablonu {} ({} x {} mm, Tekrar: x{}, Fire: %{:.2f}, Kullanilabilir "
                    "Artan: {:.3f} m2)",
                    t.is_offcut ? "[ARTAN PARCA] " : "", t.template_id, W, H, t.repeat_count,
                    t.waste_percent, static_cast<double>(t.usable_offcut_area_mm2) / kMm2PerM2),
        page_number, page_count);
    const DrawingFrame f = drawing_frame(W, H);
    // The sheet goes first because it is filled and would cover anything drawn earlier.
    box(c, "0.95 0.97 0.99 rg 0.25 0.32 0.42 RG 1.2 w", f.origin_x, f.origin_y, f.scale * W,
        f.scale * H, "B");
    // An offcut shows no trim. Otherwise the template's own value wins, and a stored zero counts
    // as a value, so it hides the line even when the sheet has a trim.
    const std::uint64_t trim = t.is_offcut ? 0 : t.edge_trim.value_or(sheet.edge_trim);
    // The trimmed area must keep a positive size, as the unsigned subtraction below would wrap. A
    // trim of 10 leaves 2780 of 2800, while a sheet 15 wide gets no trim line.
    if (trim > 0 && 2 * trim < W && 2 * trim < H) {
        const double t_pt = f.scale * static_cast<double>(trim);
        // q and Q confine the dashes and the colour to this rectangle, so the piece outlines that
        // follow are solid again.
        c += fmt::format("q [4 3] 0 d 0.85 0.55 0.05 RG 0.8 w {} {} {} {} re S Q\n",
                         pt(f.origin_x + t_pt), pt(f.origin_y + t_pt),
                         pt(f.scale * static_cast<double>(W - 2 * trim)),
                         pt(f.scale * static_cast<double>(H - 2 * trim)));
    }
    std::vector<DrawnLabel> labels;
    for (const PlacedPiece& p : t.placements) {
        raw(c, "0.73 0.90 0.99 rg 0.02 0.41 0.63 RG 0.9 w");
        draw_outline(c, f, p.x, p.y, p.width, p.height, model::piece_cutouts(p));
        const text::CaptionBox b = text::caption_box(p);
        // From full to bare: the caption, cut number with panel id, then the cut number alone. A
        // piece too small even for the last gets no text.
        add_label(labels, fit_label(f, b,
                                    {text::piece_caption(p), fmt::format("#{} {}", p.cut_order, p.panel_id),
                                     fmt::format("#{}", p.cut_order)},
                                    kLabelSize));
    }
    // The cut lines run over the filled pieces but under the labels, which is why the labels are
    // held back until here.
    if (t.bsp_tree.has_value()) draw_cut_tree(c, f, *t.bsp_tree);
    write_labels(c, "0.06 0.09 0.16 rg", labels);
    return c;
}

std::string assembly_page(const AssemblyMap& map, std::size_t page_number,
                          std::size_t page_count) {
    std::string c;
    write_page_header(c,
                      fmt::format("Montaj Haritasi: {} ({} x {} mm, Parca: {}, Bosluk: {})",
                                  map.area_name, map.width, map.height, map.placements.size(),
                                  map.voids.size()),
                      page_number, page_count);
    const DrawingFrame f = drawing_frame(map.width, map.height);
    box(c, "0.96 0.98 0.98 rg 0.25 0.32 0.42 RG 1.2 w", f.origin_x, f.origin_y,
        f.scale * map.width, f.scale * map.height, "B");
    std::vector<DrawnLabel> labels;
    for (const AssemblyPlacement& p : map.placements) {
        raw(c, "0.75 0.94 0.90 rg 0.05 0.58 0.53 RG 0.9 w");
        draw_outline(c, f, p.x, p.y, p.width, p.height, model::piece_cutouts(p));
        // An empty mount code counts as none. The caption is then the panel id alone, and the
        // second text is empty, which fit_label skips.
        const bool coded = p.mount_code.has_value() && !p.mount_code->empty();
        const text::CaptionBox b = text::caption_box(p);
        add_label(labels, fit_label(f, b,
                                    {coded ? fmt::format("[{}] {}", *p.mount_code, p.panel_id) : p.panel_id,
                                     coded ? *p.mount_code : std::string()},
                                    kLabelSize));
    }
    // Kept apart from the piece labels because they are written in another colour. Both lists wait
    // until the voids are painted, since a void could cover a piece's label.
    std::vector<DrawnLabel> void_labels;
    for (const VoidRect& v : map.voids) {
        const double x = f.page_x(v.x);
        // box needs the lower-left corner, and y grows downwards on the sheet, so the void's far
        // edge in y is its bottom on the page. The cast makes the sum a double, so it cannot wrap.
        const double bottom = f.page_y(static_cast<double>(v.y) + v.height);
        box(c, "0.98 0.85 0.85 rg 0.82 0.18 0.22 RG 1.0 w", x, bottom, f.scale * v.width,
            f.scale * v.height, "B");
        add_label(void_labels, fit_label(f, v.x, v.y, v.width, v.height,
                                         {fmt::format("BOSLUK {}x{}", v.width, v.height),
                                          fmt::format("{}x{}", v.width, v.height)},
                                         kVoidLabelSize));
    }
    write_labels(c, "0.06 0.09 0.16 rg", labels);
    write_labels(c, "0.55 0.10 0.14 rg", void_labels);
    return c;
}

}  // namespace

// White is set for the title, then the report's dark text colour is restored, so a page can write
// text straight after its header.
void write_page_header(std::string& content, std::string_view title, std::size_t page_number,
                       std::size_t page_count) {
    raw(content, "0.07 0.11 0.18 rg 40 540 762 28 re f");
    raw(content, "1 1 1 rg");
    write_text(content, title, {.x = 52, .y = 550, .size = 11.5, .bold = true});
    write_text(content, fmt::format("Sayfa {} / {}", page_number, page_count),
               {.x = 725, .y = 550, .size = 9.5});
    raw(content, kTextColour);
}

// The smaller ratio becomes the scale, so the sheet fits both ways, and the space left over is
// halved to centre it. A 2800 x 2070 sheet gets 460 / 2070 = 0.222, is drawn 622.2 wide and starts
// at x = 59.9 + 50 = 109.9, y = 55.
DrawingFrame drawing_frame(Mm width, Mm height) {
    const double w = width;
    const double h = height;
    DrawingFrame f;
    f.scale = std::min(kDrawingWidth / w, kDrawingHeight / h);
    f.origin_x = (kDrawingWidth - f.scale * w) / 2 + kDrawingLeft;
    f.origin_y = (kDrawingHeight - f.scale * h) / 2 + kDrawingBottom;
    f.sheet_width = w;
    f.sheet_height = h;
    return f;
}

// Draws a node's own cut, then those of its two parts, and stops at nodes that are not splits.
// Both parts are dereferenced unchecked, so a split node must have both.
void draw_cut_tree(std::string& content, const DrawingFrame& f, const GuillotineNode& node) {
    const SplitNode* split = node.as_split();
    if (split == nullptr) return;
    const double c = split->cut_pos;
    const double x = split->x;
    const double y = split->y;
    // The cut position is a sheet coordinate, not an offset into the node. A vertical cut at 1300
    // in a node at y = 0 with height 600 runs from (1300, 0) to (1300, 600); a horizontal one
    // spans the node's width instead.
    double x1 = c, y1 = y, x2 = c, y2 = y + split->height;
    if (split->axis == CutAxis::HORIZONTAL) x1 = x, y1 = c, x2 = x + split->width, y2 = c;
    content += fmt::format("q [4 3] 0 d 0.93 0.25 0.29 RG 0.9 w {} {} m {} {} l S Q\n",
                           pt(f.page_x(x1)), pt(f.page_y(y1)), pt(f.page_x(x2)), pt(f.page_y(y2)));
    draw_cut_tree(content, f, *split->first);
    draw_cut_tree(content, f, *split->second);
}

// The total is needed before the first page is drawn, as each header prints it, so it must match
// the pushes below. Two templates and one map make 4 pages.
std::string write_report_pdf(const OptimizationResult& result, const StockSheet& sheet) {
    const std::size_t page_count = 1 + result.templates.size() + result.assembly_maps.size();
    std::vector<std::string> contents;
    contents.reserve(page_count);
    contents.push_back(summary_page(result, sheet, page_count));
    for (const CuttingTemplate& t : result.templates) {
        // The number of pages already made plus one is this page's number, so the first template
        // is page 2, and the maps carry on from the last template.
        contents.push_back(template_page(t, sheet, contents.size() + 1, page_count));
    }
    for (const AssemblyMap& map : result.assembly_maps) {
        contents.push_back(assembly_page(map, contents.size() + 1, page_count));
    }
    return assemble_pdf_file(collect_page_rows(contents));
}

}  // namespace korva::report
