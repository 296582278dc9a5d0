#pragma once

#include <string>
#include <string_view>

#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"

namespace korva::report {

// The cutting report in Turkish, every page A4 landscape: the summary and cut list, one page per
// cutting template, one per assembly map. Never fails.
std::string write_report_pdf(const OptimizationResult& result, const StockSheet& sheet);

// The dark title band with the page's title and "Sayfa n / N".
void write_page_header(std::string& content, std::string_view title, std::size_t page_number,
                       std::size_t page_count);

// Where a sheet or an area is drawn on a report page: sheet y grows downward on the page.
struct DrawingFrame {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double scale = 0.0;
    double sheet_width = 0.0;
    double sheet_height = 0.0;

    double page_x(double x) const { return origin_x + scale * x; }
    double page_y(double y) const { return origin_y + scale * (sheet_height - y); }
};
DrawingFrame drawing_frame(Mm width, Mm height);

// The dashed lines of every Split node of a cut tree, parent first.
void draw_cut_tree(std::string& content, const DrawingFrame& frame, const GuillotineNode& node);

}  // namespace korva::report
