#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva::dxf {

// Cut lines are kept in half-millimetres so that the centre of an odd kerf is a whole number.
using HalfMm = std::int64_t;

// [start, end) along a cut line.
struct Interval {
    HalfMm start = 0;
    HalfMm end = 0;
    friend bool operator==(const Interval&, const Interval&) = default;
};

// Horizontal lines by y (intervals along x), vertical lines by x (intervals along y).
struct CutLineMaps {
    std::map<HalfMm, std::vector<Interval>> horizontal;
    std::map<HalfMm, std::vector<Interval>> vertical;
};

// One cutting template as an AutoCAD R2000 ("AC1015") drawing in millimetres, CR LF line ends:
// layer SHEET holds the sheet outline, CUTS the merged centre lines of the saw cuts, LABELS
// (only when `with_labels`) one text per piece. Never fails.
std::string write_template_dxf(const CuttingTemplate& cutting_template, const StockSheet& sheet,
                               bool with_labels);

// The lines of every Split node of a cut tree, each running on to the centre of the
// neighbouring cut or to the sheet's edge.
void collect_tree_cuts(CutLineMaps& maps, const GuillotineNode& node, Mm sheet_width,
                       Mm sheet_height);

// The intervals sorted and joined where they overlap or touch.
std::vector<Interval> merge_intervals(std::vector<Interval> intervals);

// A label text in the DXF escapes: tab, LF and CR as spaces, other controls dropped, anything
// beyond ASCII as "\U+XXXX" (UTF-16 units).
std::string escape_dxf_text(std::string_view text);

// The pair writers of the drawing's skeleton; each appends CR LF ended lines.
void write_pair(std::string& out, int code, std::string_view value);
void write_real(std::string& out, int code, double value);
void write_table_head(std::string& out, std::string_view name, std::string_view handle,
                      int entry_count);
void write_linetype(std::string& out, std::string_view handle, std::string_view name,
                    std::string_view description);
void write_layer(std::string& out, std::string_view handle, std::string_view name, int colour);
void write_class(std::string& out, std::string_view record_name, std::string_view class_name);

// A block's BLOCK and ENDBLK records: their handles, the owning block record, the block's name.
struct BlockEntry {
    std::string_view block_handle;
    std::string_view endblk_handle;
    std::string_view owner;
    std::string_view name;
    bool paper_space = false;
};
void write_block_pair(std::string& out, const BlockEntry& block);

struct LayoutEntry {
    std::string_view handle;
    std::string_view owner_block_record;
    std::string_view name;
    std::string_view paper_name;
    int plot_flags = 0;
    int plot_type = 0;
    int scale_type = 0;
    int tab_order = 0;
    Mm limit_x = 0;
    Mm limit_y = 0;
};
void write_layout(std::string& out, const LayoutEntry& layout);

}  // namespace korva::dxf
