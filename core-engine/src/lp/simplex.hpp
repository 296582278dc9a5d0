#pragma once

// A two-phase tableau simplex for the covering programmes of column generation:
//
//     minimise   sum_j cost_j x_j
//     subject to sum_j a_ij x_j >= d_i   (demand rows)
//                sum_j b_rj x_j <= u_r   (cap rows)
//                x_j >= 0
//
// It returns the primal values and the dual prices of both row kinds. The tableau's constraint
// rows are stored sparse (the patterns of a cutting-stock programme touch few rows), the
// objective row dense; every entry sees the arithmetic of a dense tableau in the same order, so
// only the sign of a zero can differ from one. No dependency on the rest of the engine;
// re-entrant (all state lives in the caller's buffers).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korva::simplex {

// One column of the programme. Coefficient lists shorter than the row count mean 0 for the
// missing rows; longer lists are read only as far as the rows go.
struct LpColumn {
    std::vector<double> demand_coefs;
    std::vector<double> cap_coefs;
    double cost = 0.0;

    friend bool operator==(const LpColumn&, const LpColumn&) = default;
};

// A coefficient of one row.
struct LpEntry {
    std::uint32_t row = 0;
    double value = 0.0;

    friend bool operator==(const LpEntry&, const LpEntry&) = default;
};

// The same column by its non-zero coefficients, rows ascending; rows past the programme's are
// not read.
struct SparseLpColumn {
    std::vector<LpEntry> demand;
    std::vector<LpEntry> caps;
    double cost = 0.0;

    friend bool operator==(const SparseLpColumn&, const SparseLpColumn&) = default;
};

struct LpSolution {
    // x_j, never negative.
    std::vector<double> values;
    // Price of each demand row, never negative.
    std::vector<double> demand_duals;
    // How much the objective falls per extra unit of each cap, never negative.
    std::vector<double> cap_duals;
    // sum cost_j x_j at the end; +infinity when infeasible.
    double objective = 0.0;
    // False when phase 1 cannot cover the demands.
    bool feasible = true;

    friend bool operator==(const LpSolution&, const LpSolution&) = default;
};

// One constraint row: its non-zero entries by column, ascending, and its right-hand side.
struct TableauRow {
    std::vector<std::uint32_t> columns;
    std::vector<double> values;
    double rhs = 0.0;
};

// The tableau of one solve: constraint rows, the dense objective row (the right-hand side
// last) and the basis. `column_rows` lists, column by column, the rows that have an entry
// there, so that a pivot visits only the rows it changes.
struct Tableau {
    std::vector<TableauRow> rows;
    std::vector<double> objective;
    std::vector<std::size_t> basis;
    std::vector<std::vector<std::uint32_t>> column_rows;

    // Empty rows over `columns` columns.
    void reset(std::size_t row_count, std::size_t columns);
    // The entry of row `row` in `column`, 0 when it has none.
    double entry(std::size_t row, std::size_t column) const;
    // Appends an entry right of the row's last one (a repeated column takes the later value).
    void push(std::size_t row, std::size_t column, double value);
};

// Scratch storage of the pivot loop: the row a pivot merges into, the tournament tree of the
// entering column and the rows of the ratio test.
struct PivotScratch {
    TableauRow merged;
    std::vector<std::size_t> entering_tree;
    std::vector<std::uint32_t> candidate_rows;
};

// The tableau and scratch storage of one solve, kept by a caller that solves many programmes
// so that the storage is allocated once.
struct SimplexBuffers {
    Tableau tableau;
    PivotScratch pivots;
    std::vector<SparseLpColumn> sparse_columns;
};

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns);
LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns, SimplexBuffers& buffers);
LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const SparseLpColumn> columns, SimplexBuffers& buffers);

// How far the pivot loop may go: only columns below `enter_limit` may enter, and it stops
// after `iteration_cap` pivots.
struct PivotLimits {
    std::size_t enter_limit = 0;
    std::size_t iteration_cap = 0;
};

// The pivot loop of both phases. Stops when optimal, when no row can leave, or at the limits.
void run_pivots(Tableau& tableau, const PivotLimits& limits, PivotScratch& scratch);

// One pivot on (row, column); every row of the tableau, the objective row included, is updated.
void pivot(Tableau& tableau, std::size_t row, std::size_t column, TableauRow& scratch);

// A dense row-major tableau of (constraint_rows + 1) rows of `rhs_column + 1` entries, the
// objective row last; the caller's storage.
struct DenseTableau {
    std::span<double> entries;
    std::span<std::size_t> basis;
    std::size_t constraint_rows = 0;
    std::size_t rhs_column = 0;
};

// The same two steps on a dense tableau.
void run_pivots(const DenseTableau& tableau, const PivotLimits& limits);
void pivot(const DenseTableau& tableau, std::size_t row, std::size_t column);

}  // namespace korva::simplex
