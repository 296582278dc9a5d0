#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/report/pdf_page.hpp"
#include "model/labels.hpp"

namespace korva::labels {

// One label format in PDF points (origin at the page's lower-left corner).
struct LabelSheetFormat {
    double page_width = 0.0;
    double page_height = 0.0;
    std::size_t labels_per_page = 1;
    std::size_t columns = 1;
    double left_margin = 0.0;
    double top_margin = 0.0;
    double label_width = 0.0;
    double label_height = 0.0;
    double column_pitch = 0.0;
};

const LabelSheetFormat& label_sheet_format(LabelFormatPreset preset);

// The label cell of the k-th label of a page.
struct LabelCell {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
};
LabelCell label_cell(const LabelSheetFormat& format, std::size_t index_on_page);

// The label texts, in the options' language (RU and AR take the English wording).
std::string title_line(const PartLabel& label, std::string_view project_title,
                       LabelLanguage language, std::size_t limit);
std::string area_line(const PartLabel& label, std::size_t limit);
std::string cut_line(const PartLabel& label, LabelLanguage language);
// The cut line in at most `limit` characters: its words are dropped or shortened, never the
// step number (nor the sheet copy while the template's name can still give way).
std::string cut_line(const PartLabel& label, LabelLanguage language, std::size_t limit);
// "{template} #{step}" in at most `limit` characters: the name gives way, never the number.
std::string step_line(const PartLabel& label, std::size_t limit);
// The size in at most `limit` characters: the second unit and then the spaces give way, never a
// figure.
std::string size_line(const PartLabel& label, LabelUnitSystem units, std::size_t limit);
// "{serial}{separator}{other}" in at most `limit` characters: only `other` gives way.
std::string serial_line(std::string_view serial, std::string_view separator, std::string_view other,
                        std::size_t limit);
std::string caption_line(const PartLabel& label, LabelLanguage language);

// The part's outline scaled into the box with its grain arrow.
void draw_part_sketch(std::string& content, const PartLabel& label, const report::PdfBox& box);

// The labels as a PDF of label sheets; one page with a message when there are none.
std::string write_label_sheets_pdf(const std::vector<PartLabel>& labels,
                                   const LabelExportOptions& options);

}  // namespace korva::labels
