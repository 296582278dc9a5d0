/*
 * Cuts the free cells of an area into rectangles, trying four ways of placing the cuts.
 * partition_rectangles builds the grid, finds its reflex vertices and the chords between them, and
 * picks a largest crossing-free set of chords once; search then runs for each mode on those same
 * inputs. A search owns an EdgeGrid, which starts with borders and kept chords and gains cuts
 * through Walker vertex by vertex, so an earlier cut can shorten or spare a later one. A flood
 * fill between the marked edges finally reads the rectangles back.
 */
#include "panelizer/min_partition/partition.hpp"

#include <algorithm>
#include <limits>

#include "panelizer/min_partition/region_grid.hpp"

namespace korva::min_partition {

namespace {

constexpr std::size_t kUnmatched = std::numeric_limits<std::size_t>::max();

// Needs a non-empty line list, as the unsigned subtraction would wrap on an empty one. The public
// functions that use it first return when a list has fewer than two lines.
std::size_t row_count(const PartitionGrid& grid) {
    return grid.ys.size() - 1;
}
std::size_t column_count(const PartitionGrid& grid) {
    return grid.xs.size() - 1;
}

// Tests the rows on both sides of a line over a half-open range: a chord from column 2 to 5 checks
// cells 2, 3 and 4. An empty range counts as free.
bool cells_free(const PartitionGrid& grid, std::size_t row_a, std::size_t row_b,
                std::size_t column_from, std::size_t column_to) {
    for (std::size_t c = column_from; c < column_to; ++c) {
        if (!cell_is_free(grid, row_a, c) || !cell_is_free(grid, row_b, c)) return false;
    }
    return true;
}

bool rows_free(const PartitionGrid& grid, std::size_t column_a, std::size_t column_b,
               std::size_t row_from, std::size_t row_to) {
    for (std::size_t r = row_from; r < row_to; ++r) {
        if (!cell_is_free(grid, r, column_a) || !cell_is_free(grid, r, column_b)) return false;
    }
    return true;
}

// Conflict lists of the horizontal chords, vertical chords in their collection order.
std::vector<std::vector<std::size_t>> conflict_lists(std::span<const Chord> horizontal,
                                                     std::span<const Chord> vertical) {
    std::vector<std::vector<std::size_t>> lists(horizontal.size());
    for (std::size_t i = 0; i < horizontal.size(); ++i) {
        const Chord& h = horizontal[i];
        for (std::size_t k = 0; k < vertical.size(); ++k) {
            const Chord& v = vertical[k];
            if (h.from <= v.line && v.line <= h.to && v.from <= h.line && h.line <= v.to) {
                lists[i].push_back(k);
            }
        }
    }
    return lists;
}

struct Matching {
    std::vector<std::size_t> of_horizontal;
    std::vector<std::size_t> of_vertical;
};

// One augmenting-path search from `root`, depth first as the recursive form would go, on an
// explicit stack so that long paths cannot exhaust the thread's stack.
bool augment(std::size_t root, const std::vector<std::vector<std::size_t>>& lists,
             Matching& matching, std::vector<bool>& visited) {
    struct Frame {
        std::size_t horizontal;
        std::size_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto& list = lists[top.horizontal];
        if (top.next == list.size()) {
            stack.pop_back();
            continue;
        }
        // Advance before any push: push_back may move the frames and leave `top` dangling, which
        // is why the loop fetches it afresh.
        const std::size_t v = list[top.next++];
        if (visited[v]) continue;
        // Stays set for the whole search from this root, so a vertical chord is followed at most
        // once and the loop ends even when conflicts form a cycle.
        visited[v] = true;
        const std::size_t partner = matching.of_vertical[v];
        if (partner != kUnmatched) {
            stack.push_back({partner, 0});
            continue;
        }
        // Every frame's last tried chord lies on the path found.
        for (const Frame& f : stack) {
            // Overwriting both sides along the path replaces the old pairs, so nothing needs
            // clearing. If h1 holds v0 and h0 conflicts with v0 alone, the frames are h0, h1; h1
            // finds v1 unmatched, and the result is h0 with v0 and h1 with v1.
            const std::size_t chosen = lists[f.horizontal][f.next - 1];
            matching.of_vertical[chosen] = f.horizontal;
            matching.of_horizontal[f.horizontal] = chosen;
        }
        return true;
    }
    return false;
}

// ---- one search -------------------------------------------------------------------------

// Cut and border marks: `h` along the horizontal lines (rows + 1 lines of `columns` segments),
// `v` along the vertical lines (`rows` rows of columns + 1 segments).
class EdgeGrid {
  public:
    // The extra line in each direction holds the far border: 2 rows and 3 columns give 3 * 3 = 9
    // horizontal marks and 2 * 4 = 8 vertical ones.
    EdgeGrid(std::size_t rows, std::size_t columns)
        : rows_(rows),
          columns_(columns),
          h_((rows + 1) * columns, 0),
          v_(rows * (columns + 1), 0) {}

    // The writing accessors do not check bounds, so the caller must keep the indices inside; h_set
    // and v_set answer false outside the grid instead.
    std::uint8_t& h(std::size_t line, std::size_t column) { return h_[line * columns_ + column]; }
    std::uint8_t& v(std::size_t row, std::size_t line) { return v_[row * (columns_ + 1) + line]; }
    bool h_set(std::size_t line, std::size_t column) const {
        return line <= rows_ && column < columns_ && h_[line * columns_ + column] != 0;
    }
    bool v_set(std::size_t row, std::size_t line) const {
        return row < rows_ && line <= columns_ && v_[row * (columns_ + 1) + line] != 0;
    }

  private:
    std::size_t rows_;
    std::size_t columns_;
    std::vector<std::uint8_t> h_;
    std::vector<std::uint8_t> v_;
};

// Marks what holds before a mode makes its own cuts: the outer border, the boundaries between free
// and blocked cells, and the given chords. Building it afresh per search keeps the cuts of one
// mode out of the next.
EdgeGrid initial_edges(const SearchInput& input) {
    const PartitionGrid& grid = input.grid;
    const std::size_t rows = row_count(grid);
    const std::size_t columns = column_count(grid);
    EdgeGrid edges(rows, columns);
    for (std::size_t c = 0; c < columns; ++c) {
        edges.h(0, c) = 1;
        edges.h(rows, c) = 1;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        edges.v(r, 0) = 1;
        edges.v(r, columns) = 1;
    }
    for (std::size_t y = 1; y < rows; ++y) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (cell_is_free(grid, y - 1, c) != cell_is_free(grid, y, c)) edges.h(y, c) = 1;
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t x = 1; x < columns; ++x) {
            if (cell_is_free(grid, r, x - 1) != cell_is_free(grid, r, x)) edges.v(r, x) = 1;
        }
    }
    for (const Chord& chord : input.horizontal_chords) {
        if (chord.line > rows) continue;
        for (std::uint64_t c = chord.from; c < chord.to && c < columns; ++c) {
            edges.h(chord.line, c) = 1;
        }
    }
    for (const Chord& chord : input.vertical_chords) {
        if (chord.line > columns) continue;
        for (std::uint64_t r = chord.from; r < chord.to && r < rows; ++r) {
            edges.v(r, chord.line) = 1;
        }
    }
    return edges;
}

enum Direction : std::uint8_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };

bool is_horizontal(Direction d) {
    return d == LEFT || d == RIGHT;
}

// The k-th unit segment of a walk from a vertex: the edge it runs on, the two cells beside it,
// and its far grid point.
struct Segment {
    bool horizontal_edge = true;
    std::size_t line = 0;   // the grid line walked
    std::size_t index = 0;  // the column (horizontal walk) or row (vertical walk) crossed
    std::size_t far = 0;    // the far point's index across the walk
    Mm length = 0;
};

std::optional<Segment> segment_at(const PartitionGrid& grid, GridPoint from, Direction d,
                                  std::size_t k) {
    const std::size_t rows = row_count(grid);
    const std::size_t columns = column_count(grid);
    Segment s;
    s.horizontal_edge = is_horizontal(d);
    s.line = s.horizontal_edge ? from.row : from.column;
    switch (d) {
        case LEFT:
            if (k >= from.column) return std::nullopt;
            s.index = from.column - 1 - k;
            s.far = s.index;
            break;
        case RIGHT:
            if (from.column + k >= columns) return std::nullopt;
            s.index = from.column + k;
            s.far = s.index + 1;
            break;
        case UP:
            if (k >= from.row) return std::nullopt;
            s.index = from.row - 1 - k;
            s.far = s.index;
            break;
        case DOWN:
            if (from.row + k >= rows) return std::nullopt;
            s.index = from.row + k;
            s.far = s.index + 1;
            break;
    }
    s.length = s.horizontal_edge ? grid.xs[s.index + 1] - grid.xs[s.index]
                                 : grid.ys[s.index + 1] - grid.ys[s.index];
    return s;
}

// Follows a straight line from a vertex through free cells. It refers to the search's grid and
// marks rather than owning them, so a drawn cut is seen by the next measure, and both must outlive
// it.
class Walker {
  public:
    Walker(const PartitionGrid& grid, EdgeGrid& edges) : grid_(grid), edges_(edges) {}

    bool beside_free(const Segment& s) const {
        if (s.horizontal_edge) {
            return s.line > 0 && cell_is_free(grid_, s.line - 1, s.index) &&
                   cell_is_free(grid_, s.line, s.index);
        }
        return s.line > 0 && cell_is_free(grid_, s.index, s.line - 1) &&
               cell_is_free(grid_, s.index, s.line);
    }
    bool is_set(const Segment& s) const {
        return s.horizontal_edge ? edges_.h_set(s.line, s.index) : edges_.v_set(s.index, s.line);
    }
    void set(const Segment& s) {
        if (s.horizontal_edge) {
            edges_.h(s.line, s.index) = 1;
        } else {
            edges_.v(s.index, s.line) = 1;
        }
    }
    // The walk ends at the border, or where cuts already cross its line on both sides.
    bool ends_after(const Segment& s) const {
        if (s.horizontal_edge) {
            if (s.far == 0 || s.far == column_count(grid_)) return true;
            // Both sides must be marked: a cut that meets the line from one side alone forms a T,
            // and the walk goes on past it.
            return s.line > 0 && edges_.v_set(s.line - 1, s.far) && edges_.v_set(s.line, s.far);
        }
        if (s.far == 0 || s.far == row_count(grid_)) return true;
        return s.line > 0 && edges_.h_set(s.far, s.line - 1) && edges_.h_set(s.far, s.line);
    }

    Mm measure(GridPoint from, Direction d) const {
        Mm length = 0;
        for (std::size_t k = 0;; ++k) {
            const auto s = segment_at(grid_, from, d, k);
            // Stops before a segment that is already marked, so the length counts new cut alone.
            // draw has no such stop, as marking a segment again changes nothing.
            if (!s || !beside_free(*s) || is_set(*s)) break;
            length = sat_add(length, s->length);
            if (ends_after(*s)) break;
        }
        return length;
    }

    void draw(GridPoint from, Direction d) {
        for (std::size_t k = 0;; ++k) {
            const auto s = segment_at(grid_, from, d, k);
            if (!s || !beside_free(*s)) break;
            set(*s);
            if (ends_after(*s)) break;
        }
    }

  private:
    const PartitionGrid& grid_;
    EdgeGrid& edges_;
};

// The order shapes the result, since a cut drawn for one vertex can resolve later vertices or stop
// their cuts short.
std::vector<GridPoint> ordered_vertices(const SearchInput& input, SearchMode mode) {
    std::vector<GridPoint> order(input.reflex_vertices.begin(), input.reflex_vertices.end());
    const PartitionGrid& grid = input.grid;
    if (mode == SearchMode::PREFER_VERTICAL) {
        std::stable_sort(order.begin(), order.end(), [](const GridPoint& a, const GridPoint& b) {
            return std::tie(a.column, a.row) < std::tie(b.column, b.row);
        });
    } else if (mode == SearchMode::BEST_SCORE || mode == SearchMode::BEST_SCORE_WITH_REFERENCE) {
        const Mm right = grid.xs.back();
        const Mm bottom = grid.ys.back();
        auto key = [&](const GridPoint& p) {
            const Mm x = grid.xs[p.column];
            const Mm y = grid.ys[p.row];
            // Distance to the nearest outer border: in a 1000 by 600 area the point (200, 450)
            // gives min(200, 800, 450, 150) = 150. Points near the border come first, ties go by
            // the sum of the line indices, and the stable sort leaves remaining ties in their
            // given order.
            const Mm distance =
                std::min({x - grid.xs.front(), right - x, y - grid.ys.front(), bottom - y});
            return std::pair<Mm, std::size_t>{distance, p.column + p.row};
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](const GridPoint& a, const GridPoint& b) { return key(a) < key(b); });
    }
    // PREFER_HORIZONTAL: (row, column) is the row-major order already given.
    return order;
}

// The width test weighs 10 and the reference test 1, so a reference match decides between cuts
// equal on width but cannot outweigh it. With a minimum of 300 and a reference of 500,
// BEST_SCORE_WITH_REFERENCE gives a cut of 400 a score of 11, one of 600 a score of 10 and one of
// 250 a score of 1.
int cut_score(Mm length, const SearchInput& input, SearchMode mode) {
    int score = length >= input.min_piece_width ? 10 : 0;
    if (mode == SearchMode::BEST_SCORE_WITH_REFERENCE &&
        std::any_of(input.reference_lengths.begin(), input.reference_lengths.end(),
                    [&](Mm r) { return r >= length; })) {
        score += 1;
    }
    return score;
}

std::optional<Direction> choose_direction(const Walker& walker, GridPoint vertex,
                                          const std::vector<Direction>& candidates,
                                          const SearchInput& input, SearchMode mode) {
    // A reflex vertex has one horizontal and one vertical candidate, because the two edges beside
    // its blocked cell fail beside_free. The preferred direction is then found here, and scoring
    // is a fallback for other candidate lists.
    if (mode == SearchMode::PREFER_HORIZONTAL || mode == SearchMode::PREFER_VERTICAL) {
        const bool want_horizontal = mode == SearchMode::PREFER_HORIZONTAL;
        for (Direction d : candidates) {
            if (is_horizontal(d) == want_horizontal) return d;
        }
    }
    std::optional<Direction> best;
    int best_score = 0;
    Mm best_length = 0;
    for (Direction d : candidates) {
        const Mm length = walker.measure(vertex, d);
        const int score = cut_score(length, input, mode);
        // On equal scores the shorter cut wins. If the lengths are equal too, the strict
        // comparison keeps the earlier candidate, in the order LEFT, RIGHT, UP, DOWN that search
        // uses.
        if (!best || score > best_score || (score == best_score && length < best_length)) {
            best = d;
            best_score = score;
            best_length = length;
        }
    }
    return best;
}

// The regions the edges enclose, each a rectangle of whole cells; none when one is not.
std::optional<Partition> collect_regions(const PartitionGrid& grid, const EdgeGrid& edges) {
    const std::size_t rows = row_count(grid);
    const std::size_t columns = column_count(grid);
    std::vector<std::vector<bool>> visited(rows, std::vector<bool>(columns, false));
    Partition out;
    Mm2 covered = 0;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (!cell_is_free(grid, r, c) || visited[r][c]) continue;
            std::size_t r_min = r, r_max = r, c_min = c, c_max = c;
            Mm2 area = 0;
            visited[r][c] = true;
            stack.assign(1, {r, c});
            while (!stack.empty()) {
                const auto [i, j] = stack.back();
                stack.pop_back();
                r_min = std::min(r_min, i);
                r_max = std::max(r_max, i);
                c_min = std::min(c_min, j);
                c_max = std::max(c_max, j);
                area = sat_add64(area,
                                 area_of(grid.xs[j + 1] - grid.xs[j], grid.ys[i + 1] - grid.ys[i]));
                auto visit = [&](std::size_t ni, std::size_t nj, bool wall) {
                    if (wall || !cell_is_free(grid, ni, nj) || visited[ni][nj]) return;
                    // Marked when pushed, not when popped, so a cell reached from two neighbours
                    // enters the stack and the area sum once.
                    visited[ni][nj] = true;
                    stack.emplace_back(ni, nj);
                };
                if (i > 0) visit(i - 1, j, edges.h_set(i, j));
                if (i + 1 < rows) visit(i + 1, j, edges.h_set(i + 1, j));
                if (j > 0) visit(i, j - 1, edges.v_set(i, j));
                if (j + 1 < columns) visit(i, j + 1, edges.v_set(i, j + 1));
            }
            const Mm width = grid.xs[c_max + 1] - grid.xs[c_min];
            const Mm height = grid.ys[r_max + 1] - grid.ys[r_min];
            // A region fills its bounding box exactly when the two areas agree. Three 100 by 100
            // cells in an L sum to 30000 against a box of 40000, and the whole partition is
            // dropped.
            if (area != area_of(width, height)) return std::nullopt;
            out.push_back(Rect{grid.xs[c_min], grid.ys[r_min], width, height});
            covered = sat_add64(covered, area);
        }
    }
    // The regions together must account for the whole free area. With no free cell both sides are
    // 0, and the result is an empty partition rather than nullopt.
    if (covered != fold_marked_cell_area(grid, 0, rows, 0)) return std::nullopt;
    // partition_rectangles compares partitions element by element, so equal cuts from two modes
    // must list their rectangles in the same order.
    std::stable_sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    });
    return out;
}

}  // namespace

std::vector<GridPoint> collect_reflex_vertices(const PartitionGrid& grid) {
    std::vector<GridPoint> out;
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return out;
    const std::size_t rows = row_count(grid);
    const std::size_t columns = column_count(grid);
    // Both loops stay off the border, so four cells surround the point. Three free cells mean that
    // one blocked cell pokes in; two make a straight edge or a diagonal touch and are not
    // recorded. Rows outside and columns inside give the row-major order that chord collection and
    // PREFER_HORIZONTAL rely on.
    for (std::size_t r = 1; r < rows; ++r) {
        for (std::size_t j = 1; j < columns; ++j) {
            const int free = int{cell_is_free(grid, r - 1, j - 1)} +
                             int{cell_is_free(grid, r - 1, j)} + int{cell_is_free(grid, r, j - 1)} +
                             int{cell_is_free(grid, r, j)};
            if (free == 3) out.push_back(GridPoint{j, r});
        }
    }
    return out;
}

std::vector<Chord> collect_horizontal_chords(const PartitionGrid& grid,
                                             std::span<const GridPoint> reflex_vertices) {
    std::vector<Chord> out;
    // Row-major input: neighbours on one line follow each other.
    for (std::size_t i = 1; i < reflex_vertices.size(); ++i) {
        const GridPoint& a = reflex_vertices[i - 1];
        const GridPoint& b = reflex_vertices[i];
        if (a.row != b.row || a.row == 0) continue;
        // Three reflex vertices in a line can give two chords, not one long one, and each is
        // judged on its own cells.
        if (cells_free(grid, a.row - 1, a.row, a.column, b.column)) {
            out.push_back(Chord{a.row, a.column, b.column});
        }
    }
    return out;
}

std::vector<Chord> collect_vertical_chords(const PartitionGrid& grid,
                                           std::span<const GridPoint> reflex_vertices) {
    std::vector<Chord> out;
    if (grid.xs.size() < 2) return out;
    // Bucket by column; the row-major input keeps each bucket top to bottom.
    std::vector<std::vector<std::size_t>> by_column(grid.xs.size());
    for (const GridPoint& p : reflex_vertices) {
        if (p.column < by_column.size()) by_column[p.column].push_back(p.row);
    }
    for (std::size_t j = 1; j + 1 < grid.xs.size(); ++j) {
        const auto& column = by_column[j];
        for (std::size_t i = 1; i < column.size(); ++i) {
            if (rows_free(grid, j - 1, j, column[i - 1], column[i])) {
                out.push_back(Chord{j, column[i - 1], column[i]});
            }
        }
    }
    return out;
}

// The largest crossing-free set is what remains after removing a smallest set of chords that
// touches each conflict, found from a maximum matching. If h0 and h1 both conflict with v0, h0 is
// matched to v0, the unmatched h1 marks v0 and then h0, and both horizontal chords are kept. If h0
// and v0 conflict alone, nothing is marked and v0 is kept.
KeptChords largest_crossing_free_chords(std::span<const Chord> horizontal,
                                        std::span<const Chord> vertical) {
    const auto lists = conflict_lists(horizontal, vertical);
    Matching matching{std::vector<std::size_t>(horizontal.size(), kUnmatched),
                      std::vector<std::size_t>(vertical.size(), kUnmatched)};
    std::vector<bool> visited(vertical.size());
    for (std::size_t h = 0; h < horizontal.size(); ++h) {
        // Marks left by an earlier root would hide chords that this one may still use. The result
        // of augment is ignored because a failed search leaves the matching as it was.
        std::fill(visited.begin(), visited.end(), false);
        augment(h, lists, matching, visited);
    }

    // König: what alternating paths reach from the unmatched horizontal chords.
    std::vector<bool> marked_h(horizontal.size(), false);
    std::vector<bool> marked_v(vertical.size(), false);
    std::vector<std::size_t> queue;
    for (std::size_t h = 0; h < horizontal.size(); ++h) {
        if (matching.of_horizontal[h] == kUnmatched) {
            marked_h[h] = true;
            queue.push_back(h);
        }
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::size_t h = queue[next];
        for (std::size_t v : lists[h]) {
            if (v == matching.of_horizontal[h] || marked_v[v]) continue;
            marked_v[v] = true;
            const std::size_t partner = matching.of_vertical[v];
            if (partner != kUnmatched && !marked_h[partner]) {
                marked_h[partner] = true;
                queue.push_back(partner);
            }
        }
    }
    const std::vector<Chord> h_list(horizontal.begin(), horizontal.end());
    const std::vector<Chord> v_list(vertical.begin(), vertical.end());
    // No conflict can join a marked horizontal chord to an unmarked vertical one: the loop either
    // marked the vertical chord from the horizontal one or reached the horizontal one through it.
    return KeptChords{collect_marked_chords(h_list, marked_h),
                      collect_unmarked_chords(v_list, marked_v)};
}

std::optional<Partition> search(const SearchInput& input, SearchMode mode) {
    const PartitionGrid& grid = input.grid;
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return std::nullopt;
    EdgeGrid edges = initial_edges(input);
    Walker walker(grid, edges);

    std::vector<Direction> candidates;
    for (const GridPoint& vertex : ordered_vertices(input, mode)) {
        candidates.clear();
        bool resolved = false;
        for (Direction d : {LEFT, RIGHT, UP, DOWN}) {
            const auto first = segment_at(grid, vertex, d, 0);
            if (!first || !walker.beside_free(*first)) continue;
            // A chord or earlier cut already leaves the vertex between two free cells and splits
            // the inward corner, so no cut is made from here.
            if (walker.is_set(*first)) resolved = true;
            candidates.push_back(d);
        }
        if (resolved || candidates.empty()) continue;
        if (const auto d = choose_direction(walker, vertex, candidates, input, mode)) {
            walker.draw(vertex, *d);
        }
    }
    return collect_regions(grid, edges);
}

std::vector<Partition> partition_rectangles(const TargetArea& area,
                                            std::span<const Mm> reference_lengths) {
    std::vector<Partition> out;
    const PartitionGrid grid = build_region_grid(area);
    if (grid.xs.size() < 2 || grid.ys.size() < 2) return out;

    const std::vector<GridPoint> reflex = collect_reflex_vertices(grid);
    const std::vector<Chord> horizontal = collect_horizontal_chords(grid, reflex);
    const std::vector<Chord> vertical = collect_vertical_chords(grid, reflex);
    const KeptChords kept = largest_crossing_free_chords(horizontal, vertical);
    // Holds a reference and spans, not copies, so the grid and the lists behind them must stay
    // alive until the loop ends.
    const SearchInput input{
        grid, reflex, kept.horizontal, kept.vertical, area.min_piece_width, reference_lengths};
    for (SearchMode mode : kSearchOrder) {
        auto partition = search(input, mode);
        // The comparison comes before the move, and the first mode to give a partition fixes its
        // place in the list.
        if (partition && std::find(out.begin(), out.end(), *partition) == out.end()) {
            out.push_back(std::move(*partition));
        }
    }
    return out;
}

}  // namespace korva::min_partition
