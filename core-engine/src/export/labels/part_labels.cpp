/*
 * Matches the pieces cut from the templates with the mounting positions of the assembly maps and
 * writes a label for each piece. The maps come first: they fill queues of slots keyed by panel id,
 * one slot per position and area copy. The templates are then walked in cut order, and a piece
 * takes the front slot of its panel's queue, or a workshop slot when none is left. The queues are
 * what links the two halves, so all maps must be queued before the first piece is labelled. The
 * totals are checked ahead of both steps, because the loops run as long as the counts say.
 */
#include "export/labels/part_labels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

#include "json/result.hpp"
#include "model/sheet_rules.hpp"

namespace korva::labels {

namespace {

// A count of zero is read as one, so a map or template without a count still gets one set of
// labels.
Count at_least_one(Count count) {
    return count == 0 ? 1 : count;
}

// Copies times positions cannot wrap: a 32-bit count times a list length stays in 128 bits.
std::uint64_t labels_for(Count copies, std::size_t positions) {
    // Too large a product is capped at the 64-bit maximum, which stays above the limit it is
    // compared with. 3 copies of 4 positions give 12.
    const unsigned __int128 n = static_cast<unsigned __int128>(copies) * positions;
    return n > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(n);
}

// The copy count of a map: its target area's quantity, else the map's own.
Count copies_of(const AssemblyMap& map, std::span<const TargetArea> areas) {
    // The first area with the map's id wins. With no areas given, the map's own quantity decides.
    // A zero from either source becomes 1.
    const auto area = std::find_if(areas.begin(), areas.end(),
                                   [&](const TargetArea& a) { return a.id == map.area_id; });
    return at_least_one(area != areas.end() ? area->quantity : map.quantity);
}

// Labels and slots are limited separately, since either can be large alone: 500 repeats of a
// 4-piece template ask for 2000 labels even with no maps. Exactly kMaxPartLabels still passes.
Result<void> check_label_count(const OptimizationResult& result,
                                                   std::span<const TargetArea> areas) {
    std::uint64_t labels = 0;
    for (const CuttingTemplate& t : result.templates) {
        // Counts with the same copy rule as the build loop, so the total checked is the number of
        // labels built.
        labels = sat_add64(labels, labels_for(at_least_one(t.repeat_count), t.placements.size()));
    }
    std::uint64_t slots = 0;
    for (const AssemblyMap& map : result.assembly_maps) {
        slots = sat_add64(slots, labels_for(copies_of(map, areas), map.placements.size()));
    }
    if (labels > kMaxPartLabels) {
        return std::unexpected(fmt::format(
            "the plan asks for {} part labels, more than the limit of {}", labels, kMaxPartLabels));
    }
    if (slots > kMaxPartLabels) {
        return std::unexpected(
            fmt::format("the plan asks for {} mounting positions, more than the limit of {}", slots,
                        kMaxPartLabels));
    }
    return {};
}

// The rank of a position, two digits, or three in a map of more than 99 positions.
std::string rank_text(std::size_t rank, std::size_t positions) {
    // The padding keeps the codes of one map equally wide, so they sort as text: rank 7 is 07
    // among 40 positions and 007 among 120.
    return positions > 99 ? fmt::format("{:03}", rank) : fmt::format("{:02}", rank);
}

using SlotQueues = std::map<std::string, std::deque<AreaLabelSlot>, std::less<>>;

// Ranks the positions by y, then x, then panel id through an index list, so the placements
// themselves keep their order. A mount code belongs to a position and is shared by the area's
// copies; a serial code also names the copy.
void queue_area_slots(AssemblyMap& map, std::size_t area_number, Count copies, SlotQueues& queues) {
    // Set before the empty check, so a map without placements also carries the resolved count.
    map.quantity = copies;
    const std::string area_code = fmt::format("A{}", area_number);
    std::vector<std::size_t> order(map.placements.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const AssemblyPlacement& p = map.placements[a];
        const AssemblyPlacement& q = map.placements[b];
        return std::tie(p.y, p.x, p.panel_id) < std::tie(q.y, q.x, q.panel_id);
    });
    const std::size_t positions = order.size();
    // The count check lets any number of copies through when there are no positions, so without
    // this return the copy loop could run very long for nothing.
    if (positions == 0) return;
    for (std::size_t r = 0; r < positions; ++r) {
        map.placements[order[r]].mount_code = area_code + "-" + rank_text(r + 1, positions);
    }
    // Copies form the outer loop, so a panel's queue holds its slots for copy 1 before those for
    // copy 2, and the pieces cut first complete the first area.
    for (Count copy = 1; copy <= copies; ++copy) {
        for (std::size_t r = 0; r < positions; ++r) {
            const AssemblyPlacement& p = map.placements[order[r]];
            AreaLabelSlot slot;
            slot.mount_code = *p.mount_code;
            // With two copies of the third map, position 4 has mount code A3-04 and serial codes
            // A3.1-04 and A3.2-04. A single copy uses the mount code for both.
            slot.serial_code =
                copies < 2 ? slot.mount_code
                           : fmt::format("{}.{}-{}", area_code, copy, rank_text(r + 1, positions));
            slot.area_code = area_code;
            slot.area_id = map.area_id;
            slot.area_name = map.area_name;
            slot.cutout = p.cutout;
            slot.cutouts = p.cutouts;
            slot.area_copy = copy;
            slot.area_total_copies = copies;
            slot.area_x = p.x;
            slot.area_y = p.y;
            queues[p.panel_id].push_back(std::move(slot));
        }
        if (copy == kMaxMm) break;
    }
}

// A piece that no mounting position asked for is labelled as a workshop part.
AreaLabelSlot workshop_slot(const CuttingTemplate& t, const PlacedPiece& piece) {
    // Template 2 and cut order 5 give X-2-5, as serial and mount code alike. The area id, position
    // and cutouts keep their defaults, as there is no mounting place to take them from.
    AreaLabelSlot slot;
    slot.serial_code = fmt::format("X-{}-{}", t.template_id, piece.cut_order);
    slot.mount_code = slot.serial_code;
    slot.area_code = "X";
    slot.area_name = "Workshop";
    slot.area_copy = 1;
    slot.area_total_copies = 1;
    return slot;
}

PartLabel make_label(const AreaLabelSlot& slot, const CuttingTemplate& t, const PlacedPiece& piece,
                     Mm sheet_copy, const StockSheet& main_sheet, GrainDirection grain) {
    PartLabel label;
    label.serial_code = slot.serial_code;
    label.mount_code = slot.mount_code;
    label.area_code = slot.area_code;
    label.area_id = slot.area_id;
    label.area_name = slot.area_name;
    label.area_copy = slot.area_copy;
    label.area_total_copies = slot.area_total_copies;
    label.area_x = slot.area_x;
    label.area_y = slot.area_y;
    label.template_id = t.template_id;
    label.sheet_copy = sheet_copy;
    label.sheet_repeat_count = at_least_one(t.repeat_count);
    label.cut_order = piece.cut_order;
    label.is_offcut = t.is_offcut;
    // Width and height fall back on the main sheet separately, each when the template holds zero.
    label.sheet_width = t.sheet_width != 0 ? t.sheet_width : main_sheet.width;
    label.sheet_height = t.sheet_height != 0 ? t.sheet_height : main_sheet.height;
    label.panel_id = piece.panel_id;
    label.width = piece.width;
    label.height = piece.height;
    label.rotated = piece.rotated;
    label.grain_direction = grain;
    // The piece's own cutouts go before the slot's: first its list, then its single cutout as a
    // list of one.
    if (!piece.cutouts.empty()) {
        label.cutouts = piece.cutouts;
    } else if (piece.cutout) {
        label.cutouts = {*piece.cutout};
    } else {
        label.cutouts = slot.cutouts;
    }
    label.cutout = piece.cutout ? piece.cutout : slot.cutout;
    return label;
}

}  // namespace

Result<void> build_part_labels(OptimizationResult& result,
                                                   const StockSheet& main_sheet,
                                                   std::span<const TargetArea> areas) {
    // Must run before the queues are filled, because queue_area_slots already writes into the
    // maps.
    if (auto counted = check_label_count(result, areas); !counted) return counted;

    SlotQueues queues;
    for (std::size_t n = 0; n < result.assembly_maps.size(); ++n) {
        AssemblyMap& map = result.assembly_maps[n];
        // The area number is the map's place in the list, starting at A1, and has nothing to do
        // with its area id.
        queue_area_slots(map, n + 1, copies_of(map, areas), queues);
    }

    const GrainDirection grain =
        model::effective_stock_sheet(main_sheet, /*apply_edge_trim=*/true).grain_direction;
    std::vector<PartLabel> labels;
    for (CuttingTemplate& t : result.templates) {
        // Codes from an earlier build are dropped, since the loop below only appends.
        for (PlacedPiece& piece : t.placements) piece.assigned_codes.clear();
        std::vector<std::size_t> order(t.placements.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const PlacedPiece& p = t.placements[a];
            const PlacedPiece& q = t.placements[b];
            return std::tie(p.cut_order, p.y, p.x) < std::tie(q.cut_order, q.y, q.x);
        });
        // A template without pieces gets no repeats, since its repeat count passed the limit check
        // unbounded.
        const Count repeats = order.empty() ? 0 : at_least_one(t.repeat_count);
        for (Count copy = 1; copy <= repeats; ++copy) {
            // The pieces are walked again for each repeat, so one placed piece collects a code per
            // sheet copy: 3 repeats leave 3 codes, in copy order.
            for (std::size_t i : order) {
                PlacedPiece& piece = t.placements[i];
                const auto queue = queues.find(piece.panel_id);
                AreaLabelSlot slot;
                // A panel cut more often than it is mounted empties its queue, and the surplus
                // pieces become workshop parts.
                if (queue != queues.end() && !queue->second.empty()) {
                    slot = std::move(queue->second.front());
                    queue->second.pop_front();
                } else {
                    slot = workshop_slot(t, piece);
                }
                piece.assigned_codes.push_back(slot.serial_code);
                labels.push_back(make_label(slot, t, piece, copy, main_sheet, grain));
            }
            if (copy == kMaxMm) break;
        }
    }
    result.part_labels = std::move(labels);
    return {};
}

Result<std::vector<PartLabel>> export_part_labels(
    const OptimizationResult& result, const StockSheet& main_sheet) {
    // An empty list reads as not built yet. Building writes codes into maps and pieces, which the
    // const input does not allow, hence the copy below.
    if (!result.part_labels.empty()) return result.part_labels;
    OptimizationResult copy = result;
    if (auto built = build_part_labels(copy, main_sheet, {}); !built) {
        return std::unexpected(std::move(built.error()));
    }
    return std::move(copy.part_labels);
}

}  // namespace korva::labels
