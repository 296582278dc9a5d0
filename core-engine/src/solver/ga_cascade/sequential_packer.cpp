/*
 * Lays out one chromosome greedily: a piece, once placed, is not moved again. evaluate_ga_child
 * turns the genes into options, walks the areas in the chromosome's order and hands each area's
 * sorted pieces to Layout::place. That method tries open waste, offcuts and fresh sheets in an
 * order set by the stock usage order, and stops at the first step that succeeds. The steps share
 * the open sheets, their waste lists, the leaf index and the stock counters, so index_sheet has to
 * run after a tree changes. Once the last piece is down, templates() describes the open sheets and
 * solver::assemble_plan scores the result.
 */
#include "solver/ga_cascade/sequential_packer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"
#include "packer/guillotine/cut_tree.hpp"
#include "panelizer/materialize.hpp"
#include "solver/plan_assembly.hpp"

namespace korva::ga_cascade {

namespace {

// A sheet counter that is never counted down.
constexpr Count kUnlimited = kMaxCount;
// The placement rule of the cascade: the larger leftover stays whole.
constexpr guillotine::SplitMode kSplitRule = 1;
// The cost key of a sheet without a price: after every priced sheet of ordinary cost.
constexpr std::int64_t kUnpricedCostKey = 100000;

// An open sheet is known by its position in Layout::open. The waste lists and the leaf index refer
// to it by that number, so sheets are appended and must not be reordered or removed.
struct CascadeSheet {
    model::SheetFrame frame;
    GuillotineNode tree;

    // The stock sheet's or offcut's id, as the cascade names it; the frame holds it.
    const std::optional<std::string>& source_id() const { return frame.sheet_id; }
};

// A private copy of the pool entry, so that counting down leaves the input as it was for the next
// child.
struct OffcutStock {
    OffcutSheet offcut;
    Count remaining = 0;
};

// The state of one child's layout; nothing of it outlives the evaluation.
struct Layout {
    // Held by reference, so the input has to outlive the layout.
    const CascadeInput& in;
    bool material_grained = false;
    // Copies left per stock sheet, parallel to in.active_sheets. Zero takes the sheet out of
    // exact_sheet and new_sheet.
    std::vector<Count> counters;
    // Kept in by_offcut_area_asc order; open_offcut relies on it, since it takes the first entry
    // that holds the piece.
    std::vector<OffcutStock> offcuts;
    std::vector<CascadeSheet> open;
    // Each open sheet's usable waste leaves, in tree order; only the sheet a piece went to
    // changes, so only its list is collected again.
    std::vector<std::vector<Rect>> waste;
    // Every usable waste leaf of the open sheets as (area, sheet, leaf): best fit looks only at
    // leaves at least as large as the piece, smallest first.
    std::set<std::tuple<Mm2, std::size_t, std::size_t>> leaf_index;

    // Collects the sheet's leaves again and puts them in the index in place of the old ones.
    void index_sheet(std::size_t si) {
        std::vector<Rect>& leaves = waste[si];
        // The old keys are rebuilt from the old rectangles, so this has to happen before the list
        // is cleared. Otherwise stale entries would stay in the index and point at leaves that
        // have changed or gone.
        for (std::size_t ri = 0; ri < leaves.size(); ++ri) leaf_index.erase({leaves[ri].area(), si, ri});
        leaves.clear();
        // The whole list is collected again because a cut can shift the numbers of later leaves. A
        // leaf's position here is the number best_fit passes to place_in_waste_leaf.
        guillotine::collect_waste_rects(open[si].tree, leaves);
        for (std::size_t ri = 0; ri < leaves.size(); ++ri) leaf_index.insert({leaves[ri].area(), si, ri});
    }

    explicit Layout(const CascadeInput& input) : in(input) {
        material_grained =
            model::is_grained(in.primary_sheet.grain_direction, in.primary_sheet.has_grain);
        // A sheet without a maximum quantity gets kUnlimited, which count_down leaves alone.
        for (const StockSheet& s : in.active_sheets) counters.push_back(s.max_quantity.value_or(kUnlimited));
        for (const OffcutPoolEntry& e : offcut_pool(in.normalised_offcuts)) {
            offcuts.push_back(OffcutStock{e.offcut, e.remaining});
        }
        // The stable sort keeps offcuts that compare equal in pool order, so the same input gives
        // the same layout.
        std::stable_sort(offcuts.begin(), offcuts.end(), [](const OffcutStock& a, const OffcutStock& b) {
            return by_offcut_area_asc{}(a.offcut, b.offcut);
        });
    }

    // The caller must have seen a non-zero counter; this method does not check for zero itself.
    void count_down(std::size_t sheet) {
        if (counters[sheet] != kUnlimited) --counters[sheet];
    }

    // A grained primary sheet makes the offcuts count as grained too, even when their own fields
    // do not say so.
    bool offcut_grained(const OffcutSheet& o) const {
        return model::is_grained(o.grain_direction, o.has_grain) || material_grained;
    }

    // A new sheet whose whole usable area is one waste leaf, with the piece placed in it.
    void open_sheet(model::SheetFrame frame, const PanelSpec& piece, Mm w, Mm h, bool turned) {
        // Read before the frame is moved into the sheet on the next line. The sizes w and h arrive
        // already turned; the flag just records that.
        const Rect usable = frame.usable_rect();
        CascadeSheet sheet{std::move(frame), GuillotineNode::waste(usable)};
        std::uint64_t counter = 0;
        // Leaf 0 is the sole leaf of a fresh tree.
        guillotine::place_in_waste_leaf(sheet.tree, 0, counter,
                                        {.panel_id = piece.id,
                                         .width = w,
                                         .height = h,
                                         .rotated = turned,
                                         .kerf = sheet.frame.kerf,
                                         .split_mode = kSplitRule});
        open.push_back(std::move(sheet));
        // The empty list has to exist before index_sheet reads waste at this position.
        waste.emplace_back();
        index_sheet(open.size() - 1);
    }

    // Takes the first stock sheet that the piece fills completely. A rotatable 600 x 400 piece on
    // an ungrained 400 x 600 sheet fails as laid, matches turned, and is placed as 400 x 600 with
    // the rotated flag set.
    bool exact_sheet(const PanelSpec& piece) {
        for (std::size_t i = 0; i < in.active_sheets.size(); ++i) {
            const StockSheet& s = in.active_sheets[i];
            // A trimmed sheet loses its edges, so a piece of the full sheet size could not fill
            // it.
            if (counters[i] == 0 || s.edge_trim != 0) continue;
            const bool may_turn =
                piece.rotatable && !model::is_grained(s.grain_direction, s.has_grain);
            const bool laid = s.width == piece.width && s.height == piece.height;
            // Turning is considered after the laid match fails, so a square piece is recorded as
            // not rotated.
            const bool turned = !laid && may_turn && s.width == piece.height && s.height == piece.width;
            if (!laid && !turned) continue;
            count_down(i);
            open_sheet(model::stock_frame(s, 0), piece, s.width, s.height, turned);
            return true;
        }
        return false;
    }

    // Lets OFFCUTS_FIRST search the open offcuts and the open stock sheets as two separate steps.
    enum class OpenKind : std::uint8_t { Any, OffcutsOnly, StockOnly };

    // Walks the leaf index upwards from the piece's own area. For a 300 x 200 piece (60000), a 400
    // x 160 leaf (64000) is too low either way, a 350 x 200 leaf (70000) fits with 10000 left
    // over, and a leaf of 80000 then ends the search.
    bool best_fit(const PanelSpec& piece, OpenKind kind) {
        struct Fit {
            std::size_t sheet = 0;
            std::size_t rect = 0;
            Mm w = 0;
            Mm h = 0;
            bool turned = false;
            Mm2 leftover = 0;
            Mm slack = 0;
        };
        // The least leftover is the smallest fitting leaf; among leaves of that area the least
        // slack wins, then the earlier sheet and leaf, then the piece as laid: the order of a
        // scan over the sheets and their leaves.
        std::optional<Fit> best;
        const Mm2 piece_area = area_of(piece.width, piece.height);
        // Zeros for sheet and leaf make this the lowest key of that area, so leaves of exactly the
        // piece's area are included. Starting here also keeps the subtraction below from going
        // under zero.
        for (auto it = leaf_index.lower_bound({piece_area, 0, 0}); it != leaf_index.end(); ++it) {
            const auto [leaf_area, si, ri] = *it;
            // Leaves with the same leftover as the best one are still examined, because the slack
            // may decide between them.
            if (best && leaf_area - piece_area > best->leftover) break;
            const CascadeSheet& sheet = open[si];
            // Skips instead of stopping: a larger leaf further on may belong to a sheet of the
            // wanted kind.
            if ((kind == OpenKind::OffcutsOnly && !sheet.frame.is_offcut) ||
                (kind == OpenKind::StockOnly && sheet.frame.is_offcut)) {
                continue;
            }
            const Rect& r = waste[si][ri];
            // Turning a square piece changes nothing, so the second attempt is left out.
            const bool may_turn =
                piece.rotatable && !sheet.frame.grained && piece.width != piece.height;
            for (const bool turned : {false, true}) {
                if (turned && !may_turn) continue;
                const Mm w = turned ? piece.height : piece.width;
                const Mm h = turned ? piece.width : piece.height;
                if (w > r.width || h > r.height) continue;
                // Slack is the smaller of the two gaps: 300 x 200 in a 350 x 200 leaf has gaps of
                // 50 and 0, so its slack is 0.
                const Fit fit{si, ri, w, h, turned, r.area() - area_of(w, h),
                              std::min(r.width - w, r.height - h)};
                // The strict comparison keeps the earlier candidate on a tie, and the index order
                // together with laid before turned gives the order described above.
                if (!best || std::tie(fit.leftover, fit.slack) < std::tie(best->leftover, best->slack)) {
                    best = fit;
                }
            }
        }
        if (!best) return false;
        CascadeSheet& sheet = open[best->sheet];
        std::uint64_t counter = 0;
        const bool placed = guillotine::place_in_waste_leaf(sheet.tree, best->rect, counter,
                                                            {.panel_id = piece.id,
                                                             .width = best->w,
                                                             .height = best->h,
                                                             .rotated = best->turned,
                                                             .kerf = sheet.frame.kerf,
                                                             .split_mode = kSplitRule});
        // Brings the waste list and the index in line with the cut tree before the next piece
        // looks at them.
        index_sheet(best->sheet);
        return placed;
    }

    // The first offcut left that holds the piece, laid or (on an ungrained offcut) turned.
    bool open_offcut(const PanelSpec& piece) {
        // A 300 x 800 piece is too high for a 900 x 350 offcut as laid, but if both may turn it
        // goes in as 800 x 300. When both ways fit, the laid one is used.
        for (OffcutStock& stock : offcuts) {
            if (stock.remaining == 0) continue;
            const OffcutSheet& o = stock.offcut;
            const bool grained = offcut_grained(o);
            const bool laid = piece.width <= o.width && piece.height <= o.height;
            const bool turned =
                !laid && !grained && piece.rotatable && piece.height <= o.width && piece.width <= o.height;
            if (!laid && !turned) continue;
            --stock.remaining;
            // The combined grain flag goes into the frame, where best_fit looks before turning
            // later pieces on this offcut.
            open_sheet(model::offcut_frame(o.id, o.width, o.height, grained, in.primary_sheet),
                       piece, turned ? piece.height : piece.width,
                       turned ? piece.width : piece.height, turned);
            return true;
        }
        return false;
    }

    // Hundredths of the price of a square metre, halves away from zero.
    static std::int64_t cost_key(const StockSheet& s) {
        // Written as a negation so that NaN lands here along with zero and negative costs.
        if (!(s.cost > 0.0)) return kUnpricedCostKey;
        // A 2000 x 1000 sheet at 50.0 costs 25.0 per square metre and gets the key 2500. The
        // unpriced key 100000 therefore equals 1000.0 per square metre.
        const double per_m2 = s.cost * 1'000'000.0 / static_cast<double>(area_of(s.width, s.height));
        const double key = std::round(per_m2 * 100.0);
        // Catches values too large for the integer, infinity included, before the cast, which
        // would be undefined for them.
        if (!(key < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(key);
    }

    // Compares the stock sheets that have copies left, in both directions where turning is
    // allowed. The key ranks a piece that needs no cut first, then the lower price per area, then
    // the smaller leftover. An uncut dear sheet therefore beats a cheap one that has to be cut.
    bool new_sheet(const PanelSpec& piece) {
        struct Choice {
            std::size_t sheet = 0;
            bool turned = false;
            std::tuple<bool, std::int64_t, Mm2> key;
        };
        std::optional<Choice> best;
        for (std::size_t i = 0; i < in.active_sheets.size(); ++i) {
            const StockSheet& s = in.active_sheets[i];
            if (counters[i] == 0 || !model::trim_is_valid(s.width, s.height, s.edge_trim)) continue;
            const Mm t = s.edge_trim;
            // Trim comes off both edges: a width of 2800 with a trim of 10 leaves 2780.
            const Mm uw = s.width - 2 * t;
            const Mm uh = s.height - 2 * t;
            const bool may_turn =
                piece.rotatable && !model::is_grained(s.grain_direction, s.has_grain);
            for (const bool turned : {false, true}) {
                const Mm w = turned ? piece.height : piece.width;
                const Mm h = turned ? piece.width : piece.height;
                if ((turned && !may_turn) || w > uw || h > uh) continue;
                const bool needs_cut = !(t == 0 && w == uw && h == uh);
                const Mm2 sheet_area = area_of(s.width, s.height);
                const Mm2 piece_area = area_of(w, h);
                // The leftover is measured against the full sheet, trim included.
                const Choice c{i, turned,
                               {needs_cut, cost_key(s), sheet_area > piece_area ? sheet_area - piece_area : 0}};
                // On equal keys the earlier sheet stays, and on the same sheet the laid direction.
                if (!best || c.key < best->key) best = c;
            }
        }
        if (!best) return false;
        const StockSheet& s = in.active_sheets[best->sheet];
        count_down(best->sheet);
        open_sheet(model::stock_frame(s), piece, best->turned ? piece.height : piece.width,
                   best->turned ? piece.width : piece.height, best->turned);
        return true;
    }

    // The order of the operands is the policy. A step that succeeds has already changed the
    // layout, and the short circuit keeps the later ones from placing the piece a second time.
    bool place(const PanelSpec& piece) {
        switch (in.stock_usage_order) {
            case StockUsageOrder::OFFCUTS_FIRST:
                // An offcut is opened even when an open stock sheet has room. There is no
                // exact_sheet step; a full-size match is found by new_sheet, whose key prefers it.
                return best_fit(piece, OpenKind::OffcutsOnly) || open_offcut(piece) ||
                       best_fit(piece, OpenKind::StockOnly) || new_sheet(piece);
            case StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS:
                // A fresh sheet comes before an unopened offcut, so offcuts take what the stock
                // can no longer hold.
                return exact_sheet(piece) || best_fit(piece, OpenKind::Any) || new_sheet(piece) ||
                       open_offcut(piece);
            case StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT:
            default:
                // Differs from the case above in the last two steps: an unopened offcut is tried
                // before a fresh sheet. Values not listed also end up here.
                return exact_sheet(piece) || best_fit(piece, OpenKind::Any) || open_offcut(piece) ||
                       new_sheet(piece);
        }
    }

    // Writes one template per open sheet, in opening order, with a repeat count of 1. Equal
    // layouts are joined later by assemble_plan, which also replaces the ids given here.
    std::vector<CuttingTemplate> templates() const {
        std::vector<CuttingTemplate> out;
        out.reserve(open.size());
        for (std::size_t n = 0; n < open.size(); ++n) {
            const model::SheetFrame& s = open[n].frame;
            const GuillotineNode& tree = open[n].tree;
            CuttingTemplate t;
            t.template_id = fmt::format("T-C-{}", n + 1);
            t.repeat_count = 1;
            t.bsp_tree = tree;
            t.sheet_width = s.width;
            t.sheet_height = s.height;
            t.source_sheet_id = open[n].source_id();
            t.is_offcut = s.is_offcut;
            t.sheet_cost = s.cost;
            t.edge_trim = s.edge_trim;
            guillotine::TreeOutput leaves;
            guillotine::collect_tree_output(tree,
                                            {.min_usable_offcut = s.min_usable_offcut,
                                             .has_grain = s.grained,
                                             .id_prefix = guillotine::kGuillotineOffcutIdPrefix},
                                            leaves);
            t.placements = std::move(leaves.placements);
            t.generated_offcuts = std::move(leaves.offcuts);
            const Mm2 placed = leaves.used_area;
            t.usable_offcut_area_mm2 = leaves.usable_offcut_area;
            const Mm2 sheet_area = area_of(s.width, s.height);
            // With 1500000 used on a 2000 x 1000 sheet this gives 25.0. A used area above the
            // sheet area counts as no waste, and an empty sheet size avoids the division.
            t.waste_percent = sheet_area == 0 ? 0.0
                                              : static_cast<double>(sheet_area > placed ? sheet_area - placed : 0) /
                                                    static_cast<double>(sheet_area) * 100.0;
            const model::CutStats cuts =
                model::tree_cut_stats(tree, s.edge_trim, s.width, s.height, s.is_offcut);
            t.cut_count = cuts.count;
            t.cut_length_mm = cuts.length_mm;
            // An offcut does not count as a full sheet even when one piece fills it without a cut.
            t.is_uncut_full_sheet = t.cut_count == 0 && !s.is_offcut && t.placements.size() == 1;
            out.push_back(std::move(t));
        }
        return out;
    }
};

bool has_cutouts(const PanelSpec& p) { return p.cutout.has_value() || !p.cutouts.empty(); }

}  // namespace

std::optional<solver::SolverCandidate> evaluate_ga_child(const CascadeInput& in,
                                                         const OptionLists& eligible,
                                                         const GaChromosome& chromosome,
                                                         const std::function<bool()>& stop) {
    const std::size_t n = in.areas.size();
    auto chosen = collect_child_genes(IndexRange{0, n}, chromosome.option_genes, eligible);
    if (!chosen) return std::nullopt;

    // This build covers all areas at once and supplies the panels and assembly maps of the
    // finished plan. The builds inside the loop serve the packer alone.
    auto plan = panelizer::build_subdivision_tree(in.combined_stock, in.areas, *chosen);
    if (!plan) return std::nullopt;
    auto& [panels, assembly_maps] = *plan;
    // The cascade lays out plain rectangles only.
    if (std::any_of(panels.begin(), panels.end(), has_cutouts)) return std::nullopt;

    Layout layout(in);
    for (const std::size_t area_index : chromosome.area_order) {
        // The stop function is asked once per area, before its pieces are built, and an empty one
        // is skipped. An area index out of range also drops the child.
        if (area_index >= n || (stop && stop())) return std::nullopt;
        // Options are looked up by area, not by position in the order: with the order 2, 0 the
        // first round lays area 2 with option 2.
        auto area_plan = panelizer::build_subdivision_tree(
            in.combined_stock, std::vector<TargetArea>{in.areas[area_index]},
            std::vector<panelizer::AreaOption>{(*chosen)[area_index]});
        if (!area_plan) return std::nullopt;
        std::vector<PanelSpec> pieces;
        for (const PanelSpec& p : area_plan->panels) {
            // The packer places single pieces, so a panel with quantity 3 becomes three entries.
            for (Mm q = 0; q < p.quantity; ++q) pieces.push_back(p);
        }
        // Sorting stays within one area; pieces of different areas are not mixed, since the area
        // order is part of the chromosome.
        model::sort_by(pieces, by_piece_size{chromosome.longest_side_first});
        for (const PanelSpec& piece : pieces) {
            // One piece without a place discards the whole child; no partial plan is returned.
            if (!layout.place(piece)) return std::nullopt;
        }
    }

    // The options, panels and maps are moved out here, so they must not be read afterwards. The
    // offcut count is the length of the input list, including entries that offcut_pool leaves out.
    return solver::assemble_plan(solver::PlanAssemblyInput{
        .main_sheet = in.primary_sheet,
        .stock = in.active_sheets,
        .offcut_count = in.normalised_offcuts.size(),
        .stock_usage_order = in.stock_usage_order,
        .areas = in.areas,
        .area_options = std::move(*chosen),
        .panels = std::move(panels),
        .assembly_maps = std::move(assembly_maps),
        .templates = layout.templates(),
        .panel_values = {},
        .reference_area = in.reference_area,
        .weights = in.weights,
    });
}

}  // namespace korva::ga_cascade
