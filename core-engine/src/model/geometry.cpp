/*
 * Works out what remains of a rectangular piece once its cut-outs are taken away, and how much of
 * a sheet is lost to saw cuts and trim. build_cell_grid divides a piece into solid and open cells.
 * merge_solid_cells turns such a grid into disjoint rectangles for the geometry and area
 * functions, while boundary_edges and trace_boundary turn it into the polygon of drawing_layout.
 * The waste functions take kerf from the split tree if a template has one, and otherwise from
 * bands painted around its pieces.
 */
#include "model/geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>

#include "model/orderings.hpp"

namespace korva::model {

namespace {

// Stores edges, not sizes: right and bottom are positions, and a box with left equal to right is
// empty.
struct Bounds {
    Mm left = 0;
    Mm top = 0;
    Mm right = 0;
    Mm bottom = 0;
};

using ByteGrid = std::vector<std::vector<std::uint8_t>>;

// Edges shared by several boxes must collapse to one, or the grid would get cells of zero width.
void sort_unique(std::vector<Mm>& values) {
    std::sort(values.begin(), values.end(), by_u32_asc{});
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Needs ascending edges and a value that is among them; otherwise the index is that of the next
// larger edge.
std::size_t edge_index(const std::vector<Mm>& edges, Mm value) {
    return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), value) -
                                    edges.begin());
}

// The piece divided along every kept cut-out's sides, with a solid flag per cell.
struct CellGrid {
    std::vector<Mm> columns;  // column edges, ascending
    std::vector<Mm> rows;     // row edges, ascending
    ByteGrid solid;           // [row][column]

    // Edges enclose cells, so there is one cell fewer than edges: {0, 800, 1000} makes two
    // columns.
    std::size_t column_count() const { return columns.size() - 1; }
    std::size_t row_count() const { return rows.size() - 1; }
};

// None when no cut-out keeps a non-empty part inside the piece.
std::optional<CellGrid> build_cell_grid(Mm width, Mm height, std::span<const VoidRect> cutouts) {
    std::vector<Bounds> kept;
    for (const VoidRect& c : cutouts) {
        // Clips the cut-out to the piece. In a 1000x600 piece, a 400x200 cut-out at (800, 100)
        // becomes left 800, top 100, right 1000, bottom 300. One that lies wholly outside gets
        // left equal to right or top equal to bottom, and the next line drops it.
        const Bounds b{std::min(c.x, width), std::min(c.y, height),
                    std::min(sat_add(c.x, c.width), width), std::min(sat_add(c.y, c.height), height)};
        if (b.left < b.right && b.top < b.bottom) kept.push_back(b);
    }
    if (kept.empty()) return std::nullopt;
    CellGrid grid;
    grid.columns = {0, width};
    grid.rows = {0, height};
    for (const Bounds& b : kept) {
        grid.columns.push_back(b.left);
        grid.columns.push_back(b.right);
        grid.rows.push_back(b.top);
        grid.rows.push_back(b.bottom);
    }
    // Has to come before the solid flags are sized and before edge_index searches the edges. The
    // example gives columns {0, 800, 1000} and rows {0, 100, 300, 600}.
    sort_unique(grid.columns);
    sort_unique(grid.rows);
    grid.solid.assign(grid.row_count(), std::vector<std::uint8_t>(grid.column_count(), 1));
    // A cut-out's sides are edges, so the cells it contains are exactly its index ranges.
    for (const Bounds& b : kept) {
        const std::size_t c0 = edge_index(grid.columns, b.left);
        const std::size_t c1 = edge_index(grid.columns, b.right);
        const std::size_t r0 = edge_index(grid.rows, b.top);
        const std::size_t r1 = edge_index(grid.rows, b.bottom);
        // Overlapping cut-outs clear the same cell twice without harm, which is why their common
        // area is later counted once.
        for (std::size_t r = r0; r < r1; ++r) {
            std::fill(grid.solid[r].begin() + static_cast<std::ptrdiff_t>(c0),
                      grid.solid[r].begin() + static_cast<std::ptrdiff_t>(c1), 0);
        }
    }
    return grid;
}

// Greedy merge: takes the first free cell in reading order, grows it right as far as it can, then
// down while the whole span stays free. For the 1000x600 example it emits 1000x100 at (0, 0),
// 800x500 at (0, 100) and 200x300 at (800, 300). The order of growth decides which rectangles come
// out, so changing it changes the results of piece_geometry and cutout_union.
std::vector<Rect> merge_solid_cells(const CellGrid& grid) {
    const std::size_t rows = grid.row_count();
    const std::size_t cols = grid.column_count();
    // Marks cells already given to a rectangle; without it the results would overlap and the
    // summed areas would be too large.
    ByteGrid used(rows, std::vector<std::uint8_t>(cols, 0));
    auto free_cell = [&](std::size_t r, std::size_t c) { return grid.solid[r][c] && !used[r][c]; };
    std::vector<Rect> out;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            if (!free_cell(r, c)) continue;
            std::size_t c_end = c + 1;
            while (c_end < cols && free_cell(r, c_end)) ++c_end;
            std::size_t r_end = r + 1;
            while (r_end < rows) {
                bool whole = true;
                // A single open or used cell ends the downward growth, since the result must stay
                // a rectangle.
                for (std::size_t k = c; k < c_end && whole; ++k) whole = free_cell(r_end, k);
                if (!whole) break;
                ++r_end;
            }
            for (std::size_t rr = r; rr < r_end; ++rr) {
                for (std::size_t k = c; k < c_end; ++k) used[rr][k] = 1;
            }
            out.push_back(Rect{grid.columns[c], grid.rows[r], grid.columns[c_end] - grid.columns[c],
                               grid.rows[r_end] - grid.rows[r]});
        }
    }
    return out;
}

}  // namespace

std::vector<Rect> piece_geometry(Mm width, Mm height, std::span<const VoidRect> cutouts) {
    if (width == 0 || height == 0) return {};
    if (cutouts.empty()) return {Rect{0, 0, width, height}};
    const auto grid = build_cell_grid(width, height, cutouts);
    // No cut-out reaches into the piece, so it stays whole.
    if (!grid) return {Rect{0, 0, width, height}};
    return merge_solid_cells(*grid);
}

std::vector<Rect> cutout_union(Mm width, Mm height, std::span<const VoidRect> cutouts) {
    if (width == 0 || height == 0) return {};
    auto grid = build_cell_grid(width, height, cutouts);
    if (!grid) return {};
    // Swaps solid and open, so the same merge now collects the cut-outs. Overlapping ones come out
    // as disjoint rectangles.
    for (auto& row : grid->solid) {
        for (std::uint8_t& cell : row) cell = cell ? 0 : 1;
    }
    return merge_solid_cells(*grid);
}

Mm2 net_area(Mm width, Mm height, std::span<const VoidRect> cutouts) {
    if (cutouts.empty()) return area_of(width, height);
    Mm2 total = 0;
    // The rectangles are disjoint, so their areas simply add up: 100000 + 400000 + 60000 = 560000
    // for the example, which is 600000 less the 40000 cut away.
    for (const Rect& r : piece_geometry(width, height, cutouts)) total += r.area();
    return total;
}

Mm2 piece_net_area(const PanelSpec& panel) {
    return net_area(panel.width, panel.height, piece_cutouts(panel));
}
Mm2 piece_net_area(const PlacedPiece& placement) {
    return net_area(placement.width, placement.height, piece_cutouts(placement));
}
Mm2 piece_net_area(const PartLabel& label) {
    return net_area(label.width, label.height, piece_cutouts(label));
}

// Walks the tree with its own stack instead of recursion, so a deep tree does not use up the call
// stack. Both children of a split must be present, because their pointers are followed.
Mm2 tree_kerf_area(const GuillotineNode& tree) {
    Mm2 total = 0;
    std::vector<const GuillotineNode*> pending{&tree};
    while (!pending.empty()) {
        const GuillotineNode* node = pending.back();
        pending.pop_back();
        const SplitNode* split = node->as_split();
        if (split == nullptr) continue;
        // A vertical cut runs through the node's full height, a horizontal one through its width.
        // A vertical cut of kerf 4 in a node 600 high takes 2400.
        const Mm length = split->axis == CutAxis::VERTICAL ? split->height : split->width;
        total = sat_add64(total, area_of(split->kerf, length));
        pending.push_back(split->second.get());
        pending.push_back(split->first.get());
    }
    return total;
}

namespace {

// Gives 0 when b is the larger, so a difference of areas never drops below zero.
constexpr Mm2 sat_sub64(Mm2 a, Mm2 b) { return a > b ? a - b : 0; }

// The strip of width `kerf` around every solid rectangle of the placements, inside the usable
// box [t, W - t] x [t, H - t], less the solid rectangles themselves; overlaps count once.
Mm2 free_cut_kerf_area(const CuttingTemplate& tpl, Mm sheet_w, Mm sheet_h, Mm trim, Mm kerf) {
    // std::clamp needs left <= right and top <= bottom. template_cut_waste_area checks the trim
    // against both sides of the sheet before it calls this.
    const Bounds usable{trim, trim, sat_sub(sheet_w, trim), sat_sub(sheet_h, trim)};
    auto clamp_x = [&](Mm v) { return std::clamp(v, usable.left, usable.right); };
    auto clamp_y = [&](Mm v) { return std::clamp(v, usable.top, usable.bottom); };
    std::vector<Bounds> solids;
    std::vector<Bounds> bands;
    for (const PlacedPiece& p : tpl.placements) {
        for (const Rect& r : piece_geometry(p.width, p.height, piece_cutouts(p))) {
            if (r.width == 0 || r.height == 0) continue;
            const Mm left = sat_add(p.x, r.x);
            const Mm top = sat_add(p.y, r.y);
            const Bounds solid{clamp_x(left), clamp_y(top), clamp_x(sat_add(left, r.width)),
                            clamp_y(sat_add(top, r.height))};
            // Clamping can flatten a rectangle that lies in the trim margin; it then adds neither
            // a solid nor a band.
            if (!(solid.left < solid.right && solid.top < solid.bottom)) continue;
            solids.push_back(solid);
            // Widens the solid by the kerf on all four sides and clamps again, so no cut is
            // counted beyond the usable box. With trim 10 and kerf 4, a 500x300 piece at (10, 10)
            // has a band from 10 to 514 across and 10 to 314 down.
            bands.push_back(Bounds{clamp_x(sat_sub(solid.left, kerf)), clamp_y(sat_sub(solid.top, kerf)),
                                clamp_x(sat_add(solid.right, kerf)),
                                clamp_y(sat_add(solid.bottom, kerf))});
        }
    }
    if (solids.empty()) return 0;
    std::vector<Mm> columns;
    std::vector<Mm> rows;
    // The grid needs the edges of both lists, because paint looks up each box's sides by exact
    // value.
    for (const auto* list : {&solids, &bands}) {
        for (const Bounds& b : *list) {
            columns.push_back(b.left);
            columns.push_back(b.right);
            rows.push_back(b.top);
            rows.push_back(b.bottom);
        }
    }
    sort_unique(columns);
    sort_unique(rows);
    if (columns.size() < 2 || rows.size() < 2) return 0;
    // 1: inside some band; 2: inside some solid rectangle (wins).
    ByteGrid cells(rows.size() - 1, std::vector<std::uint8_t>(columns.size() - 1, 0));
    auto paint = [&](const Bounds& b, std::uint8_t mark) {
        const std::size_t c0 = edge_index(columns, b.left);
        const std::size_t c1 = edge_index(columns, b.right);
        const std::size_t r0 = edge_index(rows, b.top);
        const std::size_t r1 = edge_index(rows, b.bottom);
        for (std::size_t r = r0; r < r1; ++r) {
            // Taking the larger mark keeps a solid cell solid even where a neighbour's band covers
            // it, whatever the painting order.
            for (std::size_t c = c0; c < c1; ++c) cells[r][c] = std::max(cells[r][c], mark);
        }
    };
    for (const Bounds& b : bands) paint(b, 1);
    for (const Bounds& b : solids) paint(b, 2);
    Mm2 total = 0;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
            // Counts the cells that are in a band but in no solid. For the 500x300 piece that is
            // 504 * 304 - 500 * 300 = 3216.
            if (cells[r][c] != 1) continue;
            total = sat_add64(total, area_of(columns[c + 1] - columns[c], rows[r + 1] - rows[r]));
        }
    }
    return total;
}

}  // namespace

// Adds kerf and trim, then caps the sum at the area that neither pieces nor usable offcuts take
// up. An uncut full sheet, or a template without placements, wastes nothing by this measure.
Mm2 template_cut_waste_area(const CuttingTemplate& tpl, const StockSheet& sheet) {
    if (tpl.is_uncut_full_sheet || tpl.placements.empty()) return 0;
    // A zero size in the template means it has none of its own, so the stock sheet's size applies.
    const Mm w = tpl.sheet_width != 0 ? tpl.sheet_width : sheet.width;
    const Mm h = tpl.sheet_height != 0 ? tpl.sheet_height : sheet.height;
    // Offcuts count as having no edge trim, even if the template or sheet names one.
    const Mm trim = tpl.is_offcut ? 0 : tpl.edge_trim.value_or(sheet.edge_trim);
    const Mm twice_trim = sat_mul(2, trim);
    const Mm2 sheet_area = area_of(w, h);
    // The sheet less its trimmed inside: a 1000x600 sheet with trim 10 gives 600000 - 980 * 580 =
    // 31600.
    const Mm2 trim_area =
        sat_sub64(sheet_area, area_of(sat_sub(w, twice_trim), sat_sub(h, twice_trim)));

    Mm2 kerf_area = 0;
    // A tree carries its own kerf per split, so the sheet's kerf matters only for templates
    // without a tree.
    if (tpl.bsp_tree.has_value()) {
        kerf_area = tree_kerf_area(*tpl.bsp_tree);
    } else if (trim < sat_sub(w, trim) && trim < sat_sub(h, trim) && sheet.kerf > 0) {
        kerf_area = free_cut_kerf_area(tpl, w, h, trim, sheet.kerf);
    }

    Mm2 piece_area = 0;
    for (const PlacedPiece& p : tpl.placements) piece_area = sat_add64(piece_area, piece_net_area(p));
    const Mm2 left_over =
        sat_sub64(sheet_area, sat_add64(piece_area, tpl.usable_offcut_area_mm2));
    // With kerf 3216 and trim 31600 the sum is 34816. If pieces take 150000 and usable offcuts
    // 420000, only 30000 is left over, and that is the result.
    return std::min(sat_add64(kerf_area, trim_area), left_over);
}

namespace {

// Counts edges, not cells, so `column` may equal column_count() on the right side and `row` may
// equal row_count() at the bottom.
struct GridPoint {
    std::size_t column = 0;
    std::size_t row = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

struct BoundaryEdge {
    GridPoint from;
    GridPoint to;
    std::uint8_t direction = 0;  // 0 top, 1 right, 2 bottom, 3 left
};

// Emits a cell's side only where the neighbour is open or absent, so sides between two solid cells
// vanish. Each cell's sides run clockwise, which makes one edge end where another begins and lets
// trace_boundary chain them.
std::vector<BoundaryEdge> boundary_edges(const CellGrid& grid) {
    const std::size_t rows = grid.row_count();
    const std::size_t cols = grid.column_count();
    std::vector<BoundaryEdge> edges;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            if (!grid.solid[r][c]) continue;
            if (r == 0 || !grid.solid[r - 1][c]) edges.push_back({{c, r}, {c + 1, r}, 0});
            if (c + 1 == cols || !grid.solid[r][c + 1]) edges.push_back({{c + 1, r}, {c + 1, r + 1}, 1});
            if (r + 1 == rows || !grid.solid[r + 1][c]) edges.push_back({{c + 1, r + 1}, {c, r + 1}, 2});
            if (c == 0 || !grid.solid[r][c - 1]) edges.push_back({{c, r + 1}, {c, r}, 3});
        }
    }
    return edges;
}

// Right turn first, then straight on, then left, then back: the walk keeps to the boundary
// of the solid region, which lies on the right of every edge.
int turn_rank(std::uint8_t current, std::uint8_t next) {
    // Where two solid cells touch only at a corner, two edges start at that point. Arriving
    // downwards (1), the walk prefers 2, the bottom of its own cell, to 0, the top of the other
    // cell, and so does not cross over.
    if (next == (current + 1) % 4) return 0;
    if (next == current) return 1;
    if (next == (current + 3) % 4) return 2;
    return 3;
}

// Needs at least one edge, which drawing_layout checks first. Returns each point once; the origin
// is not repeated at the end.
std::vector<GridPoint> trace_boundary(const CellGrid& grid, const std::vector<BoundaryEdge>& edges) {
    const std::size_t point_columns = grid.columns.size();
    auto point_id = [&](GridPoint p) { return p.row * point_columns + p.column; };
    std::vector<std::vector<std::size_t>> starting_at(point_columns * grid.rows.size());
    for (std::size_t i = 0; i < edges.size(); ++i) starting_at[point_id(edges[i].from)].push_back(i);

    // Chooses the topmost, then leftmost starting point, which is the top left corner of the first
    // solid cell. The outline therefore begins at the same corner for the same input.
    std::size_t start = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const BoundaryEdge& a = edges[i];
        const BoundaryEdge& b = edges[start];
        if (std::tuple(a.from.row, a.from.column, a.direction) <
            std::tuple(b.from.row, b.from.column, b.direction)) {
            start = i;
        }
    }
    std::vector<std::uint8_t> used(edges.size(), 0);
    used[start] = 1;
    const GridPoint origin = edges[start].from;
    std::vector<GridPoint> points{origin};
    std::size_t current = start;
    // At most one step per edge is needed; the bound and the used flags make the walk end in any
    // case.
    for (std::size_t step = 0; step <= edges.size(); ++step) {
        const GridPoint p = edges[current].to;
        if (p == origin) break;
        points.push_back(p);
        std::optional<std::size_t> next;
        int best_rank = 4;
        for (std::size_t candidate : starting_at[point_id(p)]) {
            if (used[candidate]) continue;
            const int rank = turn_rank(edges[current].direction, edges[candidate].direction);
            if (rank < best_rank) {
                best_rank = rank;
                next = candidate;
            }
        }
        if (!next) break;
        used[*next] = 1;
        current = *next;
    }
    return points;
}

std::vector<OutlinePoint> rectangle_outline(Mm x, Mm y, Mm width, Mm height) {
    // Widened to 64 bits before the sizes are added, so the sums cannot wrap at 32 bits.
    const std::int64_t x0 = x;
    const std::int64_t y0 = y;
    const std::int64_t x1 = x0 + width;
    const std::int64_t y1 = y0 + height;
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

std::vector<OutlinePoint> drawing_layout(Mm x, Mm y, Mm width, Mm height,
                                         std::span<const VoidRect> cutouts) {
    if (cutouts.empty() || width == 0 || height == 0) return rectangle_outline(x, y, width, height);
    const auto grid = build_cell_grid(width, height, cutouts);
    if (!grid) return rectangle_outline(x, y, width, height);
    const auto edges = boundary_edges(*grid);
    // Nothing solid remains, so the plain rectangle stands in as the outline.
    if (edges.empty()) return rectangle_outline(x, y, width, height);

    std::vector<OutlinePoint> traced;
    for (const GridPoint& p : trace_boundary(*grid, edges)) {
        traced.push_back({static_cast<std::int64_t>(x) + grid->columns[p.column],
                          static_cast<std::int64_t>(y) + grid->rows[p.row]});
    }
    if (traced.size() < 4) return rectangle_outline(x, y, width, height);
    std::vector<OutlinePoint> corners;
    const std::size_t n = traced.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n before taking 1 away keeps the unsigned index from wrapping at i = 0; both
        // neighbours go round the closed polygon.
        const OutlinePoint& prev = traced[(i + n - 1) % n];
        const OutlinePoint& next = traced[(i + 1) % n];
        const OutlinePoint& p = traced[i];
        // Drops points that lie between two others on one line, left by grid edges that cross a
        // straight side. The 1000x600 example traces 12 points and keeps 8 corners.
        const bool straight = (prev.x == p.x && next.x == p.x) || (prev.y == p.y && next.y == p.y);
        if (!straight) corners.push_back(p);
    }
    if (corners.size() < 4) return rectangle_outline(x, y, width, height);
    return corners;
}

}  // namespace korva::model
