#pragma once

// One benchmark instance packed by the packer entry and checked.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instances.hpp"
#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"

namespace korva::bench {

// Benchmark sizes are abstract units; times 100 they are plausible plate sizes in millimetres.
inline constexpr std::uint32_t kScaleToMm = 100;

struct Variant {
    std::string_view name;
    CuttingMode cutting_mode;
    bool rotatable;
};

inline constexpr std::array<Variant, 4> kVariants{{
    {"guillotine_rotatable", CuttingMode::GUILLOTINE, true},
    {"guillotine_locked", CuttingMode::GUILLOTINE, false},
    {"free_cut_rotatable", CuttingMode::FREE_CUT, true},
    {"free_cut_locked", CuttingMode::FREE_CUT, false},
}};

// The engine's view of an instance: one plate kind without limit, no kerf, trim or offcut
// minimum, no grain; items of equal size become one panel with a quantity.
struct PackingInput {
    StockSheet sheet;
    std::vector<PanelSpec> pieces;
};
PackingInput packing_input(const Instance& instance, bool rotatable);

struct RunOptions {
    bool allow_column_generation = true;
};

struct InstanceOutcome {
    // Plates used; meaningful only without an error.
    std::uint64_t bins = 0;
    double seconds = 0.0;
    // The packer's error or the first failed check; empty when the layout is sound.
    std::string error;
};

// Packs the instance and checks every template and the demand; a failed check is an error.
InstanceOutcome run_instance(const Instance& instance, const Variant& variant,
                             const RunOptions& options);

// Checks a finished plan against its input: each template sound on its sheet, every piece
// placed exactly as often as wanted, turned only when allowed. Empty when all holds.
std::string check_plan(const PackingInput& input, CuttingMode cutting_mode,
                       const std::vector<CuttingTemplate>& templates);

}  // namespace korva::bench
