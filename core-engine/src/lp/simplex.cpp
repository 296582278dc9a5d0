#include "lp/simplex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva::simplex {

namespace {

// An objective-row entry below this lets its column enter.
constexpr double kEnterTolerance = -1e-9;
// A column entry above this makes its row a candidate in the ratio test.
constexpr double kRatioPivotTolerance = 1e-10;
// Ratios this close count as equal; the smaller basic index then leaves.
constexpr double kRatioTieTolerance = 1e-12;
// Row entries at or below this (absolute) are left alone by a pivot.
constexpr double kUpdateTolerance = 1e-14;
// The artificial variables may still carry this much at the end of phase 1.
constexpr double kFeasibilityTolerance = 1e-5;
// An entry above this (absolute) can replace an artificial variable in the basis.
constexpr double kDriveOutTolerance = 1e-8;
// Objective-row entries in basic columns above this (absolute) are eliminated for phase 2.
constexpr double kPhaseTwoSetupTolerance = 1e-9;
// Phase-2 cost of an artificial column that is still basic.
constexpr double kArtificialCost = 1e9;

double non_negative_rhs(double v) {
    return std::isnan(v) || v < 0.0 ? 0.0 : v;
}
// Also turns a negative zero into 0, so that results never depend on the sign of a zero.
double non_negative_result(double v) {
    return std::isnan(v) || v <= 0.0 ? 0.0 : v;
}

struct Layout {
    std::size_t m1 = 0;  // demand rows
    std::size_t m2 = 0;  // cap rows
    std::size_t n = 0;   // structural columns
    std::size_t rows() const { return m1 + m2; }
    std::size_t surplus(std::size_t i) const { return n + i; }
    std::size_t slack(std::size_t r) const { return n + m1 + r; }
    std::size_t artificial(std::size_t i) const { return n + m1 + m2 + i; }
    std::size_t rhs() const { return n + 2 * m1 + m2; }
    std::size_t stride() const { return rhs() + 1; }
};

// target -= factor * pivot_row, with the pivot column's entry dropped. Entries only the target
// has stay as they are; entries only the pivot row has become 0 - factor * value.
void subtract_row(Tableau& t, std::size_t target_index, const TableauRow& pivot_row,
                  double factor, std::size_t pivot_column, TableauRow& merged) {
    TableauRow& target = t.rows[target_index];
    merged.columns.clear();
    merged.values.clear();
    std::size_t a = 0;
    std::size_t b = 0;
    const std::size_t na = target.columns.size();
    const std::size_t nb = pivot_row.columns.size();
    auto emit = [&](std::uint32_t column, double value) {
        if (value == 0.0 || column == pivot_column) return;
        merged.columns.push_back(column);
        merged.values.push_back(value);
    };
    while (a < na || b < nb) {
        if (b == nb || (a < na && target.columns[a] < pivot_row.columns[b])) {
            emit(target.columns[a], target.values[a]);
            ++a;
        } else if (a == na || pivot_row.columns[b] < target.columns[a]) {
            emit(pivot_row.columns[b], 0.0 - factor * pivot_row.values[b]);
            ++b;
        } else {
            emit(target.columns[a], target.values[a] - factor * pivot_row.values[b]);
            ++a;
            ++b;
        }
    }
    // Column lists follow the entries that appeared or vanished; the pivot column's list is
    // set once the pivot is done.
    const auto row_id = static_cast<std::uint32_t>(target_index);
    std::size_t i = 0;
    std::size_t j = 0;
    const auto& before = target.columns;
    const auto& after = merged.columns;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && before[i] < after[j])) {
            if (before[i] != pivot_column) {
                auto& list = t.column_rows[before[i]];
                list.erase(std::find(list.begin(), list.end(), row_id));
            }
            ++i;
        } else if (i == before.size() || after[j] < before[i]) {
            t.column_rows[after[j]].push_back(row_id);
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    target.columns.swap(merged.columns);
    target.values.swap(merged.values);
    target.rhs -= factor * pivot_row.rhs;
}

// The entering column of the Dantzig rule over columns [0, limit): the most negative objective
// entry, the first of equal minima; a NaN never enters. A tournament tree keeps it, so a pivot
// costs the columns it changes rather than a scan of every column.
class EnteringTree {
  public:
    EnteringTree(const std::vector<double>& objective, std::size_t limit,
                 std::vector<std::size_t>& nodes)
        : objective_(objective), limit_(limit), nodes_(nodes) {
        leaves_ = 1;
        while (leaves_ < limit_) leaves_ *= 2;
        nodes_.assign(2 * leaves_, limit_);
        for (std::size_t c = 0; c < limit_; ++c) nodes_[leaves_ + c] = c;
        for (std::size_t i = leaves_; i-- > 1;) nodes_[i] = better(nodes_[2 * i], nodes_[2 * i + 1]);
    }

    void update(std::size_t column) {
        if (column >= limit_) return;
        for (std::size_t i = (leaves_ + column) / 2; i >= 1; i /= 2)
            nodes_[i] = better(nodes_[2 * i], nodes_[2 * i + 1]);
    }

    // The column whose entry is below the tolerance and least, or `limit` when none is.
    std::size_t entering() const {
        const std::size_t c = limit_ == 0 ? limit_ : nodes_[1];
        return c < limit_ && objective_[c] < kEnterTolerance ? c : limit_;
    }

  private:
    double key(std::size_t c) const {
        if (c >= limit_) return std::numeric_limits<double>::infinity();
        const double v = objective_[c];
        return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
    }
    std::size_t better(std::size_t a, std::size_t b) const {
        const double ka = key(a);
        const double kb = key(b);
        if (kb < ka) return b;
        if (ka < kb) return a;
        return a < b ? a : b;
    }

    const std::vector<double>& objective_;
    std::size_t limit_;
    std::size_t leaves_ = 1;
    std::vector<std::size_t>& nodes_;
};

void fill_tableau(const Layout& lay, std::span<const double> demands, std::span<const double> caps,
                  std::span<const SparseLpColumn> columns, Tableau& t) {
    t.reset(lay.rows(), lay.rhs());
    t.basis.assign(lay.rows(), 0);
    for (std::size_t j = 0; j < lay.n; ++j) {
        for (const LpEntry& e : columns[j].demand) {
            if (e.row < lay.m1) t.push(e.row, j, e.value);
        }
        for (const LpEntry& e : columns[j].caps) {
            if (e.row < lay.m2) t.push(lay.m1 + e.row, j, e.value);
        }
    }
    for (std::size_t i = 0; i < lay.m1; ++i) {
        t.push(i, lay.surplus(i), -1.0);
        t.push(i, lay.artificial(i), 1.0);
        t.rows[i].rhs = non_negative_rhs(demands[i]);
        t.basis[i] = lay.artificial(i);
    }
    for (std::size_t r = 0; r < lay.m2; ++r) {
        t.push(lay.m1 + r, lay.slack(r), 1.0);
        t.rows[lay.m1 + r].rhs = non_negative_rhs(caps[r]);
        t.basis[lay.m1 + r] = lay.slack(r);
    }
}

void set_phase_one_objective(const Layout& lay, Tableau& t) {
    auto& obj = t.objective;
    obj.assign(lay.stride(), 0.0);
    for (std::size_t i = 0; i < lay.m1; ++i) {
        const TableauRow& row = t.rows[i];
        for (std::size_t k = 0; k < row.columns.size(); ++k) obj[row.columns[k]] -= row.values[k];
        obj[lay.rhs()] -= row.rhs;
    }
    for (std::size_t i = 0; i < lay.m1; ++i) obj[lay.artificial(i)] = 0.0;
}

void drive_out_artificials(const Layout& lay, Tableau& t, TableauRow& scratch) {
    const std::size_t first_artificial = lay.artificial(0);
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        if (t.basis[row] < first_artificial) continue;
        const TableauRow& entries = t.rows[row];
        for (std::size_t k = 0; k < entries.columns.size(); ++k) {
            const std::size_t c = entries.columns[k];
            if (c >= first_artificial) break;
            if (std::abs(entries.values[k]) > kDriveOutTolerance) {
                pivot(t, row, c, scratch);
                break;
            }
        }
    }
}

void set_phase_two_objective(const Layout& lay, std::span<const SparseLpColumn> columns,
                             Tableau& t) {
    auto& obj = t.objective;
    obj.assign(lay.stride(), 0.0);
    for (std::size_t j = 0; j < lay.n; ++j) obj[j] = columns[j].cost;
    for (std::size_t i = 0; i < lay.m1; ++i) obj[lay.artificial(i)] = kArtificialCost;
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        const std::size_t b = t.basis[row];
        const double factor = obj[b];
        if (!(std::abs(factor) > kPhaseTwoSetupTolerance)) continue;
        const TableauRow& entries = t.rows[row];
        for (std::size_t k = 0; k < entries.columns.size(); ++k)
            obj[entries.columns[k]] -= factor * entries.values[k];
        obj[lay.rhs()] -= factor * entries.rhs;
        obj[b] = 0.0;
    }
}

LpSolution infeasible_solution(const Layout& lay) {
    LpSolution s;
    s.values.assign(lay.n, 0.0);
    s.demand_duals.assign(lay.m1, 0.0);
    s.cap_duals.assign(lay.m2, 0.0);
    s.objective = std::numeric_limits<double>::infinity();
    s.feasible = false;
    return s;
}

LpSolution read_solution(const Layout& lay, const Tableau& t) {
    LpSolution s;
    s.values.assign(lay.n, 0.0);
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        if (t.basis[row] < lay.n) s.values[t.basis[row]] = non_negative_result(t.rows[row].rhs);
    }
    const auto& obj = t.objective;
    s.demand_duals.resize(lay.m1);
    for (std::size_t i = 0; i < lay.m1; ++i) {
        s.demand_duals[i] = non_negative_result(obj[lay.surplus(i)]);
    }
    s.cap_duals.resize(lay.m2);
    for (std::size_t r = 0; r < lay.m2; ++r)
        s.cap_duals[r] = non_negative_result(obj[lay.slack(r)]);
    const double objective = -obj[lay.rhs()];
    s.objective = std::isnan(objective) ? 0.0 : objective;
    s.feasible = true;
    return s;
}

// The dense tableau's rows as sparse ones; the objective row is copied as it is.
Tableau from_dense(const DenseTableau& dense) {
    const std::size_t stride = dense.rhs_column + 1;
    Tableau t;
    t.reset(dense.constraint_rows, dense.rhs_column);
    for (std::size_t r = 0; r < dense.constraint_rows; ++r) {
        const double* row = dense.entries.data() + r * stride;
        for (std::size_t c = 0; c + 1 < stride; ++c) t.push(r, c, row[c]);
        t.rows[r].rhs = row[stride - 1];
    }
    const double* obj = dense.entries.data() + dense.constraint_rows * stride;
    t.objective.assign(obj, obj + stride);
    t.basis.assign(dense.basis.begin(), dense.basis.end());
    return t;
}

void to_dense(const Tableau& t, const DenseTableau& dense) {
    const std::size_t stride = dense.rhs_column + 1;
    std::fill(dense.entries.begin(), dense.entries.end(), 0.0);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        double* row = dense.entries.data() + r * stride;
        const TableauRow& entries = t.rows[r];
        for (std::size_t k = 0; k < entries.columns.size(); ++k)
            row[entries.columns[k]] = entries.values[k];
        row[stride - 1] = entries.rhs;
    }
    std::copy(t.objective.begin(), t.objective.end(),
              dense.entries.begin() + t.rows.size() * stride);
    std::copy(t.basis.begin(), t.basis.end(), dense.basis.begin());
}

}  // namespace

void Tableau::reset(std::size_t row_count, std::size_t columns) {
    rows.resize(row_count);
    for (TableauRow& row : rows) {
        row.columns.clear();
        row.values.clear();
        row.rhs = 0.0;
    }
    column_rows.resize(columns);
    for (auto& list : column_rows) list.clear();
}

double Tableau::entry(std::size_t row, std::size_t column) const {
    const TableauRow& r = rows[row];
    const auto it = std::lower_bound(r.columns.begin(), r.columns.end(), column);
    if (it == r.columns.end() || *it != column) return 0.0;
    return r.values[static_cast<std::size_t>(it - r.columns.begin())];
}

void Tableau::push(std::size_t row, std::size_t column, double value) {
    if (value == 0.0) return;
    TableauRow& r = rows[row];
    const auto c = static_cast<std::uint32_t>(column);
    if (!r.columns.empty() && r.columns.back() == c) {
        r.values.back() = value;
        return;
    }
    r.columns.push_back(c);
    r.values.push_back(value);
    column_rows[column].push_back(static_cast<std::uint32_t>(row));
}

void pivot(Tableau& t, std::size_t row, std::size_t column, TableauRow& scratch) {
    TableauRow& pivot_row = t.rows[row];
    const auto at = std::lower_bound(pivot_row.columns.begin(), pivot_row.columns.end(), column);
    // A pivot needs an entry to divide by; the loops only choose columns that have one.
    if (at == pivot_row.columns.end() || *at != column) return;
    const auto k = static_cast<std::size_t>(at - pivot_row.columns.begin());
    const double inverse = 1.0 / pivot_row.values[k];
    for (double& v : pivot_row.values) v *= inverse;
    pivot_row.rhs *= inverse;
    pivot_row.values[k] = 1.0;
    // Rows are independent of each other, so they are visited in any order; rows whose entry
    // is too small to update keep it.
    std::vector<std::uint32_t>& rows_in_column = t.column_rows[column];
    std::size_t kept = 0;
    for (std::size_t idx = 0; idx < rows_in_column.size(); ++idx) {
        const std::uint32_t other = rows_in_column[idx];
        if (other != row) {
            const double factor = t.entry(other, column);
            if (std::abs(factor) > kUpdateTolerance) {
                subtract_row(t, other, pivot_row, factor, column, scratch);
                continue;
            }
        }
        rows_in_column[kept++] = other;
    }
    rows_in_column.resize(kept);
    auto& obj = t.objective;
    const double factor = obj[column];
    if (std::abs(factor) > kUpdateTolerance) {
        for (std::size_t c = 0; c < pivot_row.columns.size(); ++c)
            obj[pivot_row.columns[c]] -= factor * pivot_row.values[c];
        obj.back() -= factor * pivot_row.rhs;
        obj[column] = 0.0;
    }
    t.basis[row] = column;
}

void run_pivots(Tableau& t, const PivotLimits& limits, PivotScratch& scratch) {
    const std::size_t constraint_rows = t.rows.size();
    const std::size_t enter_limit = limits.enter_limit;
    std::vector<std::uint32_t>& rows = scratch.candidate_rows;
    EnteringTree tree(t.objective, enter_limit, scratch.entering_tree);
    for (std::size_t iteration = 0; iteration < limits.iteration_cap; ++iteration) {
        // Dantzig: the most negative reduced cost; the first of equal minima stays.
        const std::size_t entering = tree.entering();
        if (entering == enter_limit) return;

        // Minimum ratio; near-equal ratios go to the smaller basic index against cycling.
        std::size_t leaving = constraint_rows;
        double best_ratio = 0.0;
        // The rows with an entry in the entering column, in row order as the tie rule wants.
        rows.assign(t.column_rows[entering].begin(), t.column_rows[entering].end());
        std::sort(rows.begin(), rows.end());
        for (const std::size_t r : rows) {
            const double entry = t.entry(r, entering);
            if (!(entry > kRatioPivotTolerance)) continue;
            const double rhs = t.rows[r].rhs;
            const double ratio = (rhs > 0.0 ? rhs : 0.0) / entry;
            if (leaving == constraint_rows || ratio + kRatioTieTolerance < best_ratio) {
                leaving = r;
                best_ratio = ratio;
            } else if (std::abs(ratio - best_ratio) <= kRatioTieTolerance &&
                       t.basis[r] < t.basis[leaving]) {
                leaving = r;
                best_ratio = ratio;
            }
        }
        if (leaving == constraint_rows) return;
        pivot(t, leaving, entering, scratch.merged);
        // The objective changed only in the columns of the pivot row.
        for (std::uint32_t c : t.rows[leaving].columns) tree.update(c);
    }
}

void run_pivots(const DenseTableau& tableau, const PivotLimits& limits) {
    Tableau t = from_dense(tableau);
    PivotScratch scratch;
    run_pivots(t, limits, scratch);
    to_dense(t, tableau);
}

void pivot(const DenseTableau& tableau, std::size_t row, std::size_t column) {
    Tableau t = from_dense(tableau);
    TableauRow scratch;
    pivot(t, row, column, scratch);
    to_dense(t, tableau);
}

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns) {
    SimplexBuffers buffers;
    return solve_simplex(demands, caps, columns, buffers);
}

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns, SimplexBuffers& buffers) {
    auto& sparse = buffers.sparse_columns;
    sparse.resize(columns.size());
    for (std::size_t j = 0; j < columns.size(); ++j) {
        SparseLpColumn& s = sparse[j];
        s.demand.clear();
        s.caps.clear();
        for (std::size_t i = 0; i < columns[j].demand_coefs.size(); ++i) {
            const double v = columns[j].demand_coefs[i];
            if (v != 0.0) s.demand.push_back({static_cast<std::uint32_t>(i), v});
        }
        for (std::size_t r = 0; r < columns[j].cap_coefs.size(); ++r) {
            const double v = columns[j].cap_coefs[r];
            if (v != 0.0) s.caps.push_back({static_cast<std::uint32_t>(r), v});
        }
        s.cost = columns[j].cost;
    }
    return solve_simplex(demands, caps, std::span<const SparseLpColumn>(sparse), buffers);
}

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const SparseLpColumn> columns, SimplexBuffers& buffers) {
    const Layout lay{demands.size(), caps.size(), columns.size()};
    if (lay.m1 == 0) {
        LpSolution s;
        s.values.assign(lay.n, 0.0);
        s.cap_duals.assign(lay.m2, 0.0);
        s.objective = 0.0;
        s.feasible = true;
        return s;
    }
    Tableau& t = buffers.tableau;
    fill_tableau(lay, demands, caps, columns, t);
    const std::size_t iteration_cap = 4 * (lay.rows() + 1) * (lay.stride() + 1) + 256;

    set_phase_one_objective(lay, t);
    run_pivots(t, {.enter_limit = lay.rhs(), .iteration_cap = iteration_cap}, buffers.pivots);
    if (t.objective[lay.rhs()] < -kFeasibilityTolerance) return infeasible_solution(lay);

    drive_out_artificials(lay, t, buffers.pivots.merged);
    set_phase_two_objective(lay, columns, t);
    // Artificial columns never re-enter: only structural, surplus and slack columns may.
    run_pivots(t, {.enter_limit = lay.artificial(0), .iteration_cap = iteration_cap},
               buffers.pivots);
    return read_solution(lay, t);
}

}  // namespace korva::simplex
