// Fuzz target of the export writers: the input bytes become records (ids, names, sizes, cut
// trees, labels, plans) and every writer must give a file that passes the cheap structural
// checks: PDF cross-reference offsets and stream lengths, DXF group pairs and sections,
// well-formed SVG, the CSV header.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/dxf/template_dxf.hpp"
#include "export/labels/label_sheets.hpp"
#include "export/labels/labels_csv.hpp"
#include "export/report/report_pdf.hpp"
#include "export/svg/template_svg.hpp"
#include "export/text/utf8_chars.hpp"

namespace {

using namespace korva;

// Turns the fuzz input into typed values, one byte or more at a time. Past the end it goes on
// giving zeros, so even an empty input builds whole records and the builders need no failure path.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool flag() { return (u8() & 1) != 0; }
    // One byte is used, so the result can't pass 255 however large n is. An n of 0 is answered
    // without reading, which avoids a division by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : u8() % n; }

    // Mostly workshop sizes, sometimes 0 or the top of the range.
    Mm mm() {
        // The first byte picks the range: 0, the top 256 values, 0 to 255, or up to 4095 from two
        // bytes. In the last, a high byte of 200 and a low one of 37 give 3200 + 5 = 3205.
        switch (u8() % 8) {
        case 0: return 0;
        case 1: return kMaxMm - u8();
        case 2: return u8();
        default: return static_cast<Mm>(u8()) * 16 + u8() % 16;
        }
    }

    double real() {
        // Covers zero, negatives (with -0.0 among them), huge values up to 2.55e32 and sevenths,
        // whose decimals don't end and so test rounding. NaN and infinity don't occur.
        switch (u8() % 4) {
        case 0: return 0.0;
        case 1: return -static_cast<double>(u8());
        case 2: return 1e30 * u8();
        default: return u8() / 7.0;
        }
    }

    std::string text() {
        // Mixes characters with a meaning in SVG, PDF or CSV with controls, multi-byte letters and
        // broken UTF-8, so that each writer's escaping is put to work.
        static constexpr std::string_view kPieces[] = {
            "A", "1", "-", " ", "<", ">", "&", "\"", "'", "(", ")", "\\", ",", "=", "\t", "\r", "\n",
            "\x01", "\x7F", "ç", "ı", "Ş", "×", "₺", "→", "ж", "م", "😀", "\xC3", "\xE2\x82", "\xFF",
            "&amp;", "]]>", "\xEF\xBF\xBE"};
        std::string out;
        const std::size_t length = below(14);
        for (std::size_t i = 0; i < length; ++i) out += kPieces[below(std::size(kPieces))];
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::vector<VoidRect> cutouts(Bytes& in) {
    std::vector<VoidRect> out(in.below(4));
    // Braces evaluate from left to right, so the bytes are used in field order.
    for (VoidRect& v : out) v = VoidRect{in.text(), in.mm(), in.mm(), in.mm(), in.mm()};
    return out;
}

GuillotineNode tree(Bytes& in, int depth) {
    const Rect r{in.mm(), in.mm(), in.mm(), in.mm()};
    // Splits stop after depth 5, which holds a tree to 64 leaves. Once the input runs out the kind
    // is 0, a piece, so the recursion also ends there.
    const std::size_t kind = depth > 5 ? in.below(2) : in.below(3);
    if (kind == 0) return GuillotineNode::piece(r, in.text(), in.flag());
    if (kind == 1) return GuillotineNode::waste(r);
    const CutAxis axis = in.flag() ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
    const Mm cut = in.mm();
    const Mm kerf = in.u8() % 8;
    // The first child is built in its own statement so that its bytes are read before the
    // second's; as two arguments of one call their order would be open. Rectangles and cuts are
    // drawn independently, so children need not fit their parent.
    GuillotineNode first = tree(in, depth + 1);
    return GuillotineNode::split(r, axis, cut, kerf, std::move(first), tree(in, depth + 1));
}

CuttingTemplate cutting_template(Bytes& in) {
    CuttingTemplate t;
    t.template_id = in.text();
    t.repeat_count = in.u8();
    t.sheet_width = in.mm();
    t.sheet_height = in.mm();
    t.is_offcut = in.flag();
    if (in.flag()) t.edge_trim = in.mm();
    t.waste_percent = in.real();
    // The cast comes before the product, so the multiplication is done in the area type.
    t.usable_offcut_area_mm2 = static_cast<Mm2>(in.mm()) * in.mm();
    t.placements.resize(in.below(7));
    for (PlacedPiece& p : t.placements) {
        p.panel_id = in.text();
        p.x = in.mm(), p.y = in.mm(), p.width = in.mm(), p.height = in.mm();
        p.cut_order = in.u8();
        p.cutouts = cutouts(in);
        // The single cutout is drawn apart from the list, so a piece may have either, both or
        // neither.
        if (in.flag()) p.cutout = VoidRect{in.text(), in.mm(), in.mm(), in.mm(), in.mm()};
        p.assigned_codes.resize(in.below(4));
        for (std::string& code : p.assigned_codes) code = in.text();
    }
    if (in.flag()) t.bsp_tree = tree(in, 0);
    return t;
}

StockSheet stock_sheet(Bytes& in) {
    StockSheet s;
    s.id = in.text();
    s.width = in.mm(), s.height = in.mm(), s.kerf = in.u8() % 10, s.edge_trim = in.mm();
    s.has_grain = in.flag();
    return s;
}

std::vector<PartLabel> part_labels(Bytes& in) {
    std::vector<PartLabel> out(in.below(45));
    for (PartLabel& l : out) {
        // Half of the area codes get a leading A; the rest are free text.
        l.serial_code = in.text(), l.mount_code = in.text(), l.area_code = in.flag() ? "A" + in.text() : in.text();
        l.area_name = in.text(), l.template_id = in.text(), l.panel_id = in.text();
        l.area_copy = in.u8(), l.area_total_copies = in.u8(), l.area_x = in.mm(), l.area_y = in.mm();
        l.sheet_copy = in.u8(), l.sheet_repeat_count = in.u8(), l.cut_order = in.mm();
        l.is_offcut = in.flag(), l.rotated = in.flag();
        l.width = in.mm(), l.height = in.mm();
        l.grain_direction = static_cast<GrainDirection>(in.below(4));
        l.cutouts = cutouts(in);
        if (in.flag()) l.cutout = VoidRect{in.text(), in.mm(), in.mm(), in.mm(), in.mm()};
    }
    return out;
}

// Totals are drawn separately from the lists they would sum up, so the report writer can't count
// on them agreeing.
OptimizationResult result(Bytes& in) {
    OptimizationResult r;
    r.total_sheets = in.u8(), r.uncut_full_sheets = in.u8(), r.used_offcuts_count = in.u8();
    r.true_scrap_percent = in.real(), r.cutting_waste_percent = in.real();
    r.total_waste_percent = in.real(), r.total_cost = in.real(), r.total_cut_length_m = in.real();
    r.panels.resize(in.below(20));
    for (PanelSpec& p : r.panels) {
        p.id = in.text(), p.width = in.mm(), p.height = in.mm(), p.quantity = in.mm();
        p.rotatable = in.flag(), p.cutouts = cutouts(in);
    }
    r.templates.resize(in.below(3));
    for (CuttingTemplate& t : r.templates) t = cutting_template(in);
    r.assembly_maps.resize(in.below(3));
    for (AssemblyMap& m : r.assembly_maps) {
        m.area_name = in.text(), m.width = in.mm(), m.height = in.mm();
        m.placements.resize(in.below(4));
        for (AssemblyPlacement& p : m.placements) {
            p.panel_id = in.text(), p.x = in.mm(), p.y = in.mm(), p.width = in.mm(), p.height = in.mm();
            p.cutouts = cutouts(in);
            if (in.flag()) p.mount_code = in.text();
        }
        m.voids = cutouts(in);
    }
    r.sheet_usage.resize(in.below(3));
    for (SheetUsageSummary& u : r.sheet_usage) u = {in.text(), in.mm(), in.mm(), in.mm(), in.real()};
    return r;
}

// Traps rather than asserting, so the checks also hold in builds with NDEBUG and the fuzzer
// records the input.
void require(bool ok) {
    if (!ok) __builtin_trap();
}

// Reads up to the first character that is no digit and needs at least one. Leading zeros are fine:
// a table entry starting 0000000123 gives 123.
std::size_t number_at(std::string_view s, std::size_t pos) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(s.data() + pos, s.data() + s.size(), value);
    require(error == std::errc{} && end != s.data() + pos);
    return value;
}

// Every cross-reference entry points at its object, every stream is as long as it says.
void check_pdf(std::string_view pdf) {
    require(pdf.starts_with("%PDF-1.4\n") && pdf.ends_with("\n%%EOF\n"));
    const std::size_t start = pdf.rfind("startxref\n");
    require(start != std::string_view::npos);
    // 10 is the length of the marker with its newline. An offset past the end of the file makes
    // substr throw, which stops the run too.
    const std::size_t xref = number_at(pdf, start + 10);
    require(pdf.substr(xref, 7) == "xref\n0 ");
    const std::size_t count = number_at(pdf, xref + 7);
    // Steps over the rest of the count line and then over entry 0, which stands for no object.
    // Entries are 20 bytes each, so the loop can walk them by adding.
    std::size_t entry = pdf.find('\n', xref + 7) + 1 + 20;
    for (std::size_t n = 1; n < count; ++n, entry += 20) {
        const std::size_t offset = number_at(pdf, entry);
        const std::string head = std::to_string(n) + " 0 obj\n";
        require(pdf.substr(offset, head.size()) == head);
        // Only objects whose dictionary opens with the length are checked as streams; the 11 below
        // skips that text and its space.
        if (pdf.substr(offset + head.size(), 10) == "<< /Length") {
            const std::size_t length = number_at(pdf, offset + head.size() + 11);
            const std::size_t body = pdf.find(">>\nstream\n", offset) + 10;
            // The end marker must sit exactly where the stated length puts it, so a length wrong
            // by one byte fails.
            require(pdf.substr(body + length, 11) == "\nendstream\n");
        }
    }
    // After the loop the position is just past the last entry, so finding the trailer here shows
    // that the stated count matches the table.
    require(pdf.substr(entry, 8) == "trailer\n");
}

// Group code lines are integers, every line ends in CR LF, sections pair up, EOF ends it.
void check_dxf(std::string_view dxf) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < dxf.size();) {
        const std::size_t end = dxf.find("\r\n", pos);
        require(end != std::string_view::npos);
        const std::string_view line = dxf.substr(pos, end - pos);
        // The search stops at CR LF pairs, so a lone CR or LF from a name would still be inside
        // the line; it would shift the pairs after it.
        require(line.find_first_of("\r\n") == std::string_view::npos);
        lines.push_back(line);
        pos = end + 2;
    }
    // Lines come as a group code and its value, so an odd count means one of them is lost.
    require(lines.size() % 2 == 0 && lines.size() >= 2);
    int open_sections = 0;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        int code = 0;
        const auto [end, error] = std::from_chars(lines[i].data(), lines[i].data() + lines[i].size(), code);
        // The number must fill the whole line; from_chars skips no blanks, so a padded code fails.
        require(error == std::errc{} && end == lines[i].data() + lines[i].size());
        if (code != 0) continue;
        // Only values under code 0 count, so a text that happens to read SECTION changes nothing.
        // The counter may only go 0, 1, 0: a nested section would make it 2 and a stray end -1.
        if (lines[i + 1] == "SECTION") require(++open_sections == 1);
        if (lines[i + 1] == "ENDSEC") require(--open_sections == 0);
    }
    require(open_sections == 0 && lines[lines.size() - 2] == "0" && lines.back() == "EOF");
}

bool valid_utf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        // A broken sequence decodes to the replacement character, but so does a real one in the
        // text. The source bytes at the saved start tell them apart.
        if (text::next_char(s, pos) == text::kReplacementChar && s.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

// Tags nest, attribute values are quoted, & starts an entity, < only opens a tag.
void check_svg(std::string_view svg) {
    require(valid_utf8(svg));
    std::vector<std::string_view> open;
    std::size_t pos = 0;
    bool closed_root = false;
    // Four entities are accepted. A writer that starts using another, such as a numeric one, fails
    // until it is added here.
    auto entity_at = [&](std::size_t at) {
        for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;"}) {
            if (svg.substr(at, e.size()) == e) return true;
        }
        return false;
    };
    while (pos < svg.size()) {
        const char c = svg[pos];
        if (c == '&') {
            require(entity_at(pos));
            // One step is enough, since the rest of the entity passes as plain text.
            ++pos;
            continue;
        }
        // Stricter than XML, which mostly allows a bare > in text; the writers must escape it.
        if (c == '>') __builtin_trap();
        if (c != '<') {
            // After the root has closed, only newlines may follow.
            require(!closed_root || c == '\n');
            ++pos;
            continue;
        }
        require(!closed_root);
        const bool closing = svg.substr(pos, 2) == "</";
        std::size_t i = pos + (closing ? 2 : 1);
        // An XML declaration gets past this point but fails below, as its ?> is read as a bad
        // attribute name.
        const std::size_t name_end = svg.find_first_of(" />", i);
        require(name_end != std::string_view::npos && name_end > i);
        const std::string_view name = svg.substr(i, name_end - i);
        i = name_end;
        for (;;) {
            while (i < svg.size() && svg[i] == ' ') ++i;
            require(i < svg.size());
            if (svg[i] == '>' || svg.substr(i, 2) == "/>") break;
            // A closing tag may hold nothing after its name but spaces.
            require(!closing);
            const std::size_t eq = svg.find("=\"", i);
            // The name runs up to the next equals sign and quote. Markup or a space in between
            // means an attribute without a quoted value, or that the search ran into a later tag.
            require(eq != std::string_view::npos && svg.substr(i, eq - i).find_first_of("<>&\" ") == std::string_view::npos);
            const std::size_t value_end = svg.find('"', eq + 2);
            require(value_end != std::string_view::npos);
            for (std::size_t v = eq + 2; v < value_end; ++v) {
                require(svg[v] != '<' && (svg[v] != '&' || entity_at(v)));
            }
            i = value_end + 1;
        }
        const bool empty = svg[i] == '/';
        if (closing) {
            require(!open.empty() && open.back() == name);
            open.pop_back();
            closed_root = open.empty();
        } else if (empty) {
            // A self-closed tag needs an open parent, so it can't be the root.
            require(!open.empty());
        } else {
            open.push_back(name);
        }
        pos = i + (empty ? 2 : 1);
    }
    // Also fails an empty file and one that ends with tags still open.
    require(closed_root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One reader feeds all the records in turn, so adding or moving a read shifts the meaning of
    // every later byte and of stored inputs.
    Bytes in(data, size);
    const CuttingTemplate t = cutting_template(in);
    const StockSheet sheet = stock_sheet(in);
    check_svg(svg::write_template_svg(t, sheet));
    check_dxf(dxf::write_template_dxf(t, sheet, in.flag()));

    const std::vector<PartLabel> list = part_labels(in);
    LabelExportOptions options;
    // The casts check nothing, so these bounds decide which values the writers see; an enumerator
    // beyond its bound goes untested.
    options.preset = static_cast<LabelFormatPreset>(in.below(4));
    options.sort_order = static_cast<LabelSortOrder>(in.below(2));
    options.unit_system = static_cast<LabelUnitSystem>(in.below(3));
    options.language = static_cast<LabelLanguage>(in.below(6));
    options.include_barcode = in.flag();
    options.project_title = in.text();
    check_pdf(labels::write_label_sheets_pdf(list, options));
    const std::string csv = labels::write_labels_csv(list, options);
    // Only the byte order mark and the header line are checked; the rows are not.
    require(csv.starts_with(std::string("\xEF\xBB\xBF") + std::string(labels::kLabelsCsvHeader) + "\n"));

    check_pdf(report::write_report_pdf(result(in), sheet));
    return 0;
}
