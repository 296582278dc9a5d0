// The plan verifier and the part labels.

#include <string>
#include <vector>

#include "export/labels/part_labels.hpp"
#include "json/result.hpp"
#include "model/area.hpp"
#include "model/config.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "registry.hpp"
#include "verify/verifier.hpp"

using namespace korva;

namespace {

// A void result has no value to write, so success becomes the word ok and an error becomes its own
// text. Both are plain text, without JSON quotes.
std::string verdict_text(const Result<void>& v) {
    return v ? "ok" : v.error();
}

}  // namespace

// A plan that the verifier rejects is still a successful call: the answer is the reason as text.
// The call itself fails only when one of the four inputs cannot be read, so a caller must compare
// the answer with ok to learn the verdict.
KORVA_PROBE_CALL(verify_solution, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto areas = probe::input<std::vector<TargetArea>>(in, "areas");
    if (!areas) return json::failure(areas.error());
    auto config = probe::input<OptimizationConfig>(in, "config");
    if (!config) return json::failure(config.error());
    auto result = probe::input<OptimizationResult>(in, "result");
    if (!result) return json::failure(result.error());
    return verdict_text(verify::verify_solution(*sheet, *areas, *config, *result));
});

KORVA_PROBE_CALL(verify_templates, [](const json::Value& in) -> Result<std::string> {
    auto t = probe::input<CuttingTemplate>(in, "template");
    if (!t) return json::failure(t.error());
    verify::TemplateSheet sheet;
    // Pairs each input key with the address of the field it fills. The pairs must have one common
    // type, so only Mm fields can join this list; the flag and the mode are read separately below.
    // A key left out gives 0: with only sheet_width at 2800, the other four fields are set to 0.
    for (auto [key, field] :
         {std::pair{"sheet_width", &sheet.width}, std::pair{"sheet_height", &sheet.height},
          std::pair{"edge_trim", &sheet.edge_trim}, std::pair{"kerf", &sheet.kerf},
          std::pair{"min_usable_offcut", &sheet.min_usable_offcut}}) {
        auto v = probe::input_or<Mm>(in, key, 0);
        if (!v) return json::failure(v.error());
        *field = *v;
    }
    auto locked = probe::input_or<bool>(in, "grain_locked", false);
    if (!locked) return json::failure(locked.error());
    sheet.grain_locked = *locked;
    auto mode = probe::input_or<CuttingMode>(in, "cutting_mode", CuttingMode::GUILLOTINE);
    if (!mode) return json::failure(mode.error());
    sheet.cutting_mode = *mode;
    return verdict_text(verify::verify_templates(*t, sheet));
});

// The labels step is called on the parsed result, and what it returns is checked only for an
// error. The answer is that same result, written after the step, so the order of the two must be
// kept.
KORVA_PROBE_CALL(build_part_labels, [](const json::Value& in) -> Result<std::string> {
    auto result = probe::input<OptimizationResult>(in, "result");
    if (!result) return json::failure(result.error());
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto areas = probe::input_or<std::vector<TargetArea>>(in, "areas", {});
    if (!areas) return json::failure(areas.error());
    if (auto built = labels::build_part_labels(*result, *sheet, *areas); !built) {
        return json::failure(built.error());
    }
    return probe::write(*result);
});
