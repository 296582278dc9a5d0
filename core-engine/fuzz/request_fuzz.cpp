// Fuzz target of whole optimisation requests as `run_optimization` receives them (`sheet`,
// `areas`, `config`): any input must end in a verified plan or an error text, never a crash, a
// hang or memory that grows with an area's typed size. Runs are held to the shortest budget and
// a handful of areas so that one input stays quick.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/stock.hpp"
#include "solver/engine.hpp"
#include "verify/verifier.hpp"

namespace {

constexpr std::string_view kCommand = "run_optimization";
constexpr std::size_t kMaxAreas = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korva;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto args = json::parse_command_arguments(text);
    if (!args) return 0;
    auto sheet = json::deserialize_value<StockSheet>(kCommand, "sheet", *args);
    auto areas = json::deserialize_value<std::vector<TargetArea>>(kCommand, "areas", *args);
    auto config = json::deserialize_value<OptimizationConfig>(kCommand, "config", *args);
    if (!sheet || !areas || !config || areas->size() > kMaxAreas) return 0;
    config->max_time_ms = 100;
    const auto result =
        solver::optimize_with_progress({.sheet = *sheet, .areas = *areas, .config = *config});
    if (result && !verify::verify_solution(*sheet, *areas, *config, *result)) __builtin_trap();
    if (!result && result.error().message().empty()) __builtin_trap();
    return 0;
}
