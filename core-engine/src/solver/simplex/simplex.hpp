#pragma once

// A dense two-phase tableau simplex for the small covering programmes of column generation:
//
//     minimise   sum_j cost_j x_j
//     subject to sum_j a_ij x_j >= d_i   (demand rows)
//                sum_j b_rj x_j <= u_r   (cap rows)
//                x_j >= 0
//
// It returns the primal values and the dual prices of both row kinds. No dependency on the rest
// of the engine; re-entrant (all state lives in the caller's buffers).

#include <cstddef>
#include <span>
#include <vector>

namespace korva::solver::simplex {

// One column of the programme. Coefficient lists shorter than the row count mean 0 for the
// missing rows; longer lists are read only as far as the rows go.
struct LpColumn {
    std::vector<double> demand_coefs;
    std::vector<double> cap_coefs;
    double cost = 0.0;

    friend bool operator==(const LpColumn&, const LpColumn&) = default;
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

// The tableau and basis of one solve, kept by a caller that solves many programmes so that the
// storage is allocated once.
struct SimplexBuffers {
    std::vector<double> tableau;
    std::vector<std::size_t> basis;
};

LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns);
LpSolution solve_simplex(std::span<const double> demands, std::span<const double> caps,
                         std::span<const LpColumn> columns, SimplexBuffers& buffers);

// The pivot loop of both phases over a row-major tableau of (constraint_rows + 1) rows of
// `rhs_column + 1` entries; the objective row is the last. Only columns below `enter_limit` may
// enter. Stops when optimal, when no row can leave, or after `iteration_cap` pivots.
void run_pivots(std::span<double> tableau, std::span<std::size_t> basis,
                std::size_t constraint_rows, std::size_t enter_limit, std::size_t rhs_column,
                std::size_t iteration_cap);

// One pivot on (row, column); every row of the tableau, the objective row included, is updated.
void pivot(std::span<double> tableau, std::span<std::size_t> basis, std::size_t constraint_rows,
           std::size_t row_stride, std::size_t row, std::size_t column);

}  // namespace korva::solver::simplex
