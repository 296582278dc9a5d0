/*
 * Improves a finished plan by simulated annealing, where a lower score is better. Each round picks
 * a kind of move by weighted chance, applies it to one area in a copy of the current options,
 * tidies and checks the changed tree, and has the whole plan evaluated again. Better plans are
 * taken, worse ones only with a chance that shrinks as the temperature falls, and moves that pay
 * off gain weight. The current plan may get worse on the way, so the best one is kept apart and
 * returned. All random choices come from one seeded generator, so the order of draws matters.
 */
#include "solver/search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "model/sheet_rules.hpp"
#include "panelizer/subregions.hpp"
#include "panelizer/tree_fit.hpp"
#include "panelizer/tree_shape.hpp"
#include "solver/budget.hpp"
#include "solver/search_lengths.hpp"
#include "solver/search_lists.hpp"

namespace korva::solver {

namespace {

using panelizer::AreaOption;
using panelizer::SubdivisionNode;

// The temperature falls from 50 by 6 % a round and passes below the 0.01 floor after 138 rounds;
// from there on the acceptance test uses the floor.
constexpr double kInitialTemperature = 50.0;
constexpr double kCooling = 0.94;
constexpr double kTemperatureFloor = 0.01;
constexpr double kMaxMoveWeight = 10.0;
constexpr double kRewardCurrent = 0.2;
constexpr double kRewardBest = 0.5;
constexpr double kMergeEvent = 0.4;

// A uniform index; the callers never ask below 0, and 0 stands in should one do so.
std::uint64_t index_below(Xoshiro256pp& rng, std::uint64_t n) { return rng.index_below(n).value_or(0); }

bool has_joists(const TargetArea& area) { return area.joist_spacing.has_value(); }

// A split runs along the joists when its children sit side by side across them.
bool split_along_joists(const TargetArea& area, bool along_x) {
    // With vertical joists a row of children is along the joists and a column is not. Without
    // joists the answer is false for both.
    return has_joists(area) && along_x == (area.joist_axis == CutAxis::VERTICAL);
}

// Fits the usable area, turned only on a sheet without grain; nothing fits an invalid trim.
bool fits_sheet(const StockSheet& sheet, std::uint64_t w, std::uint64_t h) {
    // Must come before the subtractions, which would wrap on a trim too large for the sheet.
    if (!model::trim_is_valid(sheet.width, sheet.height, sheet.edge_trim)) return false;
    const std::uint64_t uw = sheet.width - 2 * sheet.edge_trim;
    const std::uint64_t uh = sheet.height - 2 * sheet.edge_trim;
    if (w <= uw && h <= uh) return true;
    return !model::grain_is_locked(sheet) && h <= uw && w <= uh;
}

bool piece_fits(const StockSheet& sheet, std::uint64_t w, std::uint64_t h) {
    // Checked in 64 bits before the casts, which could otherwise cut a large value down to one
    // that seems to fit. An error from the sheet check counts as no fit.
    if (w > kMaxMm || h > kMaxMm) return false;
    auto fits = model::piece_fits_sheet(sheet, static_cast<Mm>(w), static_cast<Mm>(h));
    return fits.has_value() && *fits;
}

// Moves the joint between two neighbouring leaves. It walks down from the root through random
// children until it meets a leaf, and gives up if the next sibling is not a leaf too. The two keep
// their summed length, so the tree's overall size stays the same, and nothing is written until all
// checks have passed.
bool shift_joint(SubdivisionNode& tree, const MoveContext& c) {
    const auto& [area, sheet, alternatives, lengths, rng] = c;
    SubdivisionNode* node = &tree;
    for (;;) {
        auto* split = node->as_split();
        if (split == nullptr || split->children.size() < 2) return false;
        if (split_along_joists(area, split->along_x)) return false;
        // Drawn from all but the last child, so that i + 1 exists.
        const std::size_t i = index_below(rng, split->children.size() - 1);
        SubdivisionNode& child = split->children[i];
        if (child.as_split() != nullptr) {
            node = &child;
            continue;
        }
        auto* first = child.as_leaf();
        auto* second = split->children[i + 1].as_leaf();
        if (second == nullptr) return false;
        const Mm m = area.min_piece_width;
        if (split->along_x) {
            const std::uint64_t sum = static_cast<std::uint64_t>(first->width) + second->width;
            if (sum > kMaxMm) return false;
            const Mm a = pick_cut_position(first->width, static_cast<Mm>(sum), m, lengths, rng);
            // With leaves of 600 and 400 and a minimum of 200, the cut may lie from 200 to 800.
            // Testing a > sum first keeps sum - a from wrapping.
            if (a < m || a > sum || sum - a < m) return false;
            if (!piece_fits(sheet, a, first->height) || !piece_fits(sheet, sum - a, second->height)) {
                return false;
            }
            first->width = a;
            second->width = static_cast<Mm>(sum - a);
        } else {
            const std::uint64_t sum = static_cast<std::uint64_t>(first->height) + second->height;
            if (sum > kMaxMm) return false;
            const Mm a = pick_cut_position(first->height, static_cast<Mm>(sum), m, lengths, rng);
            if (a < m || a > sum || sum - a < m) return false;
            if (!piece_fits(sheet, first->width, a) || !piece_fits(sheet, second->width, sum - a)) {
                return false;
            }
            first->height = a;
            second->height = static_cast<Mm>(sum - a);
        }
        return true;
    }
}

// Throws away the tree's inner structure and rebuilds the same outer size as two to four strips.
// Joists rule the move out altogether, since its cuts take no account of where they lie.
bool split_evenly_move(SubdivisionNode& tree, const MoveContext& c) {
    const auto& [area, sheet, alternatives, lengths, rng] = c;
    if (has_joists(area)) return false;
    const bool across_width = rng.coin();
    // Gives 2, 3 or 4: the second argument is a count, not an upper bound.
    const Mm n = rng.small_range(2, 3).value_or(2);
    const panelizer::TreeSize size = panelizer::subdivision_size(tree);
    if (size.width > kMaxMm || size.height > kMaxMm) return false;
    const Mm length = static_cast<Mm>(across_width ? size.width : size.height);
    const Mm other = static_cast<Mm>(across_width ? size.height : size.width);
    std::vector<Mm> parts = panelizer::split_evenly(length, n);
    if (other == 0) return false;
    for (Mm part : parts) {
        // The minimum piece width is applied to the strips' cut dimension, so it limits heights as
        // well when the strips are stacked.
        if (part == 0 || part < area.min_piece_width) return false;
        if (!(across_width ? fits_sheet(sheet, part, other) : fits_sheet(sheet, other, part))) {
            return false;
        }
    }
    tree = across_width ? SubdivisionNode::row(leaves_from_widths(std::move(parts), other))
                        : SubdivisionNode::column(leaves_from_heights(std::move(parts), other));
    return true;
}

// The leaf reached is halved across its width (coin set) or its height.
bool halve_leaf(SubdivisionNode& node, const MoveContext& c) {
    const auto& [area, sheet, alternatives, lengths, rng] = c;
    const bool halve_width = rng.coin();
    // A copy, because `node` is overwritten by the new split below.
    const auto leaf = *node.as_leaf();
    const Mm m = area.min_piece_width;
    // Halving the width creates a side-by-side pair, the arrangement that vertical joists forbid;
    // halving the height is the same for horizontal ones.
    const CutAxis blocked = halve_width ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
    if (has_joists(area) && area.joist_axis == blocked) return false;
    const Mm length = halve_width ? leaf.width : leaf.height;
    const Mm other = halve_width ? leaf.height : leaf.width;
    // The test against 2 matters when the minimum is 0 or 1 below a usable half: a length of 1
    // would leave a half of 0.
    if (static_cast<std::uint64_t>(length) < 2ULL * m || length < 2 || other == 0) return false;
    // An odd length leaves the larger part to `rest`: 1001 becomes 500 and 501.
    const Mm f = length / 2;
    const Mm rest = length - f;
    if (halve_width) {
        if (!fits_sheet(sheet, f, other) || !piece_fits(sheet, rest, other)) return false;
        node = SubdivisionNode::row({SubdivisionNode::leaf(f, other), SubdivisionNode::leaf(rest, other)});
    } else {
        if (!fits_sheet(sheet, other, f) || !piece_fits(sheet, other, rest)) return false;
        node = SubdivisionNode::column(
            {SubdivisionNode::leaf(other, f), SubdivisionNode::leaf(other, rest)});
    }
    return true;
}

// Walks down at random and does one of two opposite things: on the way it may join two
// neighbouring leaves, and if it reaches a leaf without having done so it halves that leaf. A
// merge that turns out impossible does not end the move; the walk goes on into a random child.
bool merge_or_halve(SubdivisionNode& tree, const MoveContext& c) {
    const auto& [area, sheet, alternatives, lengths, rng] = c;
    SubdivisionNode* node = &tree;
    for (;;) {
        if (node->as_leaf() != nullptr) return halve_leaf(*node, c);
        auto& split = *node->as_split();
        auto& children = split.children;
        if (children.empty()) return false;
        // A lone child has no neighbour to merge with, so the walk steps through without drawing a
        // number.
        if (children.size() == 1) {
            node = &children.front();
            continue;
        }
        const bool try_merge = rng.event(kMergeEvent);
        if (try_merge && !split_along_joists(area, split.along_x)) {
            const std::size_t i = index_below(rng, children.size() - 1);
            const auto* a = children[i].as_leaf();
            const auto* b = children[i + 1].as_leaf();
            if (a != nullptr && b != nullptr) {
                // Leaves of 300 and 500 in a row become one of 800 with the first one's height.
                // The sum is made in 64 bits and checked against kMaxMm before it is narrowed.
                const std::uint64_t w = split.along_x ? std::uint64_t{a->width} + b->width : a->width;
                const std::uint64_t h = split.along_x ? a->height : std::uint64_t{a->height} + b->height;
                if (w != 0 && h != 0 && w <= kMaxMm && h <= kMaxMm && fits_sheet(sheet, w, h)) {
                    // `a` points into this element, so its figures are read into w and h
                    // beforehand. The split may be left with a single child, which the later
                    // normalising takes care of.
                    children[i] = SubdivisionNode::leaf(static_cast<Mm>(w), static_cast<Mm>(h));
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    return true;
                }
            }
        }
        node = &children[index_below(rng, children.size())];
    }
}

// Repeats one child of the root in place of another, which favours identical pieces. Equal outer
// sizes are required so that the root keeps its size and its other children still line up. Drawing
// the same child twice, or two equal ones, counts as no change.
bool copy_sibling(SubdivisionNode& tree, Xoshiro256pp& rng) {
    auto* split = tree.as_split();
    if (split == nullptr || split->children.size() < 2) return false;
    const std::size_t n = split->children.size();
    const std::size_t from = index_below(rng, n);
    const std::size_t to = index_below(rng, n);
    if (from == to) return false;
    const SubdivisionNode& source = split->children[from];
    SubdivisionNode& target = split->children[to];
    if (panelizer::subdivision_size(source) != panelizer::subdivision_size(target)) return false;
    if (source == target) return false;
    target = source;
    return true;
}

bool swap_alternative(SubdivisionNode& tree, const std::vector<SubdivisionNode>& alternatives,
                      Xoshiro256pp& rng) {
    if (alternatives.size() < 2) return false;
    // The draw may hit a tree equal to the present one; it is still reported as a change.
    tree = alternatives[index_below(rng, alternatives.size())];
    return true;
}

// The in-tree moves are left out where they could break a rule the tree alone does not show:
// narrow stock, course-aligned layouts, a fixed lay direction, joists under voids or along the
// grain.
bool in_tree_moves_allowed(const TargetArea& area, const AreaOption& current,
                           const std::vector<StockSheet>& move_sheets) {
    if (std::any_of(move_sheets.begin(), move_sheets.end(), model::is_narrow_sheet)) return false;
    if (const auto* layout = current.as_layout(); layout != nullptr && layout->course_aligned) {
        return false;
    }
    if (area.lay_direction != LayDirection::AUTO) return false;
    if (has_joists(area)) {
        if (!area.voids.empty()) return false;
        // One sheet whose grain runs along the joists is enough to forbid the moves, as the sheet
        // for a move is drawn from this list.
        for (const StockSheet& s : move_sheets) {
            const auto axis = model::grain_axis(s);
            if (axis.has_value() && *axis == area.joist_axis) return false;
        }
    }
    return true;
}

// The sub-area a placed tree covers; it keeps the joists only where its corner is on them.
TargetArea placed_tree_area(const TargetArea& area, const panelizer::PlacedTree& placed,
                            std::size_t index) {
    TargetArea sub;
    sub.id = fmt::format("{}-sub-{}", area.id, index);
    sub.name = area.name;
    sub.quantity = area.quantity;
    sub.min_piece_width = area.min_piece_width;
    sub.joist_axis = area.joist_axis;
    // The placement gives the corner but not the extent, so width and height are measured from the
    // tree.
    const panelizer::TreeSize size = panelizer::subdivision_size(placed.node);
    sub.width = sat_mm(size.width);
    sub.height = sat_mm(size.height);
    sub.allow_l_shapes = false;
    sub.lay_direction = LayDirection::AUTO;
    if (area.joist_spacing.has_value() && *area.joist_spacing != 0) {
        const Mm across = area.joist_axis == CutAxis::VERTICAL ? placed.x : placed.y;
        // With vertical joists every 400, a corner at x = 1200 keeps the spacing and one at x =
        // 1000 does not, since its joists would start at an offset that the sub-area cannot
        // express. The zero test above guards the remainder.
        if (across % *area.joist_spacing == 0) sub.joist_spacing = area.joist_spacing;
    }
    return sub;
}

bool tree_fits(const SubdivisionNode& tree, const std::vector<StockSheet>& sheets,
               const TargetArea& area) {
    // A check that returns an error counts as a tree that does not fit.
    auto fits = panelizer::check_tree_fits_area(tree, sheets, area);
    return fits.has_value() && *fits;
}

// Picks a move with a chance proportional to its weight. With weights 1, 1, 1.5, 1, 1 and a draw
// of 0.5, r starts at 2.75, drops to 1.75 and 0.75, and stops at index 2. The last move is
// returned without a test, so rounding cannot run past the end.
std::size_t roulette(const std::array<double, kSearchMoveCount>& weights, Xoshiro256pp& rng) {
    double total = 0.0;
    for (double w : weights) total += w;
    if (!(total > 0.0)) return static_cast<std::size_t>(index_below(rng, kSearchMoveCount));
    double r = rng.unit_float() * total;
    for (std::size_t i = 0; i + 1 < kSearchMoveCount; ++i) {
        if (r <= weights[i]) return i;
        r -= weights[i];
    }
    return kSearchMoveCount - 1;
}

// One mutation of the working options at `area_index`; whether anything changed.
bool mutate(const SearchInput& in, std::size_t move, std::size_t area_index,
            std::vector<AreaOption>& working, const std::vector<Mm>& lengths, Xoshiro256pp& rng) {
    const TargetArea& area = in.evaluation.areas[area_index];
    AreaOption& option = working[area_index];
    const auto& choices = in.option_lists[area_index];
    const std::size_t s = choices.size();
    // Replaces the area's whole option with one from its list. The same option may be drawn again
    // and still counts as a change.
    auto swap_option = [&] {
        if (s < 2) return false;
        option = choices[index_below(rng, s)];
        return true;
    };

    // Where moves inside a tree are barred, any kind of move becomes a swap of whole options,
    // whatever the roulette chose.
    if (!in_tree_moves_allowed(area, option, in.move_sheets)) return swap_option();
    const auto kind = static_cast<SearchMove>(move);
    // With fewer than two options this falls through, and the swap is tried on the tree itself.
    if (kind == SearchMove::SwapAlternative && s >= 2) return swap_option();

    const StockSheet& sheet = in.move_sheets[index_below(rng, in.move_sheets.size())];
    if (auto* tree = option.as_tree()) {
        return apply_search_move(kind, tree->root,
                                 {.area = area,
                                  .sheet = sheet,
                                  .alternatives = collect_option_trees(choices),
                                  .candidate_lengths = lengths,
                                  .rng = rng});
    }
    auto* layout = option.as_layout();
    if (layout->placed_trees.empty()) return swap_option();
    const std::size_t t = index_below(rng, layout->placed_trees.size());
    panelizer::PlacedTree& placed = layout->placed_trees[t];
    // Measured before the move, so the changed tree is later checked against the space it held
    // until now.
    const TargetArea sub = placed_tree_area(area, placed, t);
    auto alternatives =
        panelizer::check_subregion(sheet, area, {placed.x, placed.y, sub.width, sub.height});
    const std::vector<SubdivisionNode> none;
    if (!apply_search_move(kind, placed.node,
                           {.area = sub,
                            .sheet = sheet,
                            .alternatives = alternatives ? *alternatives : none,
                            .candidate_lengths = lengths,
                            .rng = rng})) {
        return false;
    }
    panelizer::normalize_subdivision_tree(placed.node);
    // On false the placed tree has already been altered. That does no harm because `working` is a
    // copy, which improve_candidate drops.
    return tree_fits(placed.node, in.move_sheets, sub);
}

}  // namespace

// Runs one kind of move on a tree and tells whether it changed. True does not yet mean a valid
// tree: it still has to be normalised and checked for fit.
bool apply_search_move(SearchMove move, SubdivisionNode& tree, const MoveContext& context) {
    switch (move) {
        case SearchMove::ShiftJoint:
            return shift_joint(tree, context);
        case SearchMove::SplitEvenly:
            return split_evenly_move(tree, context);
        case SearchMove::MergeOrHalve:
            return merge_or_halve(tree, context);
        case SearchMove::CopySibling:
            return copy_sibling(tree, context.rng);
        case SearchMove::SwapAlternative:
            return swap_alternative(tree, context.alternatives, context.rng);
    }
    return false;
}

SolverCandidate improve_candidate(const SearchInput& in, SolverCandidate start) {
    const auto& areas = in.evaluation.areas;
    // The driver never starts a search without areas or move sheets; should one, the start
    // candidate is the answer.
    if (areas.empty() || in.move_sheets.empty() || in.option_lists.size() < areas.size()) {
        return start;
    }
    // A copy, so that column generation is switched off for the many evaluations here without
    // touching the caller's input.
    CandidateInput evaluation = in.evaluation;
    evaluation.column_generation = false;

    Xoshiro256pp rng = Xoshiro256pp::from_seed(in.seed);
    // Cloned before `start` is moved away on the next line.
    SolverCandidate best = clone_candidate(start);
    SolverCandidate current = std::move(start);
    std::array<double, kSearchMoveCount> move_weights{1.0, 1.0, 1.0, 1.0, 1.0};
    double temperature = kInitialTemperature;
    const std::uint64_t time_limit = search_time_limit_ms(in.evaluation.config.max_time_ms);

    const bool guarded = in.budget_end && in.longest_us != nullptr;
    for (std::uint64_t iteration = 0; iteration < in.iteration_cap;) {
        const auto began = guarded ? in.clock->now() : std::chrono::steady_clock::time_point{};
        // Stops when a round as long as the longest seen so far would end past the budget. If that
        // was 300 µs, no round starts in the last 300 µs. Unlike the tests below, this one also
        // applies to the first round.
        if (guarded && began + std::chrono::microseconds(in.longest_us->load()) > *in.budget_end) break;
        if (iteration > 0) {
            if (is_cancelled(in.cancel)) break;
            // One reading serves both time tests. A stepping clock advances at each reading, so
            // adding or removing one changes where a test run stops.
            const auto now = in.clock->now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - in.start);
            // A negative span is raised to 0 first, as it would turn into a huge unsigned number
            // and end the search.
            if (static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0)) >= time_limit) {
                break;
            }
            if (in.end && now >= *in.end) break;
        }
        const std::size_t move = roulette(move_weights, rng);
        // Built from the current plan, not the best one; a rejected round leaves the current plan
        // as it was.
        std::vector<AreaOption> working = current.area_options;
        ++iteration;
        const std::size_t area_index = index_below(rng, areas.size());
        const std::vector<Mm> lengths = search_candidate_lengths(
            in.base_lengths, current, in.move_sheets, areas[area_index].min_piece_width);

        bool changed = area_index < working.size() &&
                       mutate(in, move, area_index, working, lengths, rng);
        if (changed) {
            if (auto* tree = working[area_index].as_tree()) {
                panelizer::normalize_subdivision_tree(tree->root);
                // Checked against all move sheets, while the move itself looked at just one.
                // Placed trees in a layout were already checked in mutate.
                changed = tree_fits(tree->root, in.move_sheets, areas[area_index]);
            }
        }
        if (changed) {
            // A plan that cannot be evaluated is dropped without a reward or penalty, but the
            // round still counts and cools.
            auto next = evaluate_candidate(evaluation, std::move(working));
            if (next) {
                const double d = next->score - current.score;
                const bool beats_best = next->score < best.score;
                bool accept = true;
                double reward = 0.0;
                if (d <= 0.0) {
                    reward = beats_best ? kRewardBest : kRewardCurrent;
                } else {
                    // A plan worse by 5 is accepted with a chance of about 0.90 at temperature 50,
                    // and about 0.11 after 50 rounds, when it is near 2.27.
                    const double p = std::exp(-d / std::max(temperature, kTemperatureFloor));
                    accept = rng.unit_float() < p;
                    if (accept && beats_best) reward = kRewardBest;
                }
                if (accept) {
                    if (reward > 0.0) {
                        // Weights only grow. One gain of 0.5 from equal weights of 1 lifts a
                        // move's share from 20 % to about 27 %, and the cap keeps the other moves
                        // in play.
                        move_weights[move] = std::min(move_weights[move] + reward, kMaxMoveWeight);
                    }
                    // Must precede the next line, which moves the plan's contents away.
                    if (beats_best) best = clone_candidate(*next);
                    current = std::move(*next);
                }
            }
        }
        temperature *= kCooling;
        if (guarded) {
            const auto took =
                std::chrono::duration_cast<std::chrono::microseconds>(in.clock->now() - began).count();
            std::int64_t seen = in.longest_us->load();
            // Raises the shared maximum without a lock. A failed exchange reloads `seen`, so the
            // loop ends once this value is stored or another thread has stored one at least as
            // large.
            while (took > seen && !in.longest_us->compare_exchange_weak(seen, took)) {
            }
        }
    }
    return best;
}

}  // namespace korva::solver
