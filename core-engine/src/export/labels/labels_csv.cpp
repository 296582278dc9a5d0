/*
 * Writes labels as CSV rows, one field array per label, in the same order as the label sheets.
 * Titles and area names pass through user_text first and every field then through append_field, so
 * the formula quote ends up inside any CSV quoting.
 */
#include "export/labels/labels_csv.hpp"

#include <fmt/format.h>

#include <string_view>

#include "export/labels/label_texts.hpp"
#include "json/record.hpp"

namespace korva::labels {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A spreadsheet runs a cell that starts like this as a formula; a leading quote keeps user text
// (titles, area names) as text.
bool starts_like_formula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

void append_field(std::string& row, std::string_view field) {
    // Quotes are added only when a comma, quote or line break would split or confuse the field;
    // inside them a quote is doubled, so 5" x 3" becomes "5"" x 3""".
    if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
        row += field;
        return;
    }
    row.push_back('"');
    for (char c : field) {
        if (c == '"') row.push_back('"');
        row.push_back(c);
    }
    row.push_back('"');
}

std::string user_text(std::string_view field) {
    return starts_like_formula(field) ? "'" + std::string(field) : std::string(field);
}

std::string_view shape_name(const PartLabel& label) {
    if (label.cutouts.size() >= 2) return "MULTI_NOTCH";
    if (label.cutouts.size() == 1 || label.cutout.has_value()) return "NOTCHED";
    return "RECT";
}

}  // namespace

std::string write_labels_csv(const std::vector<PartLabel>& labels,
                             const LabelExportOptions& options) {
    // Trimming comes first, so a formula sign behind leading spaces is still found at the front.
    const std::string title = user_text(trimmed(options.project_title));
    std::string out;
    out += kByteOrderMark;
    out += kLabelsCsvHeader;
    out.push_back('\n');
    // The sorted temporary stays alive for the whole loop, so l remains valid.
    for (const PartLabel& l : ordered_labels(labels, options.sort_order)) {
        // The entries must match the column order of kLabelsCsvHeader; a new column needs a change
        // in both places.
        const std::string fields[] = {
            l.serial_code,
            l.mount_code,
            title,
            l.area_code,
            user_text(l.area_name),
            std::to_string(l.area_copy),
            std::to_string(l.area_total_copies),
            std::to_string(l.area_x),
            std::to_string(l.area_y),
            l.template_id,
            std::to_string(l.sheet_copy),
            std::to_string(l.sheet_repeat_count),
            std::to_string(l.cut_order),
            l.is_offcut ? "OFFCUT" : "FRESH_SHEET",
            fmt::format("{}x{}", l.sheet_width, l.sheet_height),
            l.panel_id,
            std::to_string(l.width),
            std::to_string(l.height),
            size_text(l.width, l.height, options.unit_system),
            l.rotated ? "true" : "false",
            std::string(json::enum_name(l.grain_direction)),
            std::string(shape_name(l)),
        };
        bool first = true;
        for (const std::string& field : fields) {
            if (!first) out.push_back(',');
            append_field(out, field);
            first = false;
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace korva::labels
