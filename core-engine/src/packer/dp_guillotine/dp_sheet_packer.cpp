#include "packer/dp_guillotine/dp_sheet_packer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "model/orderings.hpp"
#include "model/sheet_rules.hpp"
#include "packer/dp_guillotine/dp_layout.hpp"
#include "packer/guillotine/cut_tree.hpp"

namespace korva::packer::dp_guillotine {

namespace {

using Usage = std::uint16_t;
inline constexpr Usage kMaxUsage = std::numeric_limits<Usage>::max();
inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

// A piece is placed only when it is worth more than this.
constexpr double kMinItemValue = 1e-12;
// Near-equal values in the strip DP, the stack DP and the final choice; the larger area then wins.
constexpr double kStripTieTolerance = 1e-8;
constexpr double kStackTieTolerance = 1e-7;
constexpr double kFinalTieTolerance = 1e-9;
// A later orientation must beat the best by more than this (or tie and cover more).
constexpr double kOrientationTieTolerance = 1e-7;
// Bonus of the exact-fit seed, so that a DP layout must be clearly better to replace it.
constexpr double kExactFitBonus = 0.001;
// Only the densest items form the extra strip heights and the two-piece stacks.
constexpr std::size_t kPairHeightItems = 8;
constexpr std::size_t kStackItems = 10;
constexpr std::size_t kStackPartners = 8;
// Position lists longer than this are thinned to about kThinnedPositions entries.
constexpr std::size_t kMaxPositions = 256;
constexpr std::size_t kThinnedPositions = 192;

struct ItemType {
    std::size_t index = 0;  // position in the caller's pieces
    std::string_view id;
    Mm width = 0;
    Mm height = 0;
    Count quantity = 0;
    bool rotatable = false;
    bool has_cutouts = false;
    double value = 0.0;
};

struct OrientedItem {
    std::uint32_t type = 0;
    // The type's column in the usage rows.
    std::uint32_t slot = 0;
    double value = 0.0;
    Mm length = 0;
    Mm height = 0;
    bool rotated = false;
};

// A partial strip (or stack of strips) ending at one position. The chosen steps are kept as a
// back link: states are final before they are extended, since every step moves forward.
struct DpState {
    double value = 0.0;
    Mm2 area = 0;
    Count cut_count = 0;
    std::uint32_t steps = 0;
    std::uint32_t previous = kNoIndex;
    std::uint32_t step = kNoIndex;
    bool reached = false;
};

struct StripPattern {
    std::size_t block_offset = 0;
    std::size_t block_count = 0;
    std::size_t usage_offset = 0;   // dense usage row in the pattern usage pool
    std::size_t sparse_offset = 0;  // (type, count) of the non-zero usages
    std::size_t sparse_count = 0;
    double value = 0.0;
    Mm2 area = 0;
    Mm height = 0;
    Count cut_count = 0;
};

// A single piece as a strip block, made once per orientation: only the cut beside it depends on
// the strip height. Kept in the order of the strip DP's steps (by length, then oriented order).
struct SingleStep {
    std::uint32_t item = 0;  // in the oriented items
    std::uint32_t slot = 0;
    Mm height = 0;
    Mm length_plus_kerf = 0;
    // The block's value with a cut beside the piece (a strip taller than it) and without.
    double value_cut = 0.0;
    double value_flush = 0.0;
    Mm2 area = 0;
};

// A stack block is named by its index in the height's stacks with this bit set; a single by
// its oriented item.
inline constexpr std::uint32_t kStackBlock = 0x8000'0000u;

// What the strip DP reads of a block, stored in the order the steps are tried, so that the
// hot loop walks memory forward instead of following each step's index into the block list.
struct StripStep {
    std::uint32_t block = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    // 0: one piece; 1: two of the first; 2: the first and the second.
    std::uint8_t pair = 0;
    std::uint8_t cut_count = 0;
    double value = 0.0;
    Mm2 area = 0;
};

// The strip steps of one length, `strip_steps[begin, end)`, and their largest value and area:
// a source whose best step of that length cannot improve the target passes it over.
struct StepGroup {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    double value = 0.0;
    Mm2 area = 0;
};

struct SparseUsage {
    std::uint32_t type = 0;
    std::uint32_t slot = 0;
    Usage count = 0;
};

}  // namespace

struct DpWorkspace::Buffers {
    std::vector<ItemType> types;
    // The types worth placing, in type order: only they can be used, so usage rows hold only
    // their counts (a pricing call values few of many pieces).
    std::vector<std::uint32_t> valued;
    std::vector<std::uint32_t> slot_of;
    std::vector<OrientedItem> oriented;
    std::vector<std::uint32_t> density;
    std::vector<Mm> heights;
    std::vector<Mm> lengths;
    std::vector<Mm> kept_lengths;
    std::vector<std::uint64_t> reach_bits;
    std::vector<Mm> strip_positions;
    std::vector<Mm> stack_positions;
    // The singles that advance within the strip, by length (equal lengths in oriented order).
    std::vector<SingleStep> singles;
    std::vector<SingleStep> unsorted_singles;
    std::vector<std::uint32_t> stack_order;
    std::vector<std::uint32_t> step_first;
    std::vector<std::uint32_t> step_cursor;
    std::vector<std::uint32_t> step_order;
    std::vector<Usage> limits;
    std::vector<StripBlock> stacks;
    std::vector<StripStep> strip_steps;
    // By length; the lengths of the groups in use, and of the shortest and longest step.
    std::vector<StepGroup> step_groups;
    std::vector<Mm> group_lengths;
    Mm shortest_step = 0;
    Mm longest_step = 0;
    // The cut penalty of a step that ends at each strip position: none at the strip's end.
    std::vector<double> end_cut;
    // The targets a strip source has to try (one entry per strip position).
    std::vector<std::uint32_t> targets;
    // The pieces on the path to the strip DP's current source; zero between sources.
    std::vector<Usage> path_usage;
    std::vector<DpState> states;
    std::vector<Usage> usage;
    std::vector<StripBlock> pattern_blocks;
    std::vector<Usage> pattern_usage;
    std::vector<SparseUsage> pattern_sparse;
    std::vector<StripPattern> patterns;
    std::vector<std::uint32_t> chain;
    std::vector<StripView> strips;
};

DpWorkspace::DpWorkspace() : buffers_(std::make_unique<Buffers>()) {}
DpWorkspace::~DpWorkspace() = default;
DpWorkspace::DpWorkspace(DpWorkspace&&) noexcept = default;
DpWorkspace& DpWorkspace::operator=(DpWorkspace&&) noexcept = default;

namespace {

using Buffers = DpWorkspace::Buffers;

Usage add_usage(Usage u, Usage n) {
    const std::uint32_t sum = static_cast<std::uint32_t>(u) + n;
    return sum > kMaxUsage ? kMaxUsage : static_cast<Usage>(sum);
}

void fill_reachable_positions(std::span<const Mm> lengths, Mm capacity, Buffers& buf,
                              std::vector<Mm>& out) {
    out.clear();
    if (capacity > kMaxDpCapacity) return;
    auto& kept = buf.kept_lengths;
    kept.clear();
    for (Mm l : lengths) {
        if (l > 0 && l <= capacity) kept.push_back(l);
    }
    model::sort_by(kept, model::by_u32_asc{});
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // The closure of {0} under adding any kept length, as a bit set: adding l, 2l, 4l, … in
    // turn reaches every multiple of l from every position already set.
    auto& bits = buf.reach_bits;
    const std::size_t count_bits = static_cast<std::size_t>(capacity) + 1;
    const std::size_t words = (count_bits + 63) / 64;
    bits.assign(words, 0);
    bits[0] = 1;
    const std::uint64_t last_mask =
        count_bits % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (count_bits % 64)) - 1;
    for (Mm l : kept) {
        for (std::uint64_t step = l; step <= capacity; step *= 2) {
            const std::size_t word_shift = static_cast<std::size_t>(step / 64);
            const unsigned bit_shift = static_cast<unsigned>(step % 64);
            // From the top down, so that every word reads the set as it was before this step.
            for (std::size_t w = words; w-- > word_shift;) {
                const std::size_t from = w - word_shift;
                std::uint64_t moved = bits[from] << bit_shift;
                if (bit_shift != 0 && from > 0) moved |= bits[from - 1] >> (64 - bit_shift);
                bits[w] |= moved;
            }
            bits[words - 1] &= last_mask;
        }
    }
    for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
            out.push_back(
                static_cast<Mm>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
        }
    }
    if (out.size() > kMaxPositions) {
        const std::size_t step = std::max<std::size_t>(2, out.size() / kThinnedPositions);
        const std::size_t count = out.size();
        std::size_t w = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i % step == 0 || i + 1 == count) out[w++] = out[i];
        }
        out.resize(w);
    }
}

// Groups the steps by length (steps of one length keep their order): `step_order` lists the
// steps, those of length l from `step_first[l]` to `step_first[l + 1]`. Steps of length 0 or
// above the capacity never land and are left out.
void index_steps_by_length(std::span<const Mm> steps, Mm capacity, Buffers& buf) {
    auto& first = buf.step_first;
    first.assign(static_cast<std::size_t>(capacity) + 2, 0);
    for (Mm s : steps) {
        if (s > 0 && s <= capacity) ++first[s + 1];
    }
    for (std::size_t l = 1; l < first.size(); ++l) first[l] += first[l - 1];
    buf.step_order.resize(first.back());
    auto& cursor = buf.step_cursor;
    cursor.assign(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < steps.size(); ++i) {
        const Mm s = steps[i];
        if (s > 0 && s <= capacity) buf.step_order[cursor[s]++] = i;
    }
}

// Calls visit(from, a, to, k) for every indexed step that leads from reached position `a` to
// position `to`, the step being `step_order[k]`. This is a loop over the steps at each position in their order, with the
// steps that land nowhere never tried: steps that reach different positions never meet, and
// steps of one length keep their order, so the states come out the same.
// A state's usage row is written once, by `settle`, when it becomes a source: every step into it
// comes from an earlier position, so its back link is final by then, and improving steps only
// move the link instead of copying whole rows.
template <class Settle, class Visit>
void for_each_landing_step(const std::vector<Mm>& positions, const Buffers& buf, Settle&& settle,
                           Visit&& visit) {
    const auto& first = buf.step_first;
    for (std::uint32_t a = 0; a < positions.size(); ++a) {
        if (!buf.states[a].reached) continue;
        if (a > 0) settle(a);
        const DpState from = buf.states[a];
        for (std::uint32_t to = a + 1; to < positions.size(); ++to) {
            const Mm length = positions[to] - positions[a];
            for (std::uint32_t k = first[length]; k < first[length + 1]; ++k) visit(from, a, to, k);
        }
    }
}

// The item types of the pieces with a positive quantity, in input order.
void build_item_types(const DpSheet& sheet, std::span<const PanelSpec> pieces,
                      std::span<const double> values, Buffers& buf) {
    buf.types.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PanelSpec& piece = pieces[i];
        if (piece.quantity == 0) continue;
        double value = i < values.size() ? values[i] : 0.0;
        if (std::isnan(value) || value < 0.0) value = 0.0;
        buf.types.push_back(ItemType{i, piece.id, piece.width, piece.height, piece.quantity,
                                     piece.rotatable && !sheet.frame.grained,
                                     !piece.cutouts.empty() || piece.cutout.has_value(), value});
    }
    buf.valued.clear();
    buf.slot_of.assign(buf.types.size(), kNoIndex);
    for (std::uint32_t t = 0; t < buf.types.size(); ++t) {
        if (!(buf.types[t].value > kMinItemValue)) continue;
        buf.slot_of[t] = static_cast<std::uint32_t>(buf.valued.size());
        buf.valued.push_back(t);
    }
}

// A panel of exactly the usable size on an untrimmed plate: one piece, no cut.
std::optional<DpPackedSheet> exact_fit_seed(const model::SheetFrame& frame,
                                            std::span<const PanelSpec> pieces, const Buffers& buf) {
    if (frame.edge_trim != 0 || frame.is_offcut) return std::nullopt;
    const Mm usable_w = frame.usable_width();
    const Mm usable_h = frame.usable_height();
    for (const ItemType& type : buf.types) {
        if (type.has_cutouts || !(type.value > 0.0)) continue;
        const bool upright = type.width == usable_w && type.height == usable_h;
        const bool turned = type.rotatable && type.height == usable_w && type.width == usable_h;
        if (!upright && !turned) continue;
        DpPackedSheet result;
        // The waste and offcut area are set once the layout is known.
        result.cutting_template = frame_template(frame, 0, 0);
        CuttingTemplate& t = result.cutting_template;
        const Rect full{0, 0, usable_w, usable_h};
        t.bsp_tree = GuillotineNode::piece(full, std::string(type.id), !upright);
        PlacedPiece placed;
        placed.panel_id = std::string(type.id);
        placed.width = usable_w;
        placed.height = usable_h;
        placed.rotated = !upright;
        placed.cut_order = 1;
        t.placements.push_back(std::move(placed));
        t.waste_percent = 0.0;
        t.is_uncut_full_sheet = true;
        result.piece_counts.assign(pieces.size(), 0);
        result.piece_counts[type.index] = 1;
        result.panel_counts.emplace(std::string(type.id), 1);
        result.used_area = area_of(usable_w, usable_h);
        result.score = type.value + kExactFitBonus;
        return result;
    }
    return std::nullopt;
}

void build_oriented_items(std::uint8_t orientation, Mm strip_length, Mm stack_extent,
                          Buffers& buf) {
    buf.oriented.clear();
    for (std::uint32_t slot = 0; slot < buf.valued.size(); ++slot) {
        const std::uint32_t t = buf.valued[slot];
        const ItemType& type = buf.types[t];
        const Mm length = orientation == 0 ? type.width : type.height;
        const Mm across = orientation == 0 ? type.height : type.width;
        if (length <= strip_length && across <= stack_extent) {
            buf.oriented.push_back(OrientedItem{t, slot, type.value, length, across, false});
        }
        if (type.rotatable && type.width != type.height && across <= strip_length &&
            length <= stack_extent) {
            buf.oriented.push_back(OrientedItem{t, slot, type.value, across, length, true});
        }
    }
}

void build_candidate_heights(Mm kerf, Mm stack_extent, Buffers& buf) {
    auto& heights = buf.heights;
    heights.clear();
    for (const OrientedItem& item : buf.oriented) heights.push_back(item.height);
    const std::size_t paired = std::min(kPairHeightItems, buf.density.size());
    for (std::size_t i = 0; i < paired; ++i) {
        for (std::size_t j = i; j < paired; ++j) {
            const Mm hi = buf.oriented[buf.density[i]].height;
            const Mm hj = buf.oriented[buf.density[j]].height;
            const Mm sum = sat_add(sat_add(hi, kerf), hj);
            if (sum <= stack_extent) heights.push_back(sum);
        }
    }
    model::sort_by(heights, model::by_u32_asc{});
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
}

BlockPiece block_piece(const OrientedItem& item, const Buffers& buf) {
    return BlockPiece{buf.types[item.type].id, item.length, item.height, item.rotated, item.slot};
}

// The singles of the orientation in the order of the strip DP's steps.
void build_single_steps(Mm kerf, Mm capacity, double cut_penalty, Buffers& buf) {
    auto& unsorted = buf.unsorted_singles;
    unsorted.clear();
    for (std::uint32_t i = 0; i < buf.oriented.size(); ++i) {
        const OrientedItem& item = buf.oriented[i];
        unsorted.push_back(SingleStep{.item = i,
                                         .slot = item.slot,
                                         .height = item.height,
                                         .length_plus_kerf = sat_add(item.length, kerf),
                                         .value_cut = item.value - cut_penalty * Mm{1},
                                         .value_flush = item.value - cut_penalty * Mm{0},
                                         .area = area_of(item.length, item.height)});
    }
    buf.lengths.clear();
    for (const SingleStep& single : unsorted) buf.lengths.push_back(single.length_plus_kerf);
    index_steps_by_length(buf.lengths, capacity, buf);
    buf.singles.clear();
    for (std::uint32_t i : buf.step_order) buf.singles.push_back(unsorted[i]);
    buf.step_groups.assign(static_cast<std::size_t>(capacity) + 1, StepGroup{});
    buf.group_lengths.clear();
}

// The two-piece blocks of a strip of height `hs`, in their fixed order.
void build_stack_blocks(Mm hs, Mm kerf, double cut_penalty, Buffers& buf) {
    auto& blocks = buf.stacks;
    blocks.clear();
    const std::size_t count = buf.density.size();
    const std::size_t stacked = std::min(kStackItems, count);
    for (std::size_t i = 0; i < stacked; ++i) {
        const OrientedItem& a = buf.oriented[buf.density[i]];
        const std::uint64_t twice = 2 * static_cast<std::uint64_t>(a.height) + kerf;
        if (a.height < 0x8000'0000u && twice <= hs && buf.types[a.type].quantity > 1) {
            StripBlock b;
            b.pieces = {block_piece(a, buf), block_piece(a, buf)};
            b.piece_count = 2;
            b.cut_count = 1 + (twice < hs ? 1 : 0);
            b.value = 2 * a.value - cut_penalty * b.cut_count;
            b.area = 2 * area_of(a.length, a.height);
            b.length_plus_kerf = sat_add(a.length, kerf);
            blocks.push_back(b);
        }
        const std::size_t end = std::min(count, i + 1 + kStackPartners);
        for (std::size_t j = i + 1; j < end; ++j) {
            const OrientedItem& c = buf.oriented[buf.density[j]];
            const std::uint64_t across = static_cast<std::uint64_t>(a.height) + kerf + c.height;
            if (across > hs) continue;
            const Mm longer = std::max(a.length, c.length);
            const Mm shorter = std::min(a.length, c.length);
            if (longer != shorter && longer - shorter > hs / 4) continue;
            StripBlock b;
            b.pieces = {block_piece(a, buf), block_piece(c, buf)};
            b.piece_count = 2;
            b.cut_count = 1 + (longer != shorter ? 1 : 0) + (across < hs ? 1 : 0);
            b.value = a.value + c.value - cut_penalty * b.cut_count;
            b.area = area_of(a.length, a.height) + area_of(c.length, c.height);
            b.length_plus_kerf = sat_add(longer, kerf);
            blocks.push_back(b);
        }
    }
}

// The block a strip step places, whole, for a pattern.
StripBlock strip_block(const StripStep& step, const Buffers& buf) {
    if ((step.block & kStackBlock) != 0) return buf.stacks[step.block & ~kStackBlock];
    const SingleStep& single = buf.singles[step.block];
    StripBlock b;
    b.pieces[0] = block_piece(buf.oriented[single.item], buf);
    b.piece_count = 1;
    b.cut_count = step.cut_count;
    b.value = step.value;
    b.area = single.area;
    b.length_plus_kerf = single.length_plus_kerf;
    return b;
}

void add_strip_step(const StripStep& step, Mm length, Buffers& buf) {
    const auto k = static_cast<std::uint32_t>(buf.strip_steps.size());
    buf.strip_steps.push_back(step);
    StepGroup& group = buf.step_groups[length];
    if (group.begin == group.end) {
        group = StepGroup{k, k + 1, step.value, step.area};
        buf.group_lengths.push_back(length);
        if (buf.shortest_step == 0) buf.shortest_step = length;
        buf.longest_step = length;
        return;
    }
    group.end = k + 1;
    if (step.value > group.value) group.value = step.value;
    group.area = std::max(group.area, step.area);
}

// The steps of a strip of height `hs` grouped by length, the lengths ascending: in a group, the
// singles that fit the strip in oriented order, then the stacks in their order. Steps that do
// not advance (zero length, no kerf) or pass the capacity never land and are left out.
void build_strip_steps(Mm hs, Mm capacity, Buffers& buf) {
    for (Mm l : buf.group_lengths) buf.step_groups[l] = StepGroup{};
    buf.group_lengths.clear();
    buf.strip_steps.clear();
    buf.shortest_step = 0;
    buf.longest_step = 0;
    auto& stack_order = buf.stack_order;
    stack_order.clear();
    for (std::uint32_t i = 0; i < buf.stacks.size(); ++i) {
        const Mm l = buf.stacks[i].length_plus_kerf;
        if (l > 0 && l <= capacity) stack_order.push_back(i);
    }
    std::stable_sort(stack_order.begin(), stack_order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return buf.stacks[x].length_plus_kerf < buf.stacks[y].length_plus_kerf;
    });
    std::size_t next_stack = 0;
    const auto add_stacks_before = [&](Mm length) {
        for (; next_stack < stack_order.size(); ++next_stack) {
            const std::uint32_t i = stack_order[next_stack];
            const StripBlock& b = buf.stacks[i];
            if (b.length_plus_kerf >= length) return;
            const std::uint32_t t0 = b.pieces[0].item_type;
            const std::uint32_t t1 = b.pieces[1].item_type;
            add_strip_step(StripStep{.block = kStackBlock | i,
                                     .first = t0,
                                     .second = t1,
                                     .pair = static_cast<std::uint8_t>(t1 == t0 ? 1 : 2),
                                     .cut_count = static_cast<std::uint8_t>(b.cut_count),
                                     .value = b.value,
                                     .area = b.area},
                           b.length_plus_kerf, buf);
        }
    };
    for (std::uint32_t i = 0; i < buf.singles.size(); ++i) {
        const SingleStep& single = buf.singles[i];
        if (single.height > hs) continue;
        add_stacks_before(single.length_plus_kerf);
        const bool cut = single.height < hs;
        add_strip_step(StripStep{.block = i,
                                 .first = single.slot,
                                 .second = single.slot,
                                 .pair = 0,
                                 .cut_count = static_cast<std::uint8_t>(cut ? 1 : 0),
                                 .value = cut ? single.value_cut : single.value_flush,
                                 .area = single.area},
                       single.length_plus_kerf, buf);
    }
    add_stacks_before(kMaxMm);
}

// Whether a state replaces the one already at its target.
bool improves(const DpState& target, double value, Mm2 area, double tolerance) {
    if (!target.reached) return true;
    if (value > target.value + tolerance) return true;
    return std::abs(value - target.value) <= tolerance && area > target.area;
}

// One step from state `a` into state `ti` when it improves the target: the target takes the
// value, area, cut tally and back link (its usage row follows when it is settled). False when
// the target keeps what it had.
bool extend_state(Buffers& buf, std::uint32_t a, std::uint32_t ti, std::uint32_t step, bool inner,
                  double value, Mm2 area, Mm step_cuts, double tolerance) {
    const DpState& from = buf.states[a];
    DpState& to = buf.states[ti];
    if (!improves(to, value, area, tolerance)) return false;
    to.value = value;
    to.area = area;
    to.cut_count = sat_add(sat_add(from.cut_count, inner ? 1 : 0), step_cuts);
    to.steps = from.steps + 1;
    to.previous = a;
    to.step = step;
    to.reached = true;
    return true;
}

// State `ti`'s usage row: its source's row, to which `add(row)` adds the last step's pieces.
template <class Add>
void settle_usage(Buffers& buf, std::size_t types, std::uint32_t ti, Add&& add) {
    Usage* out = buf.usage.data() + static_cast<std::size_t>(ti) * types;
    std::copy_n(buf.usage.data() + static_cast<std::size_t>(buf.states[ti].previous) * types, types, out);
    add(out);
}

void reset_states(std::size_t count, std::size_t slots, Buffers& buf) {
    buf.states.assign(count, DpState{});
    buf.states[0].reached = true;
    buf.usage.resize(count * slots);
    std::fill_n(buf.usage.begin(), slots, Usage{0});
}

// Adds the pieces on the path to strip state `last` to `used`; clear_path_usage takes them off.
void add_path_usage(const Buffers& buf, std::uint32_t last, Usage* used) {
    for (std::uint32_t i = last; buf.states[i].steps > 0; i = buf.states[i].previous) {
        const StripStep& s = buf.strip_steps[buf.states[i].step];
        used[s.first] = add_usage(used[s.first], s.pair == 1 ? 2 : 1);
        if (s.pair == 2) used[s.second] = add_usage(used[s.second], 1);
    }
}

void clear_path_usage(const Buffers& buf, std::uint32_t last, Usage* used) {
    for (std::uint32_t i = last; buf.states[i].steps > 0; i = buf.states[i].previous) {
        const StripStep& s = buf.strip_steps[buf.states[i].step];
        used[s.first] = 0;
        used[s.second] = 0;
    }
}

// The targets of source `a` whose steps may improve them, in order. A group is passed over when
// its best value and area cannot replace the target: below the target's value by more than the
// tolerance, or within it without more area (sums round monotonically, so the group's sum is
// at least each step's; a NaN never passes a group over). Steps from `a` change no other
// target, so each target is judged as its steps would find it. The count of targets listed.
std::size_t select_targets(Buffers& buf, std::uint32_t a) {
    const auto& positions = buf.strip_positions;
    const DpState& from = buf.states[a];
    const Mm start = positions[a];
    std::uint32_t* targets = buf.targets.data();
    std::size_t count = 0;
    const auto nearest =
        std::lower_bound(positions.begin() + a + 1, positions.end(), start + buf.shortest_step);
    for (auto to = static_cast<std::uint32_t>(nearest - positions.begin()); to < positions.size();
         ++to) {
        const Mm length = positions[to] - start;
        if (length > buf.longest_step) break;
        const StepGroup& group = buf.step_groups[length];
        const DpState& target = buf.states[to];
        const double value = from.value + group.value - buf.end_cut[to];
        const bool passed_over =
            target.reached & (value <= target.value + kStripTieTolerance) &
            ((value - target.value < -kStripTieTolerance) |
             (sat_add64(from.area, group.area) <= target.area));
        targets[count] = to;
        count += static_cast<std::size_t>((group.begin != group.end) & !passed_over);
    }
    return count;
}

// One strip of height hs along [0, X + k], under the current limits: from each reached source
// in turn, the steps that land on each later position in their order. The pieces already on a
// source's path are counted once, when it becomes a source: every step into it comes from an
// earlier position, so its back link is final by then.
void run_strip_dp(Mm strip_length, Buffers& buf) {
    const auto& positions = buf.strip_positions;
    const auto& steps = buf.strip_steps;
    buf.states.assign(positions.size(), DpState{});
    buf.states[0].reached = true;
    Usage* used = buf.path_usage.data();
    const Usage* limits = buf.limits.data();
    for (std::uint32_t a = 0; a < positions.size(); ++a) {
        const DpState from = buf.states[a];
        if (!from.reached) continue;
        const std::size_t count = select_targets(buf, a);
        if (count == 0) continue;
        add_path_usage(buf, a, used);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t to = buf.targets[i];
            const StepGroup& group = buf.step_groups[positions[to] - positions[a]];
            const bool inner = positions[to] < strip_length;
            const double cut = buf.end_cut[to];
            for (std::uint32_t k = group.begin; k < group.end; ++k) {
                const StripStep& b = steps[k];
                Usage u0 = add_usage(used[b.first], 1);
                if (b.pair == 1) {
                    u0 = add_usage(u0, 1);
                } else if (b.pair == 2 && add_usage(used[b.second], 1) > limits[b.second]) {
                    continue;
                }
                if (u0 > limits[b.first]) continue;
                const double value = from.value + b.value - cut;
                const Mm2 area = sat_add64(from.area, b.area);
                extend_state(buf, a, to, k, inner, value, area, b.cut_count, kStripTieTolerance);
            }
        }
        clear_path_usage(buf, a, used);
    }
}

// The highest value with at least one block and a value above 0; then the larger area, then
// the later position.
std::uint32_t best_strip_state(const Buffers& buf) {
    std::uint32_t best = kNoIndex;
    for (std::uint32_t i = 0; i < buf.states.size(); ++i) {
        const DpState& s = buf.states[i];
        if (!s.reached || s.steps == 0 || !(s.value > 0.0)) continue;
        if (best == kNoIndex || s.value > buf.states[best].value ||
            (s.value == buf.states[best].value && s.area >= buf.states[best].area)) {
            best = i;
        }
    }
    return best;
}

void collect_chain(const std::vector<DpState>& states, std::uint32_t last, Buffers& buf) {
    buf.chain.clear();
    for (std::uint32_t i = last; i != kNoIndex && states[i].steps > 0; i = states[i].previous) {
        buf.chain.push_back(states[i].step);
    }
    std::reverse(buf.chain.begin(), buf.chain.end());
}

// Lists the strip ending in state `last`, whose pieces are `usage`.
void append_strip_pattern(Mm hs, std::uint32_t last, const Usage* usage, Buffers& buf) {
    const std::size_t types = buf.valued.size();
    const DpState& s = buf.states[last];
    collect_chain(buf.states, last, buf);
    StripPattern p;
    p.block_offset = buf.pattern_blocks.size();
    p.block_count = buf.chain.size();
    for (std::uint32_t k : buf.chain) buf.pattern_blocks.push_back(strip_block(buf.strip_steps[k], buf));
    p.usage_offset = buf.pattern_usage.size();
    buf.pattern_usage.insert(buf.pattern_usage.end(), usage, usage + types);
    p.sparse_offset = buf.pattern_sparse.size();
    for (std::uint32_t slot = 0; slot < types; ++slot) {
        if (usage[slot] > 0)
            buf.pattern_sparse.push_back(SparseUsage{buf.valued[slot], slot, usage[slot]});
    }
    p.sparse_count = buf.pattern_sparse.size() - p.sparse_offset;
    p.value = s.value;
    p.area = s.area;
    p.height = hs;
    p.cut_count = s.cut_count;
    buf.patterns.push_back(p);
}

// Appends the strip ending in state `last` unless one of the same height, usage and cut count
// is already listed.
void add_strip_pattern(Mm hs, std::uint32_t last, Buffers& buf) {
    const std::size_t types = buf.valued.size();
    const DpState& s = buf.states[last];
    Usage* usage = buf.path_usage.data();
    add_path_usage(buf, last, usage);
    const bool listed = std::any_of(buf.patterns.begin(), buf.patterns.end(), [&](const StripPattern& p) {
        return p.height == hs && p.cut_count == s.cut_count &&
               std::equal(usage, usage + types,
                          buf.pattern_usage.begin() + static_cast<std::ptrdiff_t>(p.usage_offset));
    });
    if (!listed) append_strip_pattern(hs, last, usage, buf);
    clear_path_usage(buf, last, usage);
}

void set_limits(int mode, Buffers& buf) {
    buf.limits.resize(buf.valued.size());
    for (std::size_t slot = 0; slot < buf.valued.size(); ++slot) {
        const Count q = buf.types[buf.valued[slot]].quantity;
        const Mm limit = mode == 1 ? q : std::max<Mm>(q / 2, 1);
        buf.limits[slot] = static_cast<Usage>(std::min<Mm>(limit, kMaxUsage));
    }
}

// Halved limits change nothing when every quantity of a piece worth placing is 1: the second
// run would find the same strips again.
bool halved_limits_differ(const Buffers& buf) {
    return std::any_of(buf.valued.begin(), buf.valued.end(), [&](std::uint32_t t) {
        const Count q = buf.types[t].quantity;
        return std::min<Mm>(std::max<Mm>(q / 2, 1), kMaxUsage) != q;
    });
}

// Stacks strips across [0, Y + k]; the final state's index, or kNoIndex.
std::uint32_t run_stack_dp(Mm stack_extent, Mm kerf, double cut_penalty, Buffers& buf) {
    const std::size_t types = buf.valued.size();
    const Mm capacity = sat_add(stack_extent, kerf);
    buf.lengths.clear();
    for (const StripPattern& p : buf.patterns) buf.lengths.push_back(sat_add(p.height, kerf));
    fill_reachable_positions(buf.lengths, capacity, buf, buf.stack_positions);
    if (buf.stack_positions.empty()) return kNoIndex;
    const auto& positions = buf.stack_positions;
    reset_states(positions.size(), types, buf);
    index_steps_by_length(buf.lengths, capacity, buf);
    auto settle = [&](std::uint32_t ti) {
        settle_usage(buf, types, ti, [&](Usage* out) {
            const StripPattern& p = buf.patterns[buf.states[ti].step];
            const SparseUsage* sparse = buf.pattern_sparse.data() + p.sparse_offset;
            for (std::size_t s = 0; s < p.sparse_count; ++s) {
                out[sparse[s].slot] = add_usage(out[sparse[s].slot], sparse[s].count);
            }
        });
    };
    for_each_landing_step(positions, buf, settle, [&](const DpState& from, std::uint32_t a,
                                                      std::uint32_t ti, std::uint32_t k) {
        const std::uint32_t pi = buf.step_order[k];
        const StripPattern& p = buf.patterns[pi];
        const Usage* row = buf.usage.data() + static_cast<std::size_t>(a) * types;
        const SparseUsage* sparse = buf.pattern_sparse.data() + p.sparse_offset;
        for (std::size_t s = 0; s < p.sparse_count; ++s) {
            const std::uint32_t sum =
                static_cast<std::uint32_t>(row[sparse[s].slot]) + sparse[s].count;
            if (sum > buf.types[sparse[s].type].quantity) return;
        }
        const bool inner = positions[ti] < stack_extent;
        const double value = from.value + p.value - cut_penalty * (inner ? 1.0 : 0.0);
        const Mm2 area = sat_add64(from.area, p.area);
        extend_state(buf, a, ti, pi, inner, value, area, p.cut_count, kStackTieTolerance);
    });
    std::uint32_t chosen = kNoIndex;
    for (std::uint32_t i = 0; i < buf.states.size(); ++i) {
        const DpState& s = buf.states[i];
        if (!s.reached || s.steps == 0 || s.area == 0) continue;
        if (chosen == kNoIndex) {
            chosen = i;
            continue;
        }
        const DpState& c = buf.states[chosen];
        if (s.value > c.value + kFinalTieTolerance ||
            (std::abs(s.value - c.value) <= kFinalTieTolerance && s.area > c.area)) {
            chosen = i;
        }
    }
    return chosen;
}

DpPackedSheet layout_of_state(const DpSheet& sheet, std::uint8_t orientation,
                              std::uint32_t final_state, std::span<const PanelSpec> pieces,
                              Buffers& buf) {
    const model::SheetFrame& frame = sheet.frame;
    collect_chain(buf.states, final_state, buf);
    buf.strips.clear();
    for (std::uint32_t pi : buf.chain) {
        const StripPattern& p = buf.patterns[pi];
        buf.strips.push_back(
            StripView{p.height, std::span<const StripBlock>(
                                    buf.pattern_blocks.data() + p.block_offset, p.block_count)});
    }
    const Mm trim = frame.edge_trim;
    const Mm usable_w = frame.usable_width();
    const Mm usable_h = frame.usable_height();
    const TreeArea area{
        .rect = {.x = trim, .y = trim, .width = usable_w, .height = usable_h},
        .kerf = frame.kerf};
    GuillotineNode tree = orientation == 0 ? build_row_stack(area, buf.strips)
                                           : build_column_stack(area, buf.strips);

    DpPackedSheet result;
    result.cutting_template = frame_template(frame, 0, 0);
    CuttingTemplate& t = result.cutting_template;
    guillotine::TreeOutput leaves;
    guillotine::collect_tree_output(tree,
                                    {.min_usable_offcut = frame.min_usable_offcut,
                                     .has_grain = sheet.frame.grained,
                                     .id_prefix = kDpOffcutIdPrefix},
                                    leaves);
    t.placements = std::move(leaves.placements);
    t.generated_offcuts = std::move(leaves.offcuts);
    const Mm2 used = leaves.used_area;
    const model::CutStats cuts =
        model::tree_cut_stats(tree, trim, frame.width, frame.height, frame.is_offcut);
    t.bsp_tree = std::move(tree);
    t.cut_count = cuts.count;
    t.cut_length_mm = cuts.length_mm;
    t.usable_offcut_area_mm2 = leaves.usable_offcut_area;
    const Mm2 sheet_area = area_of(frame.width, frame.height);
    t.waste_percent = static_cast<double>(sheet_area - std::min(used, sheet_area)) /
                      static_cast<double>(sheet_area) * 100.0;
    t.is_uncut_full_sheet = t.cut_count == 0 && !frame.is_offcut && t.placements.size() == 1;

    result.used_area = used;
    result.piece_counts.assign(pieces.size(), 0);
    const std::size_t slots = buf.valued.size();
    const Usage* usage = buf.usage.data() + static_cast<std::size_t>(final_state) * slots;
    double value = 0.0;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (usage[slot] == 0) continue;
        const ItemType& type = buf.types[buf.valued[slot]];
        result.piece_counts[type.index] = usage[slot];
        // Summed, so that two pieces sharing an id are both counted.
        auto [it, inserted] = result.panel_counts.try_emplace(std::string(type.id), 0);
        it->second = sat_add(it->second, usage[slot]);
        value += type.value * usage[slot];
    }
    result.score = value - sheet.cut_penalty * t.cut_count;
    return result;
}

// One strip direction: 0 for horizontal bands along the width, 1 for vertical columns.
std::optional<DpPackedSheet> solve_orientation(const DpSheet& sheet, std::uint8_t orientation,
                                               std::span<const PanelSpec> pieces, Buffers& buf) {
    const Mm usable_w = sheet.frame.usable_width();
    const Mm usable_h = sheet.frame.usable_height();
    const Mm strip_length = orientation == 0 ? usable_w : usable_h;
    const Mm stack_extent = orientation == 0 ? usable_h : usable_w;
    const Mm kerf = sheet.frame.kerf;
    const Mm strip_capacity = sat_add(strip_length, kerf);
    if (strip_capacity > kMaxDpCapacity || sat_add(stack_extent, kerf) > kMaxDpCapacity) {
        return std::nullopt;
    }
    build_oriented_items(orientation, strip_length, stack_extent, buf);
    if (buf.oriented.empty()) return std::nullopt;
    buf.density.resize(buf.oriented.size());
    for (std::uint32_t i = 0; i < buf.density.size(); ++i) buf.density[i] = i;
    // Highest value per area first; equal densities stay in oriented order.
    static_assert(::korva::dp_guillotine::by_value_density_desc::stable);
    std::stable_sort(buf.density.begin(), buf.density.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ::korva::dp_guillotine::by_value_density_desc{}(buf.oriented[a], buf.oriented[b]);
    });
    build_candidate_heights(kerf, stack_extent, buf);

    buf.lengths.clear();
    for (const OrientedItem& item : buf.oriented) buf.lengths.push_back(sat_add(item.length, kerf));
    fill_reachable_positions(buf.lengths, strip_capacity, buf, buf.strip_positions);
    if (buf.strip_positions.empty()) return std::nullopt;

    buf.patterns.clear();
    buf.pattern_blocks.clear();
    buf.pattern_usage.clear();
    buf.pattern_sparse.clear();
    build_single_steps(kerf, strip_capacity, sheet.cut_penalty, buf);
    buf.path_usage.assign(buf.valued.size(), 0);
    buf.targets.resize(buf.strip_positions.size());
    buf.end_cut.clear();
    for (Mm position : buf.strip_positions) {
        buf.end_cut.push_back(sheet.cut_penalty * (position < strip_length ? 1.0 : 0.0));
    }
    const bool two_modes = halved_limits_differ(buf);
    for (Mm hs : buf.heights) {
        build_stack_blocks(hs, kerf, sheet.cut_penalty, buf);
        build_strip_steps(hs, strip_capacity, buf);
        // No step lands: no strip of this height.
        if (buf.strip_steps.empty()) continue;
        for (int mode = 1; mode <= (two_modes ? 2 : 1); ++mode) {
            set_limits(mode, buf);
            run_strip_dp(strip_length, buf);
            const std::uint32_t best = best_strip_state(buf);
            if (best != kNoIndex) add_strip_pattern(hs, best, buf);
        }
    }
    if (buf.patterns.empty()) return std::nullopt;
    const std::uint32_t final_state = run_stack_dp(stack_extent, kerf, sheet.cut_penalty, buf);
    if (final_state == kNoIndex) return std::nullopt;
    return layout_of_state(sheet, orientation, final_state, pieces, buf);
}

bool replaces(const std::optional<DpPackedSheet>& best, const DpPackedSheet& candidate) {
    if (!best) return true;
    if (candidate.score > best->score + kOrientationTieTolerance) return true;
    return std::abs(candidate.score - best->score) <= kOrientationTieTolerance &&
           candidate.used_area > best->used_area;
}

}  // namespace

std::vector<Mm> reachable_positions(std::span<const Mm> lengths, Mm capacity) {
    DpWorkspace workspace;
    std::vector<Mm> out;
    fill_reachable_positions(lengths, capacity, workspace.buffers(), out);
    return out;
}

std::optional<DpPackedSheet> pack_sheet_dp(const DpSheet& sheet, std::span<const PanelSpec> pieces,
                                           std::span<const double> values) {
    DpWorkspace workspace;
    return pack_sheet_dp(sheet, pieces, values, workspace);
}

std::optional<DpPackedSheet> pack_sheet_dp(const DpSheet& sheet, std::span<const PanelSpec> pieces,
                                           std::span<const double> values, DpWorkspace& workspace) {
    const model::SheetFrame& frame = sheet.frame;
    if (!model::trim_is_valid(frame.width, frame.height, frame.edge_trim)) return std::nullopt;
    Buffers& buf = workspace.buffers();
    build_item_types(sheet, pieces, values, buf);
    if (buf.types.empty()) return std::nullopt;

    std::optional<DpPackedSheet> best = exact_fit_seed(frame, pieces, buf);
    for (std::uint8_t orientation = 0; orientation < 2; ++orientation) {
        auto candidate = solve_orientation(sheet, orientation, pieces, buf);
        if (candidate && replaces(best, *candidate)) best = std::move(candidate);
    }
    if (best) apply_piece_cutouts(best->cutting_template, &best->used_area, pieces);
    return best;
}

}  // namespace korva::packer::dp_guillotine
