// Where column generation's time goes: the packer entry with and without it on many distinct
// piece kinds of quantity 1 (the case that grows fastest), on a cut list with large demands
// over two plate kinds, and over 2BP instances (KORVA_BENCH_DATA or ../shared/bench-data/2bp
// beside the checkout). Sheets and a digest of the plans' text are reported as counters, so
// that a faster build can be seen to give byte for byte the same plans as the one before.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "instances.hpp"
#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/stock.hpp"
#include "packer/packer.hpp"

namespace {

using namespace korva;

StockSheet plate(std::string id, Mm w, Mm h, Mm kerf, Mm trim, double cost,
                 std::optional<Mm> cap = std::nullopt) {
    StockSheet s;
    s.id = std::move(id);
    s.width = w;
    s.height = h;
    s.kerf = kerf;
    s.edge_trim = trim;
    s.cost = cost;
    s.min_usable_offcut = 50;
    s.max_quantity = cap;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

// Distinct random sizes 100-1200 mm, quantity 1 each, all turnable.
std::vector<PanelSpec> distinct_kinds(std::size_t kinds) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::uint32_t> side(100, 1200);
    std::set<std::pair<Mm, Mm>> seen;
    std::vector<PanelSpec> pieces;
    while (pieces.size() < kinds) {
        const Mm w = side(rng);
        const Mm h = side(rng);
        if (!seen.emplace(w, h).second) continue;
        PanelSpec p;
        p.id = "P" + std::to_string(pieces.size() + 1);
        p.width = w;
        p.height = h;
        p.quantity = 1;
        p.rotatable = true;
        pieces.push_back(std::move(p));
    }
    return pieces;
}

// Few kinds in large quantities, as a cabinet shop's repeat order.
std::vector<PanelSpec> demand_kinds() {
    std::mt19937_64 rng(11);
    const auto draw = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    std::vector<PanelSpec> pieces;
    for (int i = 0; i < 8; ++i) {
        PanelSpec p;
        p.id = "D" + std::to_string(i + 1);
        p.width = draw(200, 1400);
        p.height = draw(150, 900);
        p.quantity = draw(20, 120);
        p.rotatable = true;
        pieces.push_back(std::move(p));
    }
    return pieces;
}

// FNV-1a of the templates' JSON, 32 bits so that a counter holds it exactly.
std::uint32_t plan_digest(const std::vector<CuttingTemplate>& templates, std::uint32_t h = 2166136261u) {
    for (const CuttingTemplate& t : templates) {
        for (const char c : t.to_json()) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
    }
    return h;
}

double sheet_count(const std::vector<CuttingTemplate>& templates) {
    double sheets = 0;
    for (const CuttingTemplate& t : templates) sheets += t.repeat_count;
    return sheets;
}

void run_entry(benchmark::State& state, const StockSheet& main, const std::vector<StockSheet>& stock,
               const std::vector<PanelSpec>& pieces, bool column_generation) {
    double sheets = 0;
    std::uint32_t digest = 0;
    for (auto _ : state) {
        auto r = packer::pack_portfolio({
            .cutting_mode = CuttingMode::GUILLOTINE,
            .stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT,
            .main_sheet = main,
            .stock = stock,
            .offcuts = {},
            .pieces = pieces,
            .weights = {.cut_weight = 0.01,
                        .uncut_weight = 0.0,
                        .template_weight = 1.0},
            .allow_column_generation = column_generation,
        });
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        sheets = sheet_count(*r);
        digest = plan_digest(*r);
        benchmark::DoNotOptimize(r);
    }
    state.counters["sheets"] = sheets;
    state.counters["digest"] = digest;
}

// Arguments: distinct kinds, column generation on (1) or off (0).
void BM_DistinctKinds(benchmark::State& state) {
    const StockSheet sheet = plate("S", 2440, 1220, 4, 10, 1.0);
    run_entry(state, sheet, {sheet}, distinct_kinds(static_cast<std::size_t>(state.range(0))),
              state.range(1) != 0);
}
BENCHMARK(BM_DistinctKinds)
    ->ArgsProduct({{250, 1000, 2000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LargeDemands(benchmark::State& state) {
    const StockSheet big = plate("PLY18", 2800, 2070, 4, 10, 95.0);
    const StockSheet small = plate("PLY18-S", 2440, 1220, 4, 10, 60.0, 6);
    run_entry(state, big, {big, small}, demand_kinds(), state.range(0) != 0);
}
BENCHMARK(BM_LargeDemands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::filesystem::path data_folder() {
    if (const char* env = std::getenv("KORVA_BENCH_DATA")) return env;
    return std::filesystem::path(KORVA_SOURCE_DIR) / "../shared/bench-data/2bp";
}

// Arguments: problem class, column generation on or off; all 50 instances of the class.
void BM_TwoBpClass(benchmark::State& state) {
    auto instances = bench::read_class_file(data_folder(), static_cast<unsigned>(state.range(0)));
    if (!instances) {
        state.SkipWithError(instances.error().c_str());
        return;
    }
    const bool column_generation = state.range(1) != 0;
    double bins = 0;
    std::uint32_t digest = 0;
    for (auto _ : state) {
        bins = 0;
        digest = 2166136261u;
        for (const bench::Instance& inst : *instances) {
            const StockSheet bin =
                plate("BIN", inst.bin_width * 100, inst.bin_height * 100, 0, 0, 1.0);
            std::vector<PanelSpec> pieces;
            for (std::size_t i = 0; i < inst.items.size(); ++i) {
                PanelSpec p;
                p.id = "I" + std::to_string(i + 1);
                p.width = inst.items[i].width * 100;
                p.height = inst.items[i].height * 100;
                p.quantity = 1;
                p.rotatable = true;
                pieces.push_back(std::move(p));
            }
            StockSheet main = bin;
            main.min_usable_offcut = 0;
            const std::vector<StockSheet> stock{main};
            auto r = packer::pack_portfolio({
                .cutting_mode = CuttingMode::GUILLOTINE,
                .stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT,
                .main_sheet = main,
                .stock = stock,
                .offcuts = {},
                .pieces = pieces,
                .allow_column_generation = column_generation,
            });
            if (!r) {
                state.SkipWithError(r.error().message().c_str());
                return;
            }
            bins += sheet_count(*r);
            digest = plan_digest(*r, digest);
        }
    }
    state.counters["bins"] = bins;
    state.counters["digest"] = digest;
}
BENCHMARK(BM_TwoBpClass)
    ->ArgsProduct({{1, 3, 5, 7, 9, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
