#pragma once

#include <string>
#include <vector>

#include "model/labels.hpp"

namespace korva::labels {

// The header line of the label CSV, without its line feed.
inline constexpr std::string_view kLabelsCsvHeader =
    "serial_code,mount_code,project_title,area_code,area_name,area_copy,area_total_copies,"
    "area_x_mm,area_y_mm,template_id,sheet_copy,sheet_repeat_count,cut_order,stock_type,"
    "sheet_size_mm,panel_id,width_mm,height_mm,formatted_size,rotated,grain_direction,shape";

// The labels as a UTF-8 CSV text: byte order mark, header, one LF-ended row of 22 fields per
// label, in the options' sort order.
std::string write_labels_csv(const std::vector<PartLabel>& labels,
                             const LabelExportOptions& options);

}  // namespace korva::labels
