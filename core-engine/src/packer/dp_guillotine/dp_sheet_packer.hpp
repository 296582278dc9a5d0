#pragma once

// The DP guillotine packer: as much value as it can lay onto one stock sheet or offcut, as a
// two-stage strip layout solved by dynamic programming. The caller says what each piece is
// worth, so the same packer fills an offcut by area, packs a capped plate and prices sheet
// patterns with dual values in column generation.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/units.hpp"
#include "packer/packed_sheet.hpp"

namespace korva::packer {

// The DP packer's layout of one sheet or offcut.
struct DpPackedSheet {
    // `template_id` empty (callers number templates), `repeat_count` 1.
    CuttingTemplate cutting_template;
    // Copies placed of each input piece, by position in the input list.
    std::vector<Count> piece_counts;
    // Copies placed per panel id; only ids that were placed.
    std::map<std::string, Count, std::less<>> panel_counts;
    // Net area of the placed pieces (cut-outs taken off).
    Mm2 used_area = 0;
    // Sum of value x copies over the pieces, less the cut penalty per cut.
    double score = 0.0;

    friend bool operator==(const DpPackedSheet&, const DpPackedSheet&) = default;
};

}  // namespace korva::packer

namespace korva::packer::dp_guillotine {

// The DP's position tables are dense over a strip's length (or the stack's extent) plus the
// kerf. Beyond this capacity an orientation gives no layout instead of tables of gigabytes;
// real sheets are far below it.
inline constexpr Mm kMaxDpCapacity = 1'000'000;

// The sheet or offcut to pack, and what only the DP packer reads besides its frame.
struct DpSheet {
    // With its grain locked, pieces are never turned and generated offcuts carry grain.
    model::SheetFrame frame;
    // Value lost per cut.
    double cut_penalty = 0.0;
};

// Scratch storage of the packer, kept by a caller that packs many sheets so that the tables
// are allocated once. One workspace serves one thread at a time.
class DpWorkspace {
  public:
    DpWorkspace();
    ~DpWorkspace();
    DpWorkspace(const DpWorkspace&) = delete;
    DpWorkspace& operator=(const DpWorkspace&) = delete;
    DpWorkspace(DpWorkspace&&) noexcept;
    DpWorkspace& operator=(DpWorkspace&&) noexcept;

    struct Buffers;
    Buffers& buffers() { return *buffers_; }

  private:
    std::unique_ptr<Buffers> buffers_;
};

// One layout of the sheet, or none when nothing could be placed or the sheet has no usable
// area. `values[i]` is what one copy of `pieces[i]` is worth; a missing, negative or NaN entry
// is worth 0.
std::optional<DpPackedSheet> pack_sheet_dp(const DpSheet& sheet, std::span<const PanelSpec> pieces,
                                           std::span<const double> values);
std::optional<DpPackedSheet> pack_sheet_dp(const DpSheet& sheet, std::span<const PanelSpec> pieces,
                                           std::span<const double> values, DpWorkspace& workspace);

// The positions that sums of the lengths reach within the capacity (each length any number of
// times), ascending from 0; a list above 256 entries is thinned to about 192. Empty when the
// capacity is above kMaxDpCapacity.
std::vector<Mm> reachable_positions(std::span<const Mm> lengths, Mm capacity);

}  // namespace korva::packer::dp_guillotine
