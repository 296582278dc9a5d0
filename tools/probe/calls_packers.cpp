// The heuristic sheet packers (greedy and BSP guillotine, free-cut MaxRects), the cut-tree edit
// the search shares with them, and the layout checker.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "json/writer.hpp"
#include "model/directions.hpp"
#include "model/layout.hpp"
#include "model/sheet_rules.hpp"
#include "model/stock.hpp"
#include "packer/free_cut/maxrects_packer.hpp"
#include "packer/free_cut/multi_sheet_packer.hpp"
#include "packer/guillotine/bsp_packer.hpp"
#include "packer/guillotine/cut_tree.hpp"
#include "packer/guillotine/greedy_packer.hpp"
#include "packer/layout_check.hpp"
#include "packer/packed_sheet.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

// {"template":…,"panel_counts":{id:n,…},"used_area":n}, or null for no result.
std::string packed_sheet_text(const std::optional<packer::PackedSheet>& packed) {
    // An empty optional is a successful answer, so a caller can tell a packer that returned no
    // sheet from input that could not be read.
    if (!packed) return "null";
    std::string out = "{\"template\":";
    // Already JSON text, so it is appended without quoting.
    out += json::to_json_text(packed->cutting_template);
    out += ",\"panel_counts\":{";
    bool first = true;
    // Entries come out in the map's own iteration order. Counts of 2 for `a` and 1 for `b` are
    // written as {"a":2,"b":1}, with the comma placed before each entry but the first.
    for (const auto& [id, count] : packed->panel_counts) {
        if (!first) out.push_back(',');
        first = false;
        // Ids are free text from the input, so they go through the string writer, which supplies
        // the quotes and escapes that a plain append would lack.
        json::write_string(out, id);
        out.push_back(':');
        json::write_u64(out, count);
    }
    out += "},\"used_area\":";
    json::write_u64(out, packed->used_area);
    out.push_back('}');
    return out;
}

// The inputs every single-sheet packer takes, named as its arguments.
struct SheetInputs {
    Mm sheet_width = 0;
    Mm sheet_height = 0;
    Mm edge_trim = 0;
    Mm kerf = 0;
    Mm min_usable_offcut = 0;
    std::string sheet_id;
    double sheet_cost = 0.0;
    bool is_offcut = false;
    std::vector<PanelSpec> pieces;

    // Whether the sheet is grained is an argument and not a field because the callers learn it
    // differently: the greedy call reads a bool, while the MaxRects call derives it from a grain
    // direction.
    model::SheetFrame frame(bool grained) const {
        return model::SheetFrame{.width = sheet_width,
                                 .height = sheet_height,
                                 .edge_trim = edge_trim,
                                 .kerf = kerf,
                                 .min_usable_offcut = min_usable_offcut,
                                 .sheet_id = sheet_id,
                                 .cost = sheet_cost,
                                 .grained = grained,
                                 .is_offcut = is_offcut};
    }
};

Result<SheetInputs> sheet_inputs(const json::Value& in) {
    SheetInputs s;
    // Reads one field, taking the JSON type from the target itself, so a field and its parser
    // can't drift apart. On failure the target keeps its default.
    auto read = [&](auto& target, std::string_view key, auto fallback,
                    bool required) -> Result<void> {
        using T = std::decay_t<decltype(target)>;
        // The decay above is needed because decltype of the parameter is a reference type. Both
        // branches are compiled for every field, so even a required one must pass a fallback that
        // converts to its type, though that value is not used.
        auto r = required ? probe::input<T>(in, key) : probe::input_or<T>(in, key, T(fallback));
        if (!r) return json::failure(r.error());
        target = std::move(*r);
        return {};
    };
    // The braced list is built completely, left to right, before the loop starts, so a failed read
    // does not stop the ones after it. The loop then returns the first failure in list order: with
    // both `sheet_width` and `pieces` missing, the error is the one for `sheet_width`. A new field
    // needs an entry here, or it silently keeps its default.
    for (auto r : {read(s.sheet_width, "sheet_width", Mm{0}, true),
                   read(s.sheet_height, "sheet_height", Mm{0}, true),
                   read(s.edge_trim, "edge_trim", Mm{0}, false), read(s.kerf, "kerf", Mm{0}, false),
                   read(s.min_usable_offcut, "min_usable_offcut", Mm{0}, false),
                   read(s.sheet_id, "sheet_id", std::string(), false),
                   read(s.sheet_cost, "sheet_cost", 0.0, false),
                   read(s.is_offcut, "is_offcut", false, false),
                   read(s.pieces, "pieces", std::vector<PanelSpec>{}, true)}) {
        if (!r) return json::failure(r.error());
    }
    return s;
}

// Shared by the two calls that plan across many sheets. An engine error carries its own type, so
// only its message passes into the JSON failure.
Result<std::string> plan_text(const EngineResult<std::vector<CuttingTemplate>>& plan) {
    if (!plan) return json::failure(plan.error().message());
    return probe::write(*plan);
}

}  // namespace

KORVA_PROBE_CALL(pack_sheet_greedy, [](const json::Value& in) -> Result<std::string> {
    auto s = sheet_inputs(in);
    if (!s) return json::failure(s.error());
    auto grain_locked = probe::input_or<bool>(in, "grain_locked", false);
    if (!grain_locked) return json::failure(grain_locked.error());
    // The lock flag goes into the frame as its grained setting; the packer receives no direction.
    return packed_sheet_text(guillotine::pack_sheet_greedy(s->frame(*grain_locked), s->pieces));
});

// Takes a whole StockSheet instead of the loose sheet fields, so trim, kerf and the like must come
// inside `sheet`.
KORVA_PROBE_CALL(guillotine_bsp_pack, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    return plan_text(guillotine::guillotine_bsp_pack(*sheet, *pieces));
});

KORVA_PROBE_CALL(pack_sheet_maxrects, [](const json::Value& in) -> Result<std::string> {
    auto s = sheet_inputs(in);
    if (!s) return json::failure(s.error());
    auto grain = probe::input_or<GrainDirection>(in, "grain", GrainDirection::NONE);
    if (!grain) return json::failure(grain.error());
    // AUTO is a valid value of the type and so parses without error. It has to be refused here
    // because the test below would count it as grained without naming a direction.
    if (*grain == GrainDirection::AUTO) {
        return json::failure("input `grain`: expected NONE, HORIZONTAL or VERTICAL");
    }
    // Passes the grain twice, as a flag in the frame and as the direction itself. Deriving the
    // flag from the direction keeps them in step: NONE gives false, HORIZONTAL and VERTICAL give
    // true.
    return packed_sheet_text(
        free_cut::pack_sheet_maxrects(s->frame(*grain != GrainDirection::NONE), *grain, s->pieces));
});

// Needs the offcut and a stock sheet together, and both are required inputs.
KORVA_PROBE_CALL(pack_offcut_maxrects, [](const json::Value& in) -> Result<std::string> {
    auto offcut = probe::input<OffcutSheet>(in, "offcut");
    if (!offcut) return json::failure(offcut.error());
    auto stock = probe::input<StockSheet>(in, "stock");
    if (!stock) return json::failure(stock.error());
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    return packed_sheet_text(free_cut::pack_offcut_maxrects(*offcut, *stock, *pieces));
});

KORVA_PROBE_CALL(pack_maxrects_free_cut, [](const json::Value& in) -> Result<std::string> {
    auto sheet = probe::input<StockSheet>(in, "sheet");
    if (!sheet) return json::failure(sheet.error());
    auto pieces = probe::input<std::vector<PanelSpec>>(in, "pieces");
    if (!pieces) return json::failure(pieces.error());
    return plan_text(free_cut::pack_maxrects_free_cut(*sheet, *pieces));
});

KORVA_PROBE_CALL(place_in_waste_leaf, [](const json::Value& in) -> Result<std::string> {
    auto tree = probe::input<GuillotineNode>(in, "tree");
    if (!tree) return json::failure(tree.error());
    auto n = probe::input<std::uint64_t>(in, "n");
    if (!n) return json::failure(n.error());
    auto panel_id = probe::input<std::string>(in, "panel_id");
    if (!panel_id) return json::failure(panel_id.error());
    auto width = probe::input<Mm>(in, "width");
    if (!width) return json::failure(width.error());
    auto height = probe::input<Mm>(in, "height");
    if (!height) return json::failure(height.error());
    auto rotated = probe::input_or<bool>(in, "rotated", false);
    if (!rotated) return json::failure(rotated.error());
    auto kerf = probe::input_or<Mm>(in, "kerf", 0);
    if (!kerf) return json::failure(kerf.error());
    auto split_mode = probe::input_or<std::uint32_t>(in, "split_mode", 0);
    if (!split_mode) return json::failure(split_mode.error());
    // Every mode above 2 cuts as mode 2.
    const auto mode = static_cast<guillotine::SplitMode>(std::min<std::uint32_t>(*split_mode, 2));
    // Starts at zero for each call and is passed by reference; the answer reports the value the
    // edit leaves in it, next to the `n` the caller asked for.
    std::uint64_t counter = 0;
    // Works on the parsed tree in place, so the result has to be kept and the tree written only
    // after this call.
    const bool placed = guillotine::place_in_waste_leaf(*tree, *n, counter,
                                                        {.panel_id = *panel_id,
                                                         .width = *width,
                                                         .height = *height,
                                                         .rotated = *rotated,
                                                         .kerf = *kerf,
                                                         .split_mode = mode});
    // A refused placement is still a successful call: it reports placed as false, with the counter
    // and the tree as they stand afterwards.
    std::string out = placed ? "{\"placed\":true,\"counter\":" : "{\"placed\":false,\"counter\":";
    json::write_u64(out, counter);
    out += ",\"tree\":";
    out += json::to_json_text(*tree);
    out.push_back('}');
    return out;
});

KORVA_PROBE_CALL(check_layout, [](const json::Value& in) -> Result<std::string> {
    auto layout = probe::input<CuttingTemplate>(in, "template");
    if (!layout) return json::failure(layout.error());
    auto kerf = probe::input<Mm>(in, "kerf");
    if (!kerf) return json::failure(kerf.error());
    auto require_tree = probe::input_or<bool>(in, "require_tree", false);
    if (!require_tree) return json::failure(require_tree.error());
    // The settings are filled by position, kerf first and then the tree requirement, so their
    // order must match the struct.
    auto checked = packer::check_layout(*layout, {*kerf, *require_tree});
    // A layout that breaks a rule comes back through the same failure path as unreadable input,
    // and the message tells them apart. A layout that passes yields the bare text `ok`, which is
    // not JSON.
    if (!checked) return json::failure(checked.error());
    return std::string("ok");
});
