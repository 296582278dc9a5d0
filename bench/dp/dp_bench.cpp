// The DP guillotine packer and column generation on a workshop-sized plan: 20 to 40 panel
// types of cabinets and shelving over three plate kinds (two of them capped).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/geometry.hpp"
#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/stock.hpp"
#include "packer/dp_guillotine/column_generation.hpp"
#include "packer/dp_guillotine/dp_sheet_packer.hpp"

namespace {

using namespace korva;
using namespace korva::packer::dp_guillotine;

std::vector<StockSheet> plate_kinds() {
    const auto plate = [](std::string id, Mm w, Mm h, std::optional<Mm> cap, double cost) {
        StockSheet s;
        s.id = std::move(id);
        s.width = w;
        s.height = h;
        s.kerf = 4;
        s.edge_trim = 10;
        s.cost = cost;
        s.min_usable_offcut = 15;
        s.max_quantity = cap;
        s.grain_direction = GrainDirection::NONE;
        return s;
    };
    return {plate("2800x2070", 2800, 2070, 6, 85.0), plate("2440x1220", 2440, 1220, 10, 40.0),
            plate("3050x1250", 3050, 1250, std::nullopt, 55.0)};
}

// Panel types with the sizes of carcass sides, shelves, doors, backs and strips; a few notched.
std::vector<PanelSpec> plan_pieces(int types) {
    std::mt19937_64 rng(7 + static_cast<std::uint64_t>(types));
    const auto draw = [&](Mm lo, Mm hi) {
        return static_cast<Mm>(std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng));
    };
    std::vector<PanelSpec> pieces;
    for (int i = 0; i < types; ++i) {
        PanelSpec p;
        p.id = "P";
        p.id += std::to_string(i + 1);
        switch (i % 5) {
            case 0:
                p.width = draw(560, 720);
                p.height = draw(1800, 2040);
                break;  // sides
            case 1:
                p.width = draw(400, 1000);
                p.height = draw(280, 580);
                break;  // shelves
            case 2:
                p.width = draw(300, 600);
                p.height = draw(700, 2000);
                break;  // doors
            case 3:
                p.width = draw(800, 1200);
                p.height = draw(600, 1200);
                break;  // backs
            default:
                p.width = draw(900, 2400);
                p.height = draw(60, 150);
                break;  // strips
        }
        p.quantity = draw(1, 8);
        // Some shelves keep their grain; everything else may turn.
        p.rotatable = !(i % 5 == 1 && i % 2 == 0);
        if (i % 7 == 0) p.cutouts = {VoidRect{"notch", 0, 0, p.width / 4, p.height / 10}};
        pieces.push_back(std::move(p));
    }
    return pieces;
}

DpSheet dp_sheet(const StockSheet& s) {
    return DpSheet{.frame = model::stock_frame(s), .cut_penalty = 0.002};
}

std::vector<double> area_values(const std::vector<PanelSpec>& pieces) {
    std::vector<double> values;
    for (const PanelSpec& p : pieces)
        values.push_back(static_cast<double>(model::piece_net_area(p)) / 1e6);
    return values;
}

// One DP layout of the big plate with area values, the workspace kept between calls as column
// generation keeps it.
void BM_PackSheetDp(benchmark::State& state) {
    const auto pieces = plan_pieces(static_cast<int>(state.range(0)));
    const auto values = area_values(pieces);
    const StockSheet plate = plate_kinds()[0];
    const DpSheet sheet = dp_sheet(plate);
    DpWorkspace workspace;
    for (auto _ : state) {
        auto r = pack_sheet_dp(sheet, pieces, values, workspace);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PackSheetDp)->Arg(20)->Arg(30)->Arg(40)->Unit(benchmark::kMillisecond);

// The same with a fresh workspace per call: what the buffer reuse saves.
void BM_PackSheetDpFreshWorkspace(benchmark::State& state) {
    const auto pieces = plan_pieces(static_cast<int>(state.range(0)));
    const auto values = area_values(pieces);
    const StockSheet plate = plate_kinds()[0];
    const DpSheet sheet = dp_sheet(plate);
    for (auto _ : state) {
        auto r = pack_sheet_dp(sheet, pieces, values);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PackSheetDpFreshWorkspace)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

// A whole plan over the three plate kinds.
void BM_ColumnGeneration(benchmark::State& state) {
    const auto pieces = plan_pieces(static_cast<int>(state.range(0)));
    const auto sheets = plate_kinds();
    std::size_t templates = 0;
    for (auto _ : state) {
        auto r = solve_with_column_generation(sheets, pieces, 5.0, 10.0);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        templates = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["templates"] = static_cast<double>(templates);
}
BENCHMARK(BM_ColumnGeneration)->Arg(20)->Arg(30)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
