#pragma once

// Column generation over stock sheet kinds: all pieces of a plan as a cutting-stock problem.
// A pool of sheet patterns (DP layouts of one sheet kind each) is priced by a linear programme
// that covers every piece's quantity, keeps capped kinds within their caps and minimises a
// normalised sheet cost plus a cost per cut; new patterns come from the DP with smoothed dual
// prices as piece values. Diving then turns the fractional plan into whole sheets, and surplus
// trimming takes back the extra copies that rounding produced.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/engine_error.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/dp_guillotine/dp_sheet_packer.hpp"
#include "lp/simplex.hpp"
#include "packer/stop_request.hpp"

namespace korva::packer::dp_guillotine {

// The generation loop stops once the pool holds this many patterns.
inline constexpr std::size_t kMaxPoolPatterns = 180;
// Diving takes at most this many steps.
inline constexpr std::size_t kMaxDiveSteps = 128;

// What stays fixed for one run.
struct CgContext {
    std::span<const StockSheet> sheets;
    // The pieces with a positive quantity, in input order; every per-piece list follows them.
    std::vector<PanelSpec> pieces;
    // Per sheet: whether turned pieces are barred.
    std::vector<bool> grain_locked;
    // Indices of the sheets with a `max_quantity`, in sheet order: the programme's cap rows.
    std::vector<std::size_t> capped_sheets;
    // Per sheet: its cap row, if capped.
    std::vector<std::optional<std::size_t>> cap_row;
    // Per sheet: its weight in the pattern cost.
    std::vector<double> sheet_weight;
    // Smallest positive sheet cost (1 when none).
    double min_cost = 1.0;
    // Cost of one cut, also the DP's cut penalty.
    double cut_cost = 0.002;
    // Taken off the cost of an uncut full sheet.
    double uncut_bonus = 0.0;
};

// One column of the programme: a sheet layout and its coefficients.
struct CgPattern {
    DpPackedSheet packed;
    simplex::SparseLpColumn column;
    std::uint64_t sheet_index = 0;
};

// Copies of one layout taken into the plan.
struct CgSelection {
    // `repeat_count` is the number of copies taken.
    CuttingTemplate cutting_template;
    // Copies of each active piece on one sheet.
    std::vector<Count> piece_counts;
    std::uint64_t sheet_index = 0;
};

// Scratch storage reused by every DP call and programme of a run.
struct CgWorkspace {
    DpWorkspace dp;
    simplex::SimplexBuffers lp;
};

// The templates that cover every piece, numbered "T-DP-1", "T-DP-2", …, or NoFeasiblePacking.
// `cut_weight` and `uncut_weight` are read in thousandths. `stop` is asked before each DP call
// of the first patterns, before each generation round and at each diving step: asked to stop
// while the first patterns are made, the run gives up (kReasonCgStopped); later, it dives with
// the patterns it has, without fresh layouts (see dive_patterns).
EngineResult<std::vector<CuttingTemplate>> solve_with_column_generation(
    std::span<const StockSheet> sheets, std::span<const PanelSpec> pieces, double cut_weight,
    double uncut_weight, const StopRequest& stop = {});

// Why a run stopped before its first patterns has no templates.
inline constexpr std::string_view kReasonCgStopped = "column generation stopped before its first patterns";

// The fixed values of a run over these sheets and active pieces.
CgContext make_cg_context(std::span<const StockSheet> sheets,
                          std::span<const PanelSpec> active_pieces, double cut_weight,
                          double uncut_weight);

// The column of one layout of sheet `sheet_index`.
CgPattern make_pattern(DpPackedSheet packed, std::size_t sheet_index, const CgContext& context);

// The DP call of column generation on one sheet, with the given pieces and values.
std::optional<DpPackedSheet> pack_cg_sheet(const CgContext& context, std::size_t sheet_index,
                                           std::span<const PanelSpec> pieces,
                                           std::span<const double> values, DpWorkspace& workspace);

// Whole copies of the pool's patterns (or of fresh greedy layouts) until every demand is met.
// Once `stop` asks to stop, no fresh layout is made (each costs a DP call): a step that would
// need one takes the last resort instead, and fails with kReasonCgStopped if that fails too.
EngineResult<std::vector<CgSelection>> dive_patterns(std::span<const CgPattern> pool,
                                                     const CgContext& context,
                                                     CgWorkspace& workspace,
                                                     const StopRequest& stop = {});

// Takes surplus copies out of the selections, one placement at a time from the layouts that
// hold them (the last first); the trimmed single copies move to the end of the list.
std::vector<CuttingTemplate> trim_surplus(std::vector<CgSelection> selections,
                                          std::span<const PanelSpec> active_pieces,
                                          std::span<const StockSheet> sheets);

// "T-DP-1", "T-DP-2", … in list order.
void assign_template_ids(std::vector<CuttingTemplate>& templates);

}  // namespace korva::packer::dp_guillotine
