/*
 * Builds the SVG text of one cutting template by appending to a single string, back to front:
 * sheet, trim rectangle, pieces with their captions, then cut lines. SVG paints later elements
 * over earlier ones, so the order of the appends decides what stays visible. Caption text passes
 * through xml_escaped before it enters the markup, while numbers are formatted directly.
 */
#include "export/svg/template_svg.hpp"

#include <fmt/format.h>

#include "export/svg/point_texts.hpp"
#include "export/text/piece_caption.hpp"
#include "export/text/utf8_chars.hpp"
#include "model/geometry.hpp"

namespace korva::svg {

namespace {

// Walks the cut tree depth first; a node that is not a split ends the recursion. cut_pos is used
// as an absolute sheet coordinate, not as an offset from the split's x or y.
void append_cut_lines(std::string& out, const GuillotineNode& node) {
    const SplitNode* split = node.as_split();
    if (split == nullptr) return;
    const std::uint64_t x = split->x;
    const std::uint64_t y = split->y;
    const std::uint64_t c = split->cut_pos;
    constexpr std::string_view kStyle = R"(stroke="#ef4444" stroke-width="2" stroke-dasharray="12,8")";
    if (split->axis == CutAxis::VERTICAL) {
        out += fmt::format("  <line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" {} />\n", c, y, c,
                           y + split->height, kStyle);
    } else {
        out += fmt::format("  <line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" {} />\n", x, c,
                           x + split->width, c, kStyle);
    }
    append_cut_lines(out, *split->first);
    append_cut_lines(out, *split->second);
}

}  // namespace

std::string xml_escaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // next_char moves pos, so the start is kept to copy the character's original bytes below.
        const std::size_t start = pos;
        const char32_t c = text::next_char(text, pos);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default:
            // XML allows no other control characters, no U+FFFE or U+FFFF and no broken bytes.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
                out.push_back(' ');
            } else if (c == text::kReplacementChar) {
                // Reached for a broken byte and for a U+FFFD already in the text; both come out as
                // its three UTF-8 bytes.
                out += "\xEF\xBF\xBD";
            } else {
                out.append(text.substr(start, pos - start));
            }
        }
    }
    return out;
}

std::string write_template_svg(const CuttingTemplate& t, const StockSheet& sheet) {
    // A template size of 0 means it has none of its own, and the stock sheet's is used.
    const Mm W = t.sheet_width != 0 ? t.sheet_width : sheet.width;
    const Mm H = t.sheet_height != 0 ? t.sheet_height : sheet.height;
    // An offcut has no trim, even when the template or the sheet gives one.
    const Mm trim = t.is_offcut ? 0 : t.edge_trim.value_or(sheet.edge_trim);

    std::string out;
    out += fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} {}\" width=\"{}\" "
        "height=\"{}\">\n",
        W, H, W, H);
    out += fmt::format(
        "  <rect x=\"0\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"#f8fafc\" stroke=\"#334155\" "
        "stroke-width=\"2\" />\n",
        W, H);
    // Trim 10 on a 2800 x 2070 sheet leaves 2780 x 2050. Trim 50 on a side of 100 leaves nothing,
    // and the test below then skips the rectangle instead of drawing one without a size.
    const std::uint64_t twice_trim = 2 * static_cast<std::uint64_t>(trim);
    if (trim > 0 && twice_trim < W && twice_trim < H) {
        out += fmt::format(
            "  <rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"#f59e0b\" "
            "stroke-width=\"2\" stroke-dasharray=\"10,6\" />\n",
            trim, trim, W - twice_trim, H - twice_trim);
    }
    for (const PlacedPiece& p : t.placements) {
        const auto points = point_texts(
            model::drawing_layout(p.x, p.y, p.width, p.height, model::piece_cutouts(p)));
        out += fmt::format(
            "  <polygon points=\"{}\" fill=\"#bae6fd\" stroke=\"#0369a1\" stroke-width=\"2\" />\n",
            fmt::join(points, " "));
        const text::CaptionBox box = text::caption_box(p);
        out += fmt::format(
            "  <text x=\"{}\" y=\"{}\" font-size=\"34\" text-anchor=\"middle\" "
            "dominant-baseline=\"middle\" fill=\"#0f172a\">{} ({}x{})</text>\n",
            box.centre_x(), box.centre_y(), xml_escaped(text::piece_caption(p), false), p.width,
            p.height);
    }
    if (t.bsp_tree.has_value()) append_cut_lines(out, *t.bsp_tree);
    out += "</svg>\n";
    return out;
}

}  // namespace korva::svg
