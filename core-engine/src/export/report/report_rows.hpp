#pragma once

#include <string>
#include <vector>

#include "export/report/pdf_page.hpp"
#include "model/assembly.hpp"

namespace korva::report {

// The cutting report's pages are A4 landscape, in points.
inline constexpr double kReportPageWidth = 842.0;
inline constexpr double kReportPageHeight = 595.0;

// Each sheet-usage entry as "{count}x({width}x{height})".
std::vector<std::string> collect_rows(const std::vector<SheetUsageSummary>& usage);

// One report page per content stream.
std::vector<PdfPage> collect_page_rows(const std::vector<std::string>& contents);

}  // namespace korva::report
