// The panelizer's decompositions of an area less its voids: free-region strips, the edge-support
// tests and the minimum rectangle partitions.

#include <string>
#include <vector>

#include "model/area.hpp"
#include "panelizer/free_regions.hpp"
#include "panelizer/min_partition/partition.hpp"
#include "registry.hpp"

using namespace korva;

// An area that cannot be read fails the call; otherwise the strips are returned through the shared
// rectangle writer.
KORVA_PROBE_CALL(free_region_strips, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto orientation = probe::input_or<std::uint32_t>(in, "orientation", 0);
    if (!orientation) return json::failure(orientation.error());
    // This is more lenient than a range check: an orientation of 5 is not refused but becomes 1.
    const std::uint8_t code = *orientation == 0 ? 0 : 1;  // any other value is vertical
    return probe::rects_text(panelizer::free_region_strips(*area, code));
});

// The axis decides which of the two tests runs, and both get the same numbers: the position of the
// line and the stretch from one end to the other along it. None of the inputs has a fallback, so a
// question with a missing end is not answered for some assumed stretch.
KORVA_PROBE_CALL(edge_supported, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto axis = probe::input<CutAxis>(in, "axis");
    if (!axis) return json::failure(axis.error());
    auto line = probe::input<Mm>(in, "line");
    if (!line) return json::failure(line.error());
    auto from = probe::input<Mm>(in, "from");
    if (!from) return json::failure(from.error());
    auto to = probe::input<Mm>(in, "to");
    if (!to) return json::failure(to.error());
    const bool supported = *axis == CutAxis::VERTICAL
                               ? panelizer::vertical_edge_supported(*area, *line, *from, *to)
                               : panelizer::horizontal_edge_supported(*area, *line, *from, *to);
    return std::string(supported ? "true" : "false");
});

// The reference lengths are optional and default to an empty list. The answer is an array with one
// entry for each partition, in the order the engine returns them.
KORVA_PROBE_CALL(partition_rectangles, [](const json::Value& in) -> Result<std::string> {
    auto area = probe::input<TargetArea>(in, "area");
    if (!area) return json::failure(area.error());
    auto references = probe::input_or<std::vector<Mm>>(in, "reference_lengths", {});
    if (!references) return json::failure(references.error());
    std::string out = "[";
    const auto partitions = min_partition::partition_rectangles(*area, *references);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        // The comma goes before every entry except the first, so two partitions A and B give [A,B]
        // and none gives []. The parentheses are needed because + binds tighter than the
        // conditional operator.
        out += (i ? "," : "") + probe::rects_text(partitions[i]);
    }
    return out + "]";
});
