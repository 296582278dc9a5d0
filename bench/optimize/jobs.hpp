#pragma once

// The jobs of the optimisation benchmark: whole requests (main sheet, areas, configuration) as
// a workshop sends them, generated from a seed, and the two-dimensional bin packing instances
// turned into requests of one area per item.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instances.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"

namespace korva::bench {

inline constexpr std::string_view kFamilyWalls = "walls";
inline constexpr std::string_view kFamilyFloors = "floors";

struct Job {
    // "walls-03", "Class_01.2bp#7".
    std::string name;
    // "walls", "floors" or "2bp-01" … "2bp-10".
    std::string family;
    StockSheet sheet;
    std::vector<TargetArea> areas;
    // max_time_ms is set per run from the budget.
    OptimizationConfig config;
    // Every area must stay one piece: the re-check refuses a plan that cuts one.
    bool areas_whole = false;
    // Every area must lie on its sheet as it is given, never turned: the re-check refuses a plan
    // whose pieces on the sheets are not the areas' own sizes.
    bool areas_upright = false;
};

// How a 2BP item becomes an area: one the panelizer may cut into pieces, as a surface to clad,
// or one packed whole, as bin packing asks, turning allowed or locked.
enum class TwoBpItems : std::uint8_t { Areas, Whole, WholeLocked };

// `count` jobs of one generated family ("walls" or "floors"); the same seed and count give
// the same jobs. Walls are 2400 to 3000 mm high with studs at 400 or 600 mm and windows and
// doors cut out; floors have joists along either axis and openings. Sheet kinds, stock
// offcuts, extra sheet kinds, cutting modes, strategy weights and stock orders vary per job.
std::vector<Job> generate_jobs(std::string_view family, std::uint64_t seed, unsigned count);

// One instance as a request: every item an area of its own (quantity 1), the bin the main
// sheet without kerf or trim, sizes times kScaleToMm. As `Areas` an item has no supports and no
// minimum piece width. `Whole` and `WholeLocked` keep every item one piece; `WholeLocked` gives
// the sheet a grain, so that no item is turned. A locked job's name ends in "-locked".
Job two_bp_job(const Instance& instance, CuttingMode cutting_mode, TwoBpItems items = TwoBpItems::Areas);

// The family name of a 2BP class ("2bp-01", "2bp-01-locked" for items whose turning is locked).
std::string two_bp_family(unsigned problem_class, bool locked = false);

}  // namespace korva::bench
