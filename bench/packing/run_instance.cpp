/*
 * Packs one benchmark instance and checks the plan against what was asked for. The instance is
 * first turned into the packer's input in millimetres, the packer call is timed, and the returned
 * templates are then compared with that same input. A packer error and a failed check both end up
 * as text in the outcome, so the caller has one place to look.
 */
#include "run_instance.hpp"

#include <chrono>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "json/result.hpp"
#include "packer/layout_check.hpp"
#include "packer/packer.hpp"

namespace korva::bench {

PackingInput packing_input(const Instance& instance, bool rotatable) {
    PackingInput in;
    in.sheet.id = "BIN";
    // Stays within 32 bits for parsed instances: the largest side, 1000000, becomes 100000000.
    in.sheet.width = instance.bin_width * kScaleToMm;
    in.sheet.height = instance.bin_height * kScaleToMm;
    in.sheet.grain_direction = GrainDirection::NONE;

    // Maps a size to its index in `pieces`. Items of 3x5, 3x5 and 5x3 give P1 with quantity 2 and
    // P2 with quantity 1: turned sizes are not merged, even when pieces may rotate.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> by_size;
    for (const Item& item : instance.items) {
        const auto key = std::pair{item.width, item.height};
        // The size taken before the push is the index the new panel will get.
        auto [it, inserted] = by_size.try_emplace(key, in.pieces.size());
        if (inserted) {
            PanelSpec p;
            p.id = fmt::format("P{}", in.pieces.size() + 1);
            p.width = item.width * kScaleToMm;
            p.height = item.height * kScaleToMm;
            p.rotatable = rotatable;
            in.pieces.push_back(std::move(p));
        }
        ++in.pieces[it->second].quantity;
    }
    return in;
}

std::string check_plan(const PackingInput& input, CuttingMode cutting_mode,
                       const std::vector<CuttingTemplate>& templates) {
    const packer::LayoutRules rules{input.sheet.kerf, cutting_mode == CuttingMode::GUILLOTINE};
    // Holds pointers into `input.pieces`, so the input must stay unchanged during the check.
    std::map<std::string, const PanelSpec*, std::less<>> panels;
    for (const PanelSpec& p : input.pieces) panels.emplace(p.id, &p);

    for (std::size_t t = 0; t < templates.size(); ++t) {
        const CuttingTemplate& tpl = templates[t];
        if (const Result<void> c = packer::check_layout(tpl, rules); !c) {
            return fmt::format("template {}: {}", t, c.error());
        }
        // run_instance passes the packer no offcuts, so a template on one cannot belong to this
        // input.
        if (tpl.is_offcut) return fmt::format("template {}: on an offcut, but none was given", t);
        if (tpl.sheet_width != input.sheet.width || tpl.sheet_height != input.sheet.height) {
            return fmt::format("template {}: sheet {}x{} is not the bin {}x{}", t, tpl.sheet_width,
                               tpl.sheet_height, input.sheet.width, input.sheet.height);
        }
        // The layout check knows no panels: each piece must be laid at its own size, turned
        // only when it may be.
        for (const PlacedPiece& pp : tpl.placements) {
            const auto it = panels.find(pp.panel_id);
            if (it == panels.end()) continue;  // reported by the demand check
            const PanelSpec& p = *it->second;
            // The flag and the sides must agree. A rotatable 300x500 panel may lie as 500x300 with
            // `rotated` set; the same sides without the flag fail.
            const bool unturned = !pp.rotated && pp.width == p.width && pp.height == p.height;
            const bool turned =
                pp.rotated && p.rotatable && pp.width == p.height && pp.height == p.width;
            if (!unturned && !turned) {
                return fmt::format("template {}: panel '{}' laid {}x{}{} but is {}x{}{}", t,
                                   pp.panel_id, pp.width, pp.height, pp.rotated ? " turned" : "",
                                   p.width, p.height, p.rotatable ? "" : " (locked)");
            }
        }
    }
    // Runs last and over all templates together, since a panel's pieces may be spread over several
    // of them.
    if (const Result<void> c = packer::check_plan_demand(templates, input.pieces); !c) {
        return c.error();
    }
    return {};
}

InstanceOutcome run_instance(const Instance& instance, const Variant& variant,
                             const RunOptions& options) {
    const PackingInput in = packing_input(instance, variant.rotatable);
    const std::vector<StockSheet> stock{in.sheet};

    const auto start = std::chrono::steady_clock::now();
    auto packed = packer::pack_portfolio({
        .cutting_mode = variant.cutting_mode,
        .stock_usage_order = StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT,
        .main_sheet = in.sheet,
        .stock = stock,
        .offcuts = {},
        .pieces = in.pieces,
        .allow_column_generation = options.allow_column_generation,
    });
    InstanceOutcome out;
    // Taken before the check, so the figure covers the packer call and not the checking; a failed
    // packing has its time recorded too.
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!packed) {
        out.error = packed.error().message();
        return out;
    }
    out.error = check_plan(in, variant.cutting_mode, *packed);
    // A template stands for repeat_count identical plates: two templates repeated 3 and 1 times
    // make 4 bins. The sum is formed even when the check failed, so `error` has to be read first.
    for (const CuttingTemplate& t : *packed) out.bins += t.repeat_count;
    return out;
}

}  // namespace korva::bench
