/*
 * Replays a finished cutting plan against its inputs and returns the first broken rule as an error
 * text, or success. verify_solution drives the run: plan_lists settles the stock and offcuts once,
 * then the templates are checked on their sheets, the quotas are compared, and the areas are
 * checked against their assembly maps. In guillotine mode a template's cut tree is also walked and
 * its pieces matched with the placements. One Tallies object runs through these steps: templates
 * add sheets, offcuts and produced panels, areas add demanded panels. The quota check and the
 * final supply comparison therefore need the earlier passes to be complete.
 */
#include "verify/verifier.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "json/result.hpp"
#include "model/geometry.hpp"
#include "model/sheet_orientation.hpp"
#include "model/sheet_rules.hpp"

namespace korva::verify {

namespace {

// Returns only the error half, so any check can write return fail(...) whatever its Result carries
// on success.
std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

// Positions and sizes of the checks, wide enough that a placement's far side never wraps.
using Wide = std::uint64_t;

// A half-open rectangle: right() and bottom() are the first positions outside it. Two rectangles
// that share an edge therefore do not overlap, and contains() accepts one that touches the border
// from inside.
struct WideRect {
    Wide x = 0;
    Wide y = 0;
    Wide width = 0;
    Wide height = 0;

    Wide right() const { return x + width; }
    Wide bottom() const { return y + height; }
    bool contains(const WideRect& r) const {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    friend bool operator==(const WideRect&, const WideRect&) = default;
};

// Converts before any arithmetic is done, so the sums in right() and bottom() are made in 64 bits
// rather than in Mm.
WideRect wide(const Rect& r) {
    return WideRect{r.x, r.y, r.width, r.height};
}

// An area times a count, held at the top of the range.
Mm2 area_times(Mm2 area, std::uint64_t count) {
    // The product is formed in 128 bits before it is compared with the limit. An area of 2^40
    // times a count of 2^30 gives 2^70, which is returned as the largest Mm2; a 64-bit product
    // would wrap to 0 and slip under the usable-area test.
    const unsigned __int128 p = static_cast<unsigned __int128>(area) * count;
    return p > std::numeric_limits<Mm2>::max() ? std::numeric_limits<Mm2>::max()
                                               : static_cast<Mm2>(p);
}

// The solid parts of a piece with its cut-outs, moved to where the piece lies.
template <class Piece>
std::vector<WideRect> placed_solids(const Piece& piece) {
    std::vector<WideRect> out;
    for (const Rect& r :
         model::piece_geometry(piece.width, piece.height, model::piece_cutouts(piece))) {
        // The solid parts are measured from the piece's own corner. With the piece at x = 100, a
        // part at x = 50 lands at 150. The position is widened first so that the sum is not made
        // in Mm.
        out.push_back(WideRect{Wide{piece.x} + r.x, Wide{piece.y} + r.y, r.width, r.height});
    }
    return out;
}

// Prints x, y, width and height in that order, not the two corners.
std::string rect_text(const WideRect& r) {
    return fmt::format("({}, {}, {}, {})", r.x, r.y, r.width, r.height);
}

// ---- cut tree ------------------------------------------------------------------------------

bool piece_rect_less(const PieceRect& a, const PieceRect& b) {
    // Compares all six fields, so two entries that tie are identical. This gives equal lists one
    // common order, which the element-by-element comparison in check_tree_pieces depends on.
    return std::tie(a.x, a.y, a.width, a.height, a.panel_id, a.rotated) <
           std::tie(b.x, b.y, b.width, b.height, b.panel_id, b.rotated);
}

// Compares the two lists regardless of order: the tree yields pieces in walk order and the
// template lists them in its own. Both copies are sorted and must then agree element by element,
// so a piece that is missing, moved, rotated differently or present a different number of times is
// a mismatch.
Result<void> check_tree_pieces(const CuttingTemplate& t, std::vector<PieceRect> tree_pieces) {
    std::vector<PieceRect> placed = clone_pieces(t.placements);
    std::stable_sort(tree_pieces.begin(), tree_pieces.end(), piece_rect_less);
    std::stable_sort(placed.begin(), placed.end(), piece_rect_less);
    if (tree_pieces != placed) {
        return fail(fmt::format("template '{}' BSP pieces mismatch placements", t.template_id));
    }
    return {};
}

// ---- templates -----------------------------------------------------------------------------

Result<void> check_placements(const CuttingTemplate& t, const TemplateSheet& sheet, Mm2& used_area) {
    const Wide trim = sheet.edge_trim;
    // Relies on verify_templates having refused a trim that eats the whole sheet; otherwise these
    // unsigned subtractions would wrap to a huge rectangle that contains everything.
    const WideRect usable{trim, trim, Wide{sheet.width} - 2 * trim, Wide{sheet.height} - 2 * trim};
    // Worked out once for all pieces up front, because the pair loop below reads the solids of
    // every later piece j while it is still on piece i.
    std::vector<std::vector<WideRect>> solids;
    solids.reserve(t.placements.size());
    for (const PlacedPiece& p : t.placements) solids.push_back(placed_solids(p));

    for (std::size_t i = 0; i < t.placements.size(); ++i) {
        const PlacedPiece& p = t.placements[i];
        if (p.width == 0 || p.height == 0) {
            return fail(
                fmt::format("template '{}' has zero-sized piece '{}'", t.template_id, p.panel_id));
        }
        if (sheet.grain_locked && p.rotated) {
            return fail(fmt::format("template '{}' rotates piece '{}' despite grain lock",
                                    t.template_id, p.panel_id));
        }
        // The whole bounding rectangle has to lie inside the trim, cut-outs included, while the
        // area and spacing checks below look only at the solid parts.
        if (!usable.contains(wide(p.rect()))) {
            return fail(fmt::format(
                "template '{}' piece '{}' ({},{} {}x{}) exceeds trim bounds [{}..{}, {}..{}]",
                t.template_id, p.panel_id, p.x, p.y, p.width, p.height, trim, usable.right(), trim,
                usable.bottom()));
        }
        // Only solid parts count as used, so the area of a cut-out stays available for another
        // piece or a generated offcut.
        for (const WideRect& r : solids[i]) used_area = sat_add64(used_area, r.width * r.height);
        const Wide k = sheet.kerf;
        // Starting at i + 1 visits each pair once and never compares a piece's own solid parts
        // with each other, which may touch without a saw gap.
        for (std::size_t j = i + 1; j < t.placements.size(); ++j) {
            for (const WideRect& a : solids[i]) {
                for (const WideRect& b : solids[j]) {
                    // Two parts conflict unless a gap of at least one kerf separates them along x
                    // or along y. With kerf 4 and a ending at x = 100, a part b beside it may
                    // start at 104 but not at 103. The test is symmetric, so it does not matter
                    // which of the two lies to the left or on top.
                    if (b.x < a.right() + k && b.y < a.bottom() + k && a.y < b.bottom() + k &&
                        a.x < b.right() + k) {
                        return fail(fmt::format(
                            "template '{}' kerf/overlap violation between '{}' {} and '{}' {} "
                            "(kerf={})",
                            t.template_id, p.panel_id, rect_text(a), t.placements[j].panel_id,
                            rect_text(b), sheet.kerf));
                    }
                }
            }
        }
    }
    return {};
}

// ---- the whole plan ------------------------------------------------------------------------

bool direction_locks(GrainDirection d) {
    // Any other value, AUTO included, does not lock the grain, even where resolved_grain would
    // still settle on a direction.
    return d == GrainDirection::HORIZONTAL || d == GrainDirection::VERTICAL;
}

// The stock and offcuts as the checks use them. The stock list is never empty, because plan_lists
// puts the main sheet in first; the other functions call stock.front() without testing for that.
struct PlanLists {
    std::vector<StockSheet> stock;  // main sheet first
    std::vector<OffcutSheet> offcuts;
    model::ResolvedGrain main_grain = model::ResolvedGrain::NONE;
};

// Settles trim and grain in one place so that templates, quotas and areas are judged on the same
// sheets. The main sheet must be pushed first, and its grain must be known before the offcuts can
// be normalised to it.
PlanLists plan_lists(const StockSheet& main_sheet, const OptimizationConfig& config) {
    PlanLists lists;
    lists.stock.push_back(model::effective_stock_sheet(main_sheet, config.apply_edge_trim));
    for (const StockSheet& s : config.extra_sheets) {
        lists.stock.push_back(model::effective_stock_sheet(s, config.apply_edge_trim));
    }
    // Only a stated direction counts: an AUTO main sheet gives its offcuts no grain to follow.
    const StockSheet& main = lists.stock.front();
    lists.main_grain = direction_locks(main.grain_direction) ? model::resolved_grain(main)
                                                             : model::ResolvedGrain::NONE;
    lists.offcuts = normalize_offcuts(config.available_offcuts, lists.main_grain);
    return lists;
}

using SheetKey = std::tuple<std::string, Mm, Mm>;
using SizeKey = std::pair<Mm, Mm>;
using PanelTally = std::map<std::string, std::uint64_t>;

// Running totals over the whole plan. The maps are ordered, so which quota failure is reported
// first and how the panels are listed in a mismatch do not depend on the order of the templates.
struct Tallies {
    std::map<SheetKey, std::uint64_t> sheets_used;
    std::map<SizeKey, std::uint64_t> offcuts_used;
    PanelTally produced;
    PanelTally demanded;
};

void add(std::uint64_t& total, std::uint64_t amount) {
    total = sat_add64(total, amount);
}

// The trim, kerf and leftover rule the template's sheet is cut with.
void cut_as(TemplateSheet& sheet, const model::SheetFrame& frame) {
    sheet.edge_trim = frame.edge_trim;
    sheet.kerf = frame.kerf;
    sheet.min_usable_offcut = frame.min_usable_offcut;
}

// Finds the sheet a template is cut from, adds that sheet to the totals, and checks the layout
// under the sheet's trim, kerf and grain. The totals may already have changed when a check fails,
// which does no harm because verify_solution stops at the first failure.
Result<void> check_template_in_plan(const CuttingTemplate& t, const PlanLists& lists,
                               const OptimizationConfig& config, Tallies& tallies) {
    // A template that is cut zero times would add its panels to the produced map with a count of
    // 0, so it is refused before anything is counted.
    if (t.repeat_count == 0) {
        return fail(fmt::format("template '{}' has repeat_count = 0", t.template_id));
    }
    const StockSheet& main = lists.stock.front();
    // A zero side means the template does not state it, and the main sheet's side is used. Each
    // side falls back on its own.
    const Mm width = t.sheet_width != 0 ? t.sheet_width : main.width;
    const Mm height = t.sheet_height != 0 ? t.sheet_height : main.height;
    TemplateSheet sheet{.width = width, .height = height, .cutting_mode = config.cutting_mode};

    if (t.is_offcut) {
        // Offcuts are counted by size alone, without an id, and check_quotas pools the offcuts on
        // hand in the same way.
        add(tallies.offcuts_used[{width, height}], t.repeat_count);
        // A stated direction on the main sheet locks every offcut template. Only without one does
        // the matching offcut's own grain decide, and an offcut that is not found leaves the
        // template unlocked.
        if (direction_locks(main.grain_direction)) {
            sheet.grain_locked = true;
        } else {
            const auto match =
                std::find_if(lists.offcuts.begin(), lists.offcuts.end(), [&](const OffcutSheet& o) {
                    // Either the id or the size is enough, and the first offcut in list order that
                    // meets one of them is taken.
                    return (t.source_sheet_id && *t.source_sheet_id == o.id) ||
                           (o.width == width && o.height == height);
                });
            // Normalising leaves `has_grain` set exactly on the locked offcuts.
            sheet.grain_locked = match != lists.offcuts.end() && match->has_grain;
        }
        cut_as(sheet, model::offcut_frame({}, width, height, false, main));
    } else {
        auto entry = lists.stock.end();
        if (t.source_sheet_id) {
            entry = std::find_if(lists.stock.begin(), lists.stock.end(),
                                 [&](const StockSheet& s) { return s.id == *t.source_sheet_id; });
        }
        // The size is tried only when the template names no source or names one that is not in
        // stock. If that fails as well, the main sheet supplies the rules below.
        if (entry == lists.stock.end()) {
            entry = std::find_if(lists.stock.begin(), lists.stock.end(), [&](const StockSheet& s) {
                return s.width == width && s.height == height;
            });
        }
        const StockSheet& stock = entry != lists.stock.end() ? *entry : main;
        // The key joins the id of the entry found with the size the template states, since
        // check_quotas looks for an entry that has both.
        add(tallies.sheets_used[{stock.id, width, height}], t.repeat_count);
        // With edge trim switched off in the configuration the trim is 0, even if the template
        // states one. Otherwise the template's value wins over the stock sheet's.
        const Mm trim = !config.apply_edge_trim ? 0 : t.edge_trim.value_or(stock.edge_trim);
        sheet.grain_locked = direction_locks(stock.grain_direction);
        cut_as(sheet, model::stock_frame(stock, trim));
    }
    if (auto checked = verify_templates(t, sheet); !checked) return checked;
    // Runs once per placement, so a panel placed twice in a template repeated 5 times adds 10.
    for (const PlacedPiece& p : t.placements) add(tallies.produced[p.panel_id], t.repeat_count);
    return {};
}

// Compares the totals of all templates with what is on hand, so it must run after the last
// template has been counted. Each total covers every template that used the same sheet key or
// offcut size.
Result<void> check_quotas(const PlanLists& lists, const Tallies& tallies) {
    for (const auto& [key, used] : tallies.sheets_used) {
        const auto& [id, width, height] = key;
        const auto entry =
            std::find_if(lists.stock.begin(), lists.stock.end(), [&](const StockSheet& s) {
                return s.id == id && s.width == width && s.height == height;
            });
        // A key whose id and size match no single entry is held to the main sheet's limit. An
        // entry without a max_quantity has no limit at all.
        const std::optional<Mm> quota =
            entry != lists.stock.end() ? entry->max_quantity : lists.stock.front().max_quantity;
        if (quota && *quota < used) {
            return fail(fmt::format("stock quota exceeded for sheet '{}' ({}x{}): used {} > max {}",
                                    id, width, height, used, *quota));
        }
    }
    std::map<SizeKey, std::uint64_t> available;
    for (const OffcutSheet& o : lists.offcuts) {
        if (o.width != 0 && o.height != 0 && o.quantity != 0) {
            // Entries of the same size are added together: one entry with quantity 1 and another
            // with quantity 2 allow 3 uses of that size. The sizes are those left by
            // normalize_offcuts.
            add(available[{o.width, o.height}], o.quantity);
        }
    }
    for (const auto& [size, used] : tallies.offcuts_used) {
        const auto it = available.find(size);
        // A size that is not on hand counts as 0, so a single use of it already fails.
        const std::uint64_t have = it != available.end() ? it->second : 0;
        if (used > have) {
            return fail(fmt::format("offcut quota exceeded for {}x{}: used {} > available {}",
                                    size.first, size.second, used, have));
        }
    }
    return {};
}

// The usable sizes an area's pieces are held to: the active stock, else the offcuts on hand.
std::vector<UsableSheetArea> usable_sheets(const PlanLists& lists) {
    std::vector<UsableSheetArea> out = collect_usable_sheet_areas(lists.stock);
    // Offcuts matter for the area rules only when no active sheet leaves a usable area; one usable
    // sheet is enough to ignore them all.
    if (!out.empty()) return out;
    for (const OffcutSheet& o : lists.offcuts) {
        if (o.width == 0 || o.height == 0 || o.quantity == 0) continue;
        // An AUTO offcut with grain follows a grained main sheet.
        const model::ResolvedGrain own = model::resolved_grain(o);
        const model::ResolvedGrain grain = o.grain_direction == GrainDirection::AUTO &&
                                                   own != model::ResolvedGrain::NONE &&
                                                   lists.main_grain != model::ResolvedGrain::NONE
                                               ? lists.main_grain
                                               : own;
        out.push_back(UsableSheetArea{o.width, o.height, grain});
    }
    return out;
}

// The largest reach the sheets offer across the grain and along it, used to judge pieces in an
// area with a lay direction.
struct LayLimits {
    Mm across_cap = 0;
    Mm along = 0;
};

// A 2440x1220 sheet gives across 1220 and along 2440 when its grain is horizontal, and across 2440
// and along 1220 when it is vertical. Without grain the short side counts as across and the long
// side as along. Each maximum is taken separately, so the two may come from different sheets. An
// empty list yields zeros, which is why the caller skips the rule when there are no sheets.
LayLimits lay_limits(const std::vector<UsableSheetArea>& sheets) {
    LayLimits limits;
    for (const UsableSheetArea& s : sheets) {
        Mm across = 0, along = 0;
        if (s.orientation == model::ResolvedGrain::HORIZONTAL) {
            across = s.height;
            along = s.width;
        } else if (s.orientation == model::ResolvedGrain::VERTICAL) {
            across = s.width;
            along = s.height;
        } else {
            across = std::min(s.width, s.height);
            along = std::max(s.width, s.height);
        }
        limits.across_cap = std::max(limits.across_cap, across);
        limits.along = std::max(limits.along, along);
    }
    return limits;
}

// Checks one placement by itself, without its neighbours: bounds, size, minimum width and lay
// direction. Gaps and overlaps are left to the grid in check_area.
Result<void> check_placement_rules(const TargetArea& area, const AssemblyPlacement& p, Mm min_width,
                              const OptimizationConfig& config,
                              const std::vector<UsableSheetArea>& sheets) {
    // The sums are made in 64 bits so that a far side beyond the Mm range cannot wrap back inside
    // the area. A piece that ends exactly on the area's edge passes.
    if (Wide{p.x} + p.width > area.width || Wide{p.y} + p.height > area.height) {
        return fail(fmt::format("area '{}' placement '{}' exceeds bounds", area.id, p.panel_id));
    }
    if (p.width == 0 || p.height == 0) {
        return fail(fmt::format("area '{}' piece '{}' has zero size ({}x{})", area.id, p.panel_id,
                                p.width, p.height));
    }
    const auto cutouts = model::piece_cutouts(p);
    // The minimum width applies only without course alignment; the other modes skip it for plain
    // pieces and for pieces with cut-outs alike.
    if (config.course_alignment == CourseAlignmentMode::NONE) {
        if (!cutouts.empty()) {
            for (const VoidRect& c : cutouts) {
                // For a piece with cut-outs, what remains beside each one must be wide enough in
                // both directions. A 300 wide piece with a 250 wide cut-out keeps a leg of 50,
                // which fails a minimum of 100.
                if (sat_sub(p.width, c.width) < min_width ||
                    sat_sub(p.height, c.height) < min_width) {
                    return fail(fmt::format("area '{}' L-piece '{}' violates min_piece_width={}",
                                            area.id, p.panel_id, min_width));
                }
            }
        } else if (p.width < min_width || p.height < min_width) {
            return fail(fmt::format("area '{}' piece '{}' ({}x{}) violates min_piece_width={}",
                                    area.id, p.panel_id, p.width, p.height, min_width));
        }
    }
    // Pieces with cut-outs are exempt from the lay direction, as is everything when no sheet size
    // is known to measure against.
    if (cutouts.empty() && area.lay_direction != LayDirection::AUTO && !sheets.empty()) {
        const LayLimits limits = lay_limits(sheets);
        if (area.lay_direction == LayDirection::VERTICAL) {
            if (p.width > limits.across_cap) {
                return fail(fmt::format(
                    "area '{}' piece '{}' ({}x{}) violates Vertical lay_direction (width > "
                    "across_cap={})",
                    area.id, p.panel_id, p.width, p.height, limits.across_cap));
            }
            // A full-height piece is demanded only where one is possible: the area has no voids
            // and some sheet is long enough. With along = 2440, an area 2400 high must have pieces
            // 2400 high, while an area 3000 high may be made up of shorter ones.
            if (p.height != area.height && area.voids.empty() && limits.along >= area.height) {
                return fail(fmt::format(
                    "area '{}' piece '{}' ({}x{}) violates full-span Vertical lay_direction "
                    "(expected height={})",
                    area.id, p.panel_id, p.width, p.height, area.height));
            }
        } else {
            // The same two rules with the axes exchanged: height is held to the across limit, and
            // width has to span the area.
            if (p.height > limits.across_cap) {
                return fail(fmt::format(
                    "area '{}' piece '{}' ({}x{}) violates Horizontal lay_direction (height > "
                    "across_cap={})",
                    area.id, p.panel_id, p.width, p.height, limits.across_cap));
            }
            if (p.width != area.width && area.voids.empty() && limits.along >= area.width) {
                return fail(fmt::format(
                    "area '{}' piece '{}' ({}x{}) violates full-span Horizontal lay_direction "
                    "(expected width={})",
                    area.id, p.panel_id, p.width, p.height, area.width));
            }
        }
    }
    // Refused here because check_area takes joint positions modulo this spacing. The test runs
    // once per placement, so it is not reached for a map without placements.
    if (area.joist_spacing && *area.joist_spacing == 0) {
        return fail(fmt::format("area '{}' has invalid joist_spacing=0", area.id));
    }
    return {};
}

// Sorting is what lets index_of use a binary search, and dropping duplicates keeps cells of zero
// width or height out of the grid.
std::vector<Wide> sorted_unique(std::vector<Wide> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::size_t index_of(const std::vector<Wide>& lines, Wide v) {
    return static_cast<std::size_t>(std::lower_bound(lines.begin(), lines.end(), v) -
                                    lines.begin());
}

// The coverage grid of one area: cells between the cut positions, with the voids over them and
// the solid rectangles counted on them.
struct CoverGrid {
    std::vector<Wide> xs;
    std::vector<Wide> ys;
    std::vector<std::uint8_t> is_void;   // rows × columns
    std::vector<std::uint64_t> count;    // solid rectangles over the cell
    std::vector<std::size_t> placement;  // the last placement counted on the cell

    // One fewer than the lines. check_area always puts 0 in both lists, so the subtraction cannot
    // wrap; an area of width 0 simply has no columns.
    std::size_t columns() const { return xs.size() - 1; }
    std::size_t rows() const { return ys.size() - 1; }
    std::size_t at(std::size_t r, std::size_t c) const { return r * columns() + c; }
};

// The cells inside a rectangle whose sides lie on the grid lines.
template <class Visit>
void for_cells_in(const CoverGrid& g, const WideRect& r, Visit visit) {
    const std::size_t c0 = index_of(g.xs, r.x), c1 = index_of(g.xs, r.right());
    const std::size_t r0 = index_of(g.ys, r.y), r1 = index_of(g.ys, r.bottom());
    for (std::size_t i = r0; i < r1 && i < g.rows(); ++i) {
        for (std::size_t j = c0; j < c1 && j < g.columns(); ++j) visit(g.at(i, j));
    }
}

// Lays the map's solid parts and the area's voids over a grid whose lines are all their edges. No
// edge then runs through a cell, so counting rectangles per cell decides coverage exactly, without
// walking over single millimetres. The same grid afterwards shows where two pieces meet, for the
// joist rule.
Result<void> check_area(const TargetArea& area, const AssemblyMap& map, const PlanLists& lists,
                   const OptimizationConfig& config, Tallies& tallies) {
    const Mm min_width = model::effective_min_piece_width(area, lists.stock, lists.offcuts);
    if (map.width != area.width || map.height != area.height) {
        return fail(fmt::format("assembly map '{}' size {}x{} != area {}x{}", area.id, map.width,
                                map.height, area.width, area.height));
    }
    const std::vector<UsableSheetArea> sheets = usable_sheets(lists);

    // The area's own edges are lines from the start. Without them, a strip along the border that
    // no piece reaches would form no cell and go unreported.
    std::vector<Wide> xs{0, area.width};
    std::vector<Wide> ys{0, area.height};
    std::vector<WideRect> voids;
    for (const VoidRect& v : area.voids) {
        voids.push_back(wide(v.rect()));
        xs.push_back(voids.back().x);
        xs.push_back(voids.back().right());
        ys.push_back(voids.back().y);
        ys.push_back(voids.back().bottom());
    }
    std::vector<std::pair<WideRect, std::size_t>> solids;
    for (std::size_t i = 0; i < map.placements.size(); ++i) {
        const AssemblyPlacement& p = map.placements[i];
        // Runs before the piece's lines enter the grid, so a piece that sticks out of the area is
        // reported as such and not as a coverage error.
        if (auto checked = check_placement_rules(area, p, min_width, config, sheets); !checked) {
            return checked;
        }
        for (const WideRect& r : placed_solids(p)) {
            // The index i is kept rather than the panel id, because the same panel may lie in the
            // area several times and two copies side by side still form a joint.
            solids.emplace_back(r, i);
            xs.push_back(r.x);
            xs.push_back(r.right());
            ys.push_back(r.y);
            ys.push_back(r.bottom());
        }
    }

    // The lines have to be in place first, as the sizes of the three cell arrays are computed from
    // them.
    CoverGrid g{sorted_unique(std::move(xs)), sorted_unique(std::move(ys)), {}, {}, {}};
    const std::size_t cells = g.rows() * g.columns();
    g.is_void.assign(cells, 0);
    g.count.assign(cells, 0);
    g.placement.assign(cells, 0);
    for (const WideRect& v : voids) for_cells_in(g, v, [&](std::size_t k) { g.is_void[k] = 1; });
    for (const auto& [r, i] : solids) {
        for_cells_in(g, r, [&](std::size_t k) {
            ++g.count[k];
            g.placement[k] = i;
        });
    }
    for (std::size_t r = 0; r < g.rows(); ++r) {
        for (std::size_t c = 0; c < g.columns(); ++c) {
            const std::size_t k = g.at(r, c);
            // A void cell must have no piece over it, and any other cell exactly one: 0 is a gap
            // and 2 or more an overlap. Once this pass succeeds, the placement stored for a
            // covered cell is its only one, which the joint test below relies on.
            if (g.is_void[k] != 0 && g.count[k] > 0) {
                return fail(fmt::format("area '{}' void covered by {} pieces at ({},{}..{},{})",
                                        area.id, g.count[k], g.xs[c], g.ys[r], g.xs[c + 1],
                                        g.ys[r + 1]));
            }
            if (g.is_void[k] == 0 && g.count[k] != 1) {
                return fail(
                    fmt::format("area '{}' solid cell ({},{}..{},{}) covered {} times (expected 1)",
                                area.id, g.xs[c], g.ys[r], g.xs[c + 1], g.ys[r + 1], g.count[k]));
            }
        }
    }

    // A spacing of 0 can still arrive here when the map has no placements, since it is refused
    // only in the check of a single placement.
    if (area.joist_spacing && *area.joist_spacing != 0) {
        const Wide s = *area.joist_spacing;
        // Two neighbouring cells form a joint when both are covered, by different placements. A
        // void on either side is no joint, and neither is a grid line that another piece's edge
        // draws through the middle of one piece.
        auto joined = [&](std::size_t a, std::size_t b) {
            return g.count[a] > 0 && g.count[b] > 0 && g.placement[a] != g.placement[b];
        };
        if (area.joist_axis == CutAxis::VERTICAL) {
            for (std::size_t r = 0; r < g.rows(); ++r) {
                // Writing c + 1 < columns() leaves out the area's outer edge, which is no joint,
                // and does not wrap when there are no columns.
                for (std::size_t c = 0; c + 1 < g.columns(); ++c) {
                    const std::size_t a = g.at(r, c), b = g.at(r, c + 1);
                    // Positions are measured from the area's left edge. With a spacing of 400, a
                    // joint at x = 1200 rests on a joist, while one at x = 1000 leaves a remainder
                    // of 200 and fails. Horizontal joints are not tested for this axis.
                    if (joined(a, b) && g.xs[c + 1] % s != 0) {
                        return fail(fmt::format(
                            "area '{}' interior vertical butt joint at x={} between '{}' and '{}' "
                            "violates vertical joist_spacing={}",
                            area.id, g.xs[c + 1], map.placements[g.placement[a]].panel_id,
                            map.placements[g.placement[b]].panel_id, s));
                    }
                }
            }
        } else {
            // The same test for the other axis, between a cell and the one below it, with
            // positions measured from the area's top edge.
            for (std::size_t r = 0; r + 1 < g.rows(); ++r) {
                for (std::size_t c = 0; c < g.columns(); ++c) {
                    const std::size_t a = g.at(r, c), b = g.at(r + 1, c);
                    if (joined(a, b) && g.ys[r + 1] % s != 0) {
                        return fail(fmt::format(
                            "area '{}' interior horizontal butt joint at y={} between '{}' and "
                            "'{}' violates horizontal joist_spacing={}",
                            area.id, g.ys[r + 1], map.placements[g.placement[a]].panel_id,
                            map.placements[g.placement[b]].panel_id, s));
                    }
                }
            }
        }
    }

    for (const AssemblyPlacement& p : map.placements)
        add(tallies.demanded[p.panel_id], area.quantity);
    return {};
}

// A key as a debug string: quoted, with backslash, quote and control characters escaped.
void append_debug_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned, because char may be signed and bytes from 0x80 up would then compare
        // as less than 0x20 and be escaped one by one.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else if (c == 0xc2 && i + 1 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
                    // C1 control characters, two bytes in UTF-8.
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
                    // Steps over the second byte, which is already part of the escape. The pair c2
                    // 85 encodes U+0085, so the second byte alone gives the number to print.
                    ++i;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Lists the panels in key order, and an empty tally prints as {}. Keys are quoted and escaped so
// that odd characters in an id stay visible in the message.
std::string debug_map(const PanelTally& tally) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, count] : tally) {
        if (!first) out += ", ";
        first = false;
        append_debug_string(out, key);
        out += fmt::format(": {}", count);
    }
    return out + "}";
}

}  // namespace

// Derives each node's rectangle from its parent's cut and checks the tree against it, appending
// the pieces it meets to the list. On failure the list keeps the pieces found so far, so it is
// only meaningful after success.
Result<void> verify_bsp_tree(const GuillotineNode& node, const Rect& bounds, Mm kerf,
                        std::vector<PieceRect>& pieces) {
    struct Pending {
        const GuillotineNode* node;
        WideRect bounds;
    };
    // An explicit stack, first child on top: the packers' trees can be as deep as they hold
    // pieces, and a failure in the first child is reported before the second is looked at.
    std::vector<Pending> stack{{&node, wide(bounds)}};
    const Wide k = kerf;
    while (!stack.empty()) {
        // Copied out, since pop_back ends the life of the entry and the pushes below may move the
        // stack's storage.
        const auto [current, b] = stack.back();
        stack.pop_back();
        // A split may lack a child; that side is then skipped and no piece is expected there.
        if (current == nullptr) continue;
        if (const PieceNode* p = current->as_piece()) {
            // A piece need not fill its node, it only has to lie inside it. That nothing else
            // takes up the rest is settled by the spacing check on the placements.
            if (!b.contains(wide(p->rect()))) {
                return fail(fmt::format("BSP piece '{}' ({},{} {}x{}) outside node ({},{} {}x{})",
                                        p->panel_id, p->x, p->y, p->width, p->height, b.x, b.y,
                                        b.width, b.height));
            }
            pieces.push_back(PieceRect{p->panel_id, p->x, p->y, p->width, p->height, p->rotated});
        } else if (const WasteNode* w = current->as_waste()) {
            // Waste without width or height covers nothing, so its position does not matter.
            if (w->width != 0 && w->height != 0 && !b.contains(wide(w->rect()))) {
                return fail(fmt::format("BSP waste ({},{} {}x{}) outside node ({},{} {}x{})", w->x,
                                        w->y, w->width, w->height, b.x, b.y, b.width, b.height));
            }
        } else if (const SplitNode* s = current->as_split()) {
            // Unlike a piece, a split must match the derived rectangle exactly, because the bounds
            // of both children are computed from it.
            if (wide(s->rect()) != b) {
                return fail(fmt::format("BSP split bounds ({},{} {}x{}) != expected ({},{} {}x{})",
                                        s->x, s->y, s->width, s->height, b.x, b.y, b.width,
                                        b.height));
            }
            if (s->kerf != kerf) {
                return fail(fmt::format("BSP split kerf {} != sheet kerf {}", s->kerf, kerf));
            }
            const Wide cut = s->cut_pos;
            WideRect first = b, second = b;
            if (s->axis == CutAxis::VERTICAL) {
                // Both ends are allowed. A cut on the left edge gives an empty first child, and
                // one on the right edge gives an empty second child.
                if (cut < b.x || cut > b.right()) {
                    return fail(fmt::format("BSP vertical cut_pos {} out of bounds", cut));
                }
                // The saw removes one kerf after the cut: with bounds 10 to 1010, a cut at 500 and
                // kerf 4, the first child is 490 wide and the second runs from 504 to 1010. Near
                // the far edge the start is held at the edge, so the second child's width becomes
                // 0 instead of wrapping.
                const Wide start = std::min(cut + k, b.right());
                first.width = cut - b.x;
                second.x = start;
                second.width = b.right() - start;
            } else {
                if (cut < b.y || cut > b.bottom()) {
                    return fail(fmt::format("BSP horizontal cut_pos {} out of bounds", cut));
                }
                const Wide start = std::min(cut + k, b.bottom());
                first.height = cut - b.y;
                second.y = start;
                second.height = b.bottom() - start;
            }
            // The second child goes on first so that the first child is on top and its whole
            // subtree is finished before the second is taken up.
            stack.push_back({s->second.get(), second});
            stack.push_back({s->first.get(), first});
        }
    }
    return {};
}

Result<void> verify_templates(const CuttingTemplate& t, const TemplateSheet& sheet) {
    const Wide trim = sheet.edge_trim;
    // Must come before everything else here, as the later subtractions of twice the trim are
    // unsigned. The comparison is strict, so at least 1 mm stays usable on each side: a sheet 100
    // wide with trim 50 is refused.
    if (!(2 * trim < sheet.width && 2 * trim < sheet.height)) {
        return fail(fmt::format("template '{}' has invalid usable sheet area ({}x{}, trim={})",
                                t.template_id, sheet.width, sheet.height, sheet.edge_trim));
    }
    Mm2 used = 0;
    if (auto checked = check_placements(t, sheet, used); !checked) return checked;

    const Mm2 usable = (Wide{sheet.width} - 2 * trim) * (Wide{sheet.height} - 2 * trim);
    Mm2 offcut_area = 0;
    for (const OffcutSheet& o : t.generated_offcuts) {
        // Both sides must reach the minimum, so a long strip that is too narrow does not count as
        // a usable offcut.
        if (o.width < sheet.min_usable_offcut || o.height < sheet.min_usable_offcut) {
            return fail(fmt::format("template '{}' generated undersized offcut {}x{} < min {}",
                                    t.template_id, o.width, o.height, sheet.min_usable_offcut));
        }
        offcut_area = sat_add64(offcut_area, area_times(area_of(o.width, o.height), o.quantity));
    }
    // Pieces and offcuts together may not exceed the area inside the trim. Saw gaps are not part
    // of the sum, so this is an upper bound on the areas and does not prove that the offcuts fit
    // beside the pieces.
    if (sat_add64(used, offcut_area) > usable) {
        return fail(
            fmt::format("template '{}' offcut +k overflow: used {} + offcuts {} > usable {}",
                        t.template_id, used, offcut_area, usable));
    }

    // The other cutting modes finish here, and a tree that happens to be present is not looked at.
    if (sheet.cutting_mode != CuttingMode::GUILLOTINE) return {};
    if (!t.bsp_tree) {
        return fail(
            fmt::format("template '{}' missing BSP tree in Guillotine mode", t.template_id));
    }
    std::vector<PieceRect> tree_pieces;
    // The tree starts at the trimmed rectangle, not at the sheet: 2440x1220 with trim 10 gives a
    // root at (10, 10) of 2420x1200.
    const Rect root{sheet.edge_trim, sheet.edge_trim, sheet.width - 2 * sheet.edge_trim,
                    sheet.height - 2 * sheet.edge_trim};
    if (auto checked = verify_bsp_tree(*t.bsp_tree, root, sheet.kerf, tree_pieces); !checked) {
        return checked;
    }
    // The walk shows only that the tree is sound in itself; this last step ties it to the
    // placements that the other checks were made on.
    return check_tree_pieces(t, std::move(tree_pieces));
}

// Runs the whole check in a fixed order and stops at the first failure, so a plan with several
// faults reports only one. Success means that every template, quota and area passed and that the
// panels cut are exactly the panels laid.
Result<void> verify_solution(const StockSheet& main_sheet, std::span<const TargetArea> areas,
                        const OptimizationConfig& config, const OptimizationResult& result) {
    const PlanLists lists = plan_lists(main_sheet, config);
    Tallies tallies;
    for (const CuttingTemplate& t : result.templates) {
        if (auto checked = check_template_in_plan(t, lists, config, tallies); !checked) {
            return checked;
        }
    }
    if (auto checked = check_quotas(lists, tallies); !checked) return checked;
    // Areas and maps are paired by index, so the counts must agree before the loop reads
    // assembly_maps[i].
    if (result.assembly_maps.size() != areas.size()) {
        return fail(fmt::format("assembly_maps count ({}) != target areas count ({})",
                                result.assembly_maps.size(), areas.size()));
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (auto checked = check_area(areas[i], result.assembly_maps[i], lists, config, tallies);
            !checked) {
            return checked;
        }
    }
    // The maps are compared whole, so both a differing count and a panel id found on one side only
    // are errors. Panels cut in surplus fail just as missing ones do.
    if (tallies.produced != tallies.demanded) {
        return fail(fmt::format("supply/demand mismatch across panels: produced={} vs demanded={}",
                                debug_map(tallies.produced), debug_map(tallies.demanded)));
    }
    return {};
}

}  // namespace korva::verify
