/*
 * Turns sheet-usage entries and finished content streams into the vectors the cutting report is
 * put together from, one output element per input element and in the same order, so empty input
 * gives an empty vector.
 */
#include "export/report/report_rows.hpp"

#include <fmt/format.h>

namespace korva::report {

std::vector<std::string> collect_rows(const std::vector<SheetUsageSummary>& usage) {
    std::vector<std::string> rows;
    rows.reserve(usage.size());
    for (const SheetUsageSummary& u : usage) {
        rows.push_back(fmt::format("{}x({}x{})", u.count, u.width, u.height));
    }
    return rows;
}

std::vector<PdfPage> collect_page_rows(const std::vector<std::string>& contents) {
    std::vector<PdfPage> pages;
    pages.reserve(contents.size());
    for (const std::string& content : contents) {
        pages.push_back(PdfPage{kReportPageWidth, kReportPageHeight, content});
    }
    return pages;
}

}  // namespace korva::report
