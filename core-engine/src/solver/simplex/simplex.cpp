/*
 * Minimises the total cost of non-negative variables whose demand rows must reach their demands
 * and whose cap rows must stay within their caps. It works on a dense row-major tableau with the
 * objective as its last row, and a basis list naming the variable that each constraint row
 * currently determines. Phase one pushes the artificial variables towards zero to find a feasible
 * start; phase two then minimises the real costs from there. Both phases use the same pivot loop,
 * and the values and duals are read from the final tableau.
 */
#include "solver/simplex/simplex.hpp"

#include <cmath>
#include <limits>

namespace korva::solver::simplex {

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

// NaN and negative right-hand sides become zero, so the starting basis has no negative values, as
// the ratio test requires.
double non_negative_rhs(double v) {
    return std::isnan(v) || v < 0.0 ? 0.0 : v;
}
double non_negative_result(double v) {
    return std::isnan(v) || v < 0.0 ? 0.0 : v;
}

// Column positions in the tableau: structural, surplus, slack, artificial, then the right-hand
// side. With m1 = 2, m2 = 1 and n = 3, the surplus columns are 3 and 4, the slack is 5, the
// artificials are 6 and 7, the right-hand side is 8 and the stride is 9. Placing the artificials
// last among the variables lets one column limit exclude them all.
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

void fill_tableau(const Layout& lay, std::span<const double> demands, std::span<const double> caps,
                  std::span<const LpColumn> columns, std::vector<double>& t,
                  std::vector<std::size_t>& basis) {
    const std::size_t stride = lay.stride();
    // The extra row is the objective. Assigning zeros clears what an earlier solve left in reused
    // buffers.
    t.assign((lay.rows() + 1) * stride, 0.0);
    basis.assign(lay.rows(), 0);
    for (std::size_t i = 0; i < lay.m1; ++i) {
        double* row = t.data() + i * stride;
        for (std::size_t j = 0; j < lay.n; ++j) {
            const auto& coefs = columns[j].demand_coefs;
            // A coefficient list shorter than the row count is read as zero for the remaining
            // rows.
            if (i < coefs.size()) row[j] = coefs[i];
        }
        // The row reads coefficients minus surplus plus artificial equals demand. Surplus enters
        // with -1 and cannot start in the basis at a positive demand, so the artificial does.
        row[lay.surplus(i)] = -1.0;
        row[lay.artificial(i)] = 1.0;
        row[lay.rhs()] = non_negative_rhs(demands[i]);
        basis[i] = lay.artificial(i);
    }
    for (std::size_t r = 0; r < lay.m2; ++r) {
        double* row = t.data() + (lay.m1 + r) * stride;
        for (std::size_t j = 0; j < lay.n; ++j) {
            const auto& coefs = columns[j].cap_coefs;
            if (r < coefs.size()) row[j] = coefs[r];
        }
        // At zero activity the slack equals the cap, so cap rows need no artificial variable.
        row[lay.slack(r)] = 1.0;
        row[lay.rhs()] = non_negative_rhs(caps[r]);
        basis[lay.m1 + r] = lay.slack(r);
    }
}

// Sets up minimising the sum of the artificials. Subtracting the demand rows expresses that sum
// through the non-basic columns, and the right-hand cell becomes minus the sum: demands 4 and 6
// give -10, which pivoting raises towards 0.
void set_phase_one_objective(const Layout& lay, std::vector<double>& t) {
    const std::size_t stride = lay.stride();
    double* obj = t.data() + lay.rows() * stride;
    for (std::size_t i = 0; i < lay.m1; ++i) {
        const double* row = t.data() + i * stride;
        for (std::size_t c = 0; c < stride; ++c) obj[c] -= row[c];
    }
    for (std::size_t i = 0; i < lay.m1; ++i) obj[lay.artificial(i)] = 0.0;
}

// Replaces artificials that are still basic after phase one, which by then are near zero. The
// first usable column is taken whatever its sign. A row with no entry large enough keeps its
// artificial, and phase two then gives that one a high cost.
void drive_out_artificials(const Layout& lay, std::vector<double>& t,
                           std::vector<std::size_t>& basis) {
    const std::size_t stride = lay.stride();
    const std::size_t first_artificial = lay.artificial(0);
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        if (basis[row] < first_artificial) continue;
        const double* entries = t.data() + row * stride;
        for (std::size_t c = 0; c < first_artificial; ++c) {
            if (std::abs(entries[c]) > kDriveOutTolerance) {
                pivot(t, basis, lay.rows(), stride, row, c);
                break;
            }
        }
    }
}

void set_phase_two_objective(const Layout& lay, std::span<const LpColumn> columns,
                             std::vector<double>& t, const std::vector<std::size_t>& basis) {
    const std::size_t stride = lay.stride();
    double* obj = t.data() + lay.rows() * stride;
    for (std::size_t c = 0; c < stride; ++c) obj[c] = 0.0;
    for (std::size_t j = 0; j < lay.n; ++j) obj[j] = columns[j].cost;
    for (std::size_t i = 0; i < lay.m1; ++i) obj[lay.artificial(i)] = kArtificialCost;
    // Basic columns need a zero objective entry, so each row is subtracted in proportion to its
    // basic variable's cost. A basic variable with cost 5 and value 3 adds -15 to the right-hand
    // cell, which is why that cell holds minus the total cost.
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        const std::size_t b = basis[row];
        const double factor = obj[b];
        if (!(std::abs(factor) > kPhaseTwoSetupTolerance)) continue;
        const double* entries = t.data() + row * stride;
        for (std::size_t c = 0; c < stride; ++c) obj[c] -= factor * entries[c];
        obj[b] = 0.0;
    }
}

// The vectors keep their full sizes, filled with zeros, so they can be indexed as after a
// successful solve; the flag and the infinite objective mark the failure.
LpSolution infeasible_solution(const Layout& lay) {
    LpSolution s;
    s.values.assign(lay.n, 0.0);
    s.demand_duals.assign(lay.m1, 0.0);
    s.cap_duals.assign(lay.m2, 0.0);
    s.objective = std::numeric_limits<double>::infinity();
    s.feasible = false;
    return s;
}

LpSolution read_solution(const Layout& lay, const std::vector<double>& t,
                         const std::vector<std::size_t>& basis) {
    const std::size_t stride = lay.stride();
    LpSolution s;
    s.values.assign(lay.n, 0.0);
    for (std::size_t row = 0; row < lay.rows(); ++row) {
        // Non-basic variables keep the zero assigned above, and basic surplus, slack or artificial
        // variables are not reported.
        if (basis[row] < lay.n) {
            s.values[basis[row]] = non_negative_result(t[row * stride + lay.rhs()]);
        }
    }
    const double* obj = t.data() + lay.rows() * stride;
    s.demand_duals.resize(lay.m1);
    for (std::size_t i = 0; i < lay.m1; ++i) {
        // The surplus column is -1 in its demand row and costs nothing, so its objective entry
        // equals that row's dual price.
        s.demand_duals[i] = non_negative_result(obj[lay.surplus(i)]);
    }
    s.cap_duals.resize(lay.m2);
    // A slack column is +1, so its entry is the negated dual price. Cap duals are thus reported as
    // non-negative amounts, and a column's reduced cost is its cost minus demand duals times
    // demand coefficients plus cap duals times cap coefficients.
    for (std::size_t r = 0; r < lay.m2; ++r)
        s.cap_duals[r] = non_negative_result(obj[lay.slack(r)]);
    const double objective = -obj[lay.rhs()];
    s.objective = std::isnan(objective) ? 0.0 : objective;
    s.feasible = true;
    return s;
}

}  // namespace

// Makes `column` basic in `row` by scaling that row and clearing the column elsewhere. The pivot
// entry must not be zero. With pivot row 2 | 8 and another row 3 | 20, the results are 1 | 4 and 0
// | 8.
void pivot(std::span<double> tableau, std::span<std::size_t> basis, std::size_t constraint_rows,
           std::size_t row_stride, std::size_t row, std::size_t column) {
    double* pivot_row = tableau.data() + row * row_stride;
    const double inverse = 1.0 / pivot_row[column];
    for (std::size_t c = 0; c < row_stride; ++c) pivot_row[c] *= inverse;
    // Written exactly, as is the zero below, so that rounding does not build up in basic columns.
    pivot_row[column] = 1.0;
    // The bound is inclusive so that the objective row, stored after the constraints, is updated
    // too.
    for (std::size_t other = 0; other <= constraint_rows; ++other) {
        if (other == row) continue;
        double* target = tableau.data() + other * row_stride;
        // Copied before the loop, which overwrites this very entry on its way across the row.
        const double factor = target[column];
        if (!(std::abs(factor) > kUpdateTolerance)) continue;
        for (std::size_t c = 0; c < row_stride; ++c) target[c] -= factor * pivot_row[c];
        target[column] = 0.0;
    }
    basis[row] = column;
}

// Pivots in place until no column below `enter_limit` improves the objective, no row limits the
// entering column, or the iteration cap is reached. The objective row must already be zero in the
// basic columns.
void run_pivots(std::span<double> tableau, std::span<std::size_t> basis,
                std::size_t constraint_rows, std::size_t enter_limit, std::size_t rhs_column,
                std::size_t iteration_cap) {
    const std::size_t stride = rhs_column + 1;
    const double* obj = tableau.data() + constraint_rows * stride;
    for (std::size_t iteration = 0; iteration < iteration_cap; ++iteration) {
        // Dantzig: the most negative reduced cost; the first of equal minima stays.
        std::size_t entering = enter_limit;
        double best = kEnterTolerance;
        for (std::size_t c = 0; c < enter_limit; ++c) {
            if (obj[c] < best) {
                best = obj[c];
                entering = c;
            }
        }
        if (entering == enter_limit) return;

        // Minimum ratio; near-equal ratios go to the smaller basic index against cycling.
        std::size_t leaving = constraint_rows;
        double best_ratio = 0.0;
        for (std::size_t r = 0; r < constraint_rows; ++r) {
            const double entry = tableau[r * stride + entering];
            // A row with a zero or negative entry does not shrink as the entering variable grows,
            // so it sets no limit.
            if (!(entry > kRatioPivotTolerance)) continue;
            const double rhs = tableau[r * stride + rhs_column];
            // A right-hand side slightly below zero from rounding counts as zero, which keeps
            // ratios non-negative. Right-hand sides 6 and 8 with entries 2 and 4 give ratios 3 and
            // 2, so the second row leaves; taking the larger would drive its variable negative.
            const double ratio = (rhs > 0.0 ? rhs : 0.0) / entry;
            if (leaving == constraint_rows || ratio + kRatioTieTolerance < best_ratio) {
                leaving = r;
                best_ratio = ratio;
            } else if (std::abs(ratio - best_ratio) <= kRatioTieTolerance &&
                       basis[r] < basis[leaving]) {
                leaving = r;
                best_ratio = ratio;
            }
        }
        if (leaving == constraint_rows) return;
        pivot(tableau, basis, constraint_rows, stride, leaving, entering);
    }
}

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns) {
    SimplexBuffers buffers;
    return solve_simplex(demands, caps, columns, buffers);
}

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns, SimplexBuffers& buffers) {
    const Layout lay{demands.size(), caps.size(), columns.size()};
    // Without demands the all-zero plan is returned at once, leaving the buffers untouched and the
    // demand duals empty.
    if (lay.m1 == 0) {
        LpSolution s;
        s.values.assign(lay.n, 0.0);
        s.cap_duals.assign(lay.m2, 0.0);
        s.objective = 0.0;
        s.feasible = true;
        return s;
    }
    auto& t = buffers.tableau;
    auto& basis = buffers.basis;
    fill_tableau(lay, demands, caps, columns, t, basis);
    // Grows with the tableau and applies to each phase separately: 3 rows and a stride of 9 allow
    // 4 * 4 * 10 + 256 = 416 pivots.
    const std::size_t iteration_cap = 4 * (lay.rows() + 1) * (lay.stride() + 1) + 256;

    set_phase_one_objective(lay, t);
    // The entry limit is the right-hand side column, so in this phase artificial columns may enter
    // as well.
    run_pivots(t, basis, lay.rows(), lay.rhs(), lay.rhs(), iteration_cap);
    // This cell is minus what the artificials still carry, so a clearly negative value means some
    // demand cannot be met within the caps.
    if (t[lay.rows() * lay.stride() + lay.rhs()] < -kFeasibilityTolerance) {
        return infeasible_solution(lay);
    }

    // Runs before the new objective is set, because that step prices the columns against the final
    // starting basis.
    drive_out_artificials(lay, t, basis);
    set_phase_two_objective(lay, columns, t, basis);
    // Artificial columns never re-enter: only structural, surplus and slack columns may.
    run_pivots(t, basis, lay.rows(), lay.artificial(0), lay.rhs(), iteration_cap);
    return read_solution(lay, t, basis);
}

}  // namespace korva::solver::simplex
