/*
 * Checks the simplex solver at two levels: whole programmes through solve_simplex, then single
 * pivoting rules on a small hand-written tableau. A programme minimises total cost over columns
 * that must reach each demand row and stay within each cap row, and its solution carries the
 * values, the objective and duals for both kinds of row. The whole-programme tests cover known
 * optima, odd right-hand sides, empty inputs and infeasibility. The tableau tests call run_pivots
 * or pivot directly and read the changed entries and basis back, which pins tie-breaking that a
 * final optimum would not reveal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "lp/simplex.hpp"

namespace {

using korva::simplex::LpColumn;
using korva::simplex::LpSolution;
using korva::simplex::pivot;
using korva::simplex::run_pivots;
using korva::simplex::SimplexBuffers;
using korva::simplex::solve_simplex;

constexpr double kEps = 1e-9;

// Compares element by element within kEps and labels each mismatch with the vector's name and
// index.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want,
                     std::string_view what) {
    // The size must match before the loop indexes `got`. A failed ASSERT returns from this helper
    // only, so the calling test goes on to its other checks.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kEps) << what << "[" << i << "]";
}

// Optima and duals computed once with an independent LP solver (HiGHS through scipy's linprog);
// every programme has a unique optimum and unique duals.
struct Case {
    std::string_view name;
    std::vector<double> demands;
    // Upper bounds, one per cap row; an empty list means the programme has no cap rows.
    std::vector<double> caps;
    // Each column lists its demand coefficients, its cap coefficients and its cost, in that order.
    std::vector<LpColumn> columns;
    std::vector<double> values;
    std::vector<double> demand_duals;
    // Given as non-negative numbers that count against the objective: demands times demand duals,
    // minus caps times cap duals, equals the optimum. In the first case that is 2 * 3 - 1 * 2 = 4.
    std::vector<double> cap_duals;
    double objective;
};

TEST(Simplex, KnownOptimaAndDuals) {
    const Case cases[] = {
        {"cheap capped column first", {2}, {1}, {{{1}, {1}, 1}, {{1}, {}, 3}}, {1, 1}, {3}, {2}, 4},
        {"two rows, mixed column unused",
         {4, 6},
         {},
         {{{2, 0}, {}, 1}, {{0, 3}, {}, 1}, {{1, 1}, {}, 1}},
         {2, 2, 0},
         {0.5, 1.0 / 3.0},
         {},
         4},
        {"cap of zero keeps its column out",
         {3},
         {0},
         {{{1}, {1}, 1}, {{1}, {}, 5}},
         {0, 3},
         {5},
         {4},
         15},
        {"two binding caps, one slack demand",
         {10, 8},
         {3, 2},
         {{{2, 1}, {1, 0}, 1.0}, {{1, 2}, {0, 1}, 1.2}, {{1, 1}, {}, 2.5}},
         {3, 2, 2},
         {2.5, 0},
         {4.0, 1.3},
         10.4},
        {"three rows, loose cap",
         {5, 3, 7},
         {4},
         {{{1, 0, 2}, {1}, 1.0}, {{0, 2, 1}, {}, 1.5}, {{3, 1, 0}, {1}, 2.0}, {{1, 1, 1}, {}, 1.8}},
         {38.0 / 13.0, 15.0 / 13.0, 9.0 / 13.0, 0},
         {6.0 / 13.0, 8.0 / 13.0, 3.5 / 13.0},
         {0},
         6.038461538461538},
        {"fractional cover",
         {7},
         {},
         {{{3}, {}, 1.0}, {{2}, {}, 0.8}},
         {7.0 / 3.0, 0},
         {1.0 / 3.0},
         {},
         7.0 / 3.0},
        {"short coefficient lists mean zero",
         {2, 1},
         {},
         {{{1}, {}, 1.0}, {{0, 1}, {}, 2.0}},
         {2, 1},
         {1, 2},
         {},
         4},
    };
    // Shared by all cases on purpose. The row count shrinks from four (three demands, one cap) to
    // one in "fractional cover", so entries left over from a larger tableau would show up as a
    // wrong answer.
    SimplexBuffers buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LpSolution s = solve_simplex(c.demands, c.caps, c.columns, buffers);
        EXPECT_TRUE(s.feasible);
        expect_near_all(s.values, c.values, "values");
        expect_near_all(s.demand_duals, c.demand_duals, "demand duals");
        expect_near_all(s.cap_duals, c.cap_duals, "cap duals");
        EXPECT_NEAR(s.objective, c.objective, kEps);
        // A fresh solve gives the same answer as one on reused buffers.
        EXPECT_EQ(solve_simplex(c.demands, c.caps, c.columns), s);
    }
}

// Read literally, a cap of -1 would leave no feasible value for the column. Read as zero, all
// three bounds allow the column to stay at 0, at no cost.
TEST(Simplex, NegativeAndNanRightHandSidesReadAsZero) {
    // Only the primal side is checked: with zero demands the duals are not unique.
    const std::vector<LpColumn> columns{{{1, 1}, {1}, 1.0}};
    const LpSolution s =
        solve_simplex(std::vector<double>{-3, std::nan("")}, std::vector<double>{-1}, columns);
    EXPECT_TRUE(s.feasible);
    EXPECT_EQ(s.values, (std::vector<double>{0}));
    EXPECT_EQ(s.objective, 0.0);
    for (double d : s.demand_duals) EXPECT_GE(d, 0.0);
}

// Nothing has to be covered and both costs are positive, so zero is optimal for both columns. The
// cap of 4 stays slack, hence its dual of 0, and the result vectors still match the inputs in
// length.
TEST(Simplex, NoDemandRowsSolvesNothing) {
    const std::vector<LpColumn> columns{{{}, {1}, 2.0}, {{}, {}, 1.0}};
    const LpSolution s = solve_simplex({}, std::vector<double>{4}, columns);
    EXPECT_TRUE(s.feasible);
    EXPECT_EQ(s.values, (std::vector<double>{0, 0}));
    EXPECT_TRUE(s.demand_duals.empty());
    EXPECT_EQ(s.cap_duals, (std::vector<double>{0}));
    EXPECT_EQ(s.objective, 0.0);
}

// An infeasible programme is reported through the flag and an infinite objective, not through
// missing vectors. In the last case the column may be used at most 2 times, while the demand is 5.
TEST(Simplex, UncoverableDemandIsInfeasible) {
    struct InfeasibleCase {
        std::string_view name;
        std::vector<double> demands;
        std::vector<double> caps;
        std::vector<LpColumn> columns;
    };
    const InfeasibleCase cases[] = {
        {"row without coefficients", {1, 2}, {}, {{{1, 0}, {}, 1.0}}},
        {"no columns at all", {1}, {}, {}},
        {"cap too small for the only column", {5}, {2}, {{{1}, {1}, 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LpSolution s = solve_simplex(c.demands, c.caps, c.columns);
        EXPECT_FALSE(s.feasible);
        EXPECT_EQ(s.objective, std::numeric_limits<double>::infinity());
        // Values and duals keep one zero per column or row, so indexing by input position stays
        // valid after a failure.
        EXPECT_EQ(s.values, std::vector<double>(c.columns.size(), 0.0));
        EXPECT_EQ(s.demand_duals, std::vector<double>(c.demands.size(), 0.0));
        EXPECT_EQ(s.cap_duals, std::vector<double>(c.caps.size(), 0.0));
    }
}

TEST(Simplex, ZeroDemandWithoutColumnsIsFeasible) {
    // The artificial variable is driven out through the surplus column.
    const LpSolution s = solve_simplex(std::vector<double>{0}, {}, {});
    EXPECT_TRUE(s.feasible);
    EXPECT_TRUE(s.values.empty());
    EXPECT_EQ(s.demand_duals, (std::vector<double>{0}));
    EXPECT_EQ(s.objective, 0.0);
}

// Two constraint rows over columns 0..3, right-hand side in column 4, objective in row 2.
struct SmallTableau {
    // Row by row, five entries to a row: the right-hand sides are t[4] and t[9], and the objective
    // row is t[10] to t[14].
    std::vector<double> t;
    std::vector<std::size_t> basis;

    // The result refers to this object's vectors, so pivots change `t` and `basis` in place, and
    // the object must outlive the view.
    korva::simplex::DenseTableau dense() {
        return {.entries = t, .basis = basis, .constraint_rows = 2, .rhs_column = 4};
    }
};

// Had column 1 entered instead, row 1 would leave with ratio 6 / 2 = 3, and the basis would be {2,
// 1}.
TEST(SimplexPivots, EqualEnteringCandidatesTakeTheFirstColumn) {
    SmallTableau tab{{
                         1, 1, 1, 0, 4,    //
                         1, 2, 0, 1, 6,    //
                         -2, -2, 0, 0, 0,  // two equal most negative entries
                     },
                     {2, 3}};
    run_pivots(tab.dense(), {.enter_limit = 4, .iteration_cap = 1});
    // Column 0 entered; its ratio 4 / 1 in row 0 beats 6 / 1 in row 1.
    EXPECT_EQ(tab.basis, (std::vector<std::size_t>{0, 3}));
}

// Both ratios are 3, from 3 / 1 and 6 / 2. Row 1 leaves because its basic variable 2 is smaller
// than 3; taking the first row would give the basis {0, 2}.
TEST(SimplexPivots, EqualRatiosLeaveBySmallerBasicIndex) {
    SmallTableau tab{{
                         1, 0, 0, 1, 3,   // basic variable 3
                         2, 0, 1, 0, 6,   // basic variable 2, the same ratio 3
                         -1, 0, 0, 0, 0,  //
                     },
                     {3, 2}};
    run_pivots(tab.dense(), {.enter_limit = 4, .iteration_cap = 1});
    EXPECT_EQ(tab.basis, (std::vector<std::size_t>{3, 0}));
}

// The pivot column is compared exactly, because rounding residue there would build up over later
// pivots; the other entries carry ordinary rounding and get a tolerance.
TEST(SimplexPivots, PivotWritesExactOneAndZero) {
    SmallTableau tab{{
                         3, 1, 1, 0, 7,    //
                         1, 5, 0, 1, 2,    //
                         -1, -1, 0, 0, 0,  //
                     },
                     {2, 3}};
    pivot(tab.dense(), 0, 0);
    EXPECT_EQ(tab.t[0], 1.0);
    EXPECT_EQ(tab.t[5], 0.0);
    EXPECT_EQ(tab.t[10], 0.0);
    EXPECT_NEAR(tab.t[4], 7.0 / 3.0, kEps);
    // Row 1 loses one copy of the scaled row 0, giving -1/3. The negative right-hand side shows
    // that pivot applies the row it is given and leaves the ratio test to its caller.
    EXPECT_NEAR(tab.t[9], 2.0 - 7.0 / 3.0, kEps);
    EXPECT_NEAR(tab.t[14], 7.0 / 3.0, kEps);
    EXPECT_EQ(tab.basis, (std::vector<std::size_t>{0, 3}));
}

// Column 0 holds -1 and 0 in the constraint rows, so there is no positive entry to form a ratio
// with. The run ends before its first pivot, far below the cap of 100, and leaves the tableau
// untouched.
TEST(SimplexPivots, UnboundedDirectionStopsQuietly) {
    // Column 0 improves the objective but no row limits it.
    SmallTableau tab{{
                         -1, 1, 1, 0, 4,  //
                         0, 1, 0, 1, 6,   //
                         -1, 0, 0, 0, 0,  //
                     },
                     {2, 3}};
    const auto before = tab.t;
    run_pivots(tab.dense(), {.enter_limit = 4, .iteration_cap = 100});
    EXPECT_EQ(tab.t, before);
    EXPECT_EQ(tab.basis, (std::vector<std::size_t>{2, 3}));
}

}  // namespace
