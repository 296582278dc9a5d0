/*
 * Fills one stock sheet or offcut by keeping a list of overlapping free rectangles, laying one
 * piece at a time at its best-scoring position and cutting the occupied room out of that list.
 * Work happens in a local frame with the usable corner at (0, 0), where a footprint carries one
 * extra kerf to the right and top; the edge trim is added only when a placement is written out. A
 * run goes from pieces to items, sorted items, placements and listed offcuts, and then to a
 * template with estimated cuts. `used` and `free_rects` must change together, because scoring and
 * overlap tests read the first while splitting works on the second.
 */
#include "packer/free_cut/maxrects_packer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "model/geometry.hpp"
#include "model/orderings.hpp"
#include "model/sheet_orientation.hpp"
#include "model/sheet_rules.hpp"
#include "packer/guillotine/pack_item.hpp"

namespace korva::free_cut {

namespace {

// The list takes precedence over the single field, so a piece that carries both does not have its
// cut-out counted twice.
std::vector<VoidRect> cutouts_of(const PanelSpec& piece) {
    if (!piece.cutouts.empty()) return piece.cutouts;
    if (piece.cutout) return {*piece.cutout};
    return {};
}

// Strict overlap: touching edges do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    // If a spans x 0 to 10 and b starts at 10, the test 10 < 10 fails. Neighbours may therefore
    // share an edge, and split_free_rects leaves a merely touching rectangle whole.
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

// Shared edges count as inside, so two equal rectangles contain each other; split_free_rects has
// to break that tie by index.
bool contains(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && inner.right() <= outer.right() && outer.y <= inner.y &&
           inner.top() <= outer.top();
}

// Length shared by two intervals: 0 to 10 and 6 to 20 share 4. Intervals that only touch or lie
// apart give 0, and the comparison must come before the unsigned subtraction, which would
// otherwise wrap.
Mm common_stretch(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
    const std::uint64_t lo = std::max(a0, b0);
    const std::uint64_t hi = std::min(a1, b1);
    return hi > lo ? sat_mm(hi - lo) : 0;
}

// A way to lay an item, with what it occupies relative to its corner.
struct Orientation {
    Mm width = 0;
    Mm height = 0;
    bool rotated = false;
    std::vector<VoidRect> cutouts;
    // Kerf-enlarged solid parts; used only when the item has cut-outs.
    std::vector<Rect> parts;
    // The laid size plus one kerf each way. It is measured against the frame, which is one kerf
    // larger than the usable area too.
    Mm footprint_width = 0;
    Mm footprint_height = 0;
};

// Parts keep their corners and grow only to the right and top, so a gap between neighbours holds
// one kerf rather than two. With a kerf of 4, a cut-out 100 wide between two solid parts keeps 96
// free, and a piece inside it may be at most 92 wide because it brings its own kerf.
Orientation make_orientation(Mm w, Mm h, bool rotated, std::vector<VoidRect> cutouts, Mm kerf) {
    Orientation o{w, h, rotated, std::move(cutouts), {}, sat_add(w, kerf), sat_add(h, kerf)};
    if (!o.cutouts.empty()) {
        for (const Rect& part : model::piece_geometry(w, h, o.cutouts)) {
            o.parts.push_back(
                Rect{part.x, part.y, sat_add(part.width, kerf), sat_add(part.height, kerf)});
        }
    }
    return o;
}

// The order of the list matters: on a full tie the earlier candidate is kept, so the unturned
// orientation wins. A square without cut-outs gets one orientation, since turning it changes
// nothing.
std::vector<Orientation> orientations_of(const FreeCutItem& item, Mm kerf) {
    std::vector<Orientation> out;
    const Mm w = item.width;
    const Mm h = item.height;
    out.push_back(make_orientation(w, h, false, item.cutouts, kerf));
    if (!item.can_rotate) return out;
    if (item.cutouts.empty()) {
        if (w != h) out.push_back(make_orientation(h, w, true, {}, kerf));
        return out;
    }
    // Each quarter turn swaps the sides, so the second argument alternates: h for the piece as
    // given, w after one turn, h again after two.
    auto once = guillotine::turn_cutouts(item.cutouts, h);
    auto twice = guillotine::turn_cutouts(once, w);
    auto thrice = guillotine::turn_cutouts(twice, h);
    out.push_back(make_orientation(h, w, true, std::move(once), kerf));
    // The half turn has the original width and height and is therefore not marked as rotated; only
    // its cut-outs lie differently.
    out.push_back(make_orientation(w, h, false, std::move(twice), kerf));
    out.push_back(make_orientation(h, w, true, std::move(thrice), kerf));
    return out;
}

// The working state of one sheet, in its local frame: the usable area's corner at (0, 0), the
// frame one kerf larger than the usable area so a piece's far kerf may reach past the edge.
struct Sheet {
    // With a usable width of 1000 and a kerf of 4 the frame is 1004 wide, so a piece exactly 1000
    // wide, with its footprint of 1004, still fits.
    Mm frame_width = 0;
    Mm frame_height = 0;
    std::vector<Rect> free_rects;
    std::vector<Rect> used;

    // The coordinates come in as 64-bit values so that adding the footprint cannot wrap and let an
    // oversized position through.
    bool inside(std::uint64_t x, std::uint64_t y, const Orientation& o) const {
        return x + o.footprint_width <= frame_width && y + o.footprint_height <= frame_height;
    }

    // Adds up the edge lengths that lie on the frame border or against rectangles already in use.
    // On an empty larger sheet, a footprint of 104 x 54 in the origin corner scores 54 + 104 =
    // 158. Parts of one piece do not count against each other, because they join `used` only after
    // the piece is chosen.
    Mm contact(const std::vector<Rect>& occupied) const {
        Mm sum = 0;
        for (const Rect& r : occupied) {
            if (r.x == 0) sum = sat_add(sum, r.height);
            if (r.right() == frame_width) sum = sat_add(sum, r.height);
            if (r.y == 0) sum = sat_add(sum, r.width);
            if (r.top() == frame_height) sum = sat_add(sum, r.width);
            for (const Rect& u : used) {
                // Equal coordinates only show that two edges lie on one line; common_stretch gives
                // the length they really share, which is 0 if they are apart along it.
                if (u.right() == r.x || u.x == r.right()) {
                    sum = sat_add(sum, common_stretch(r.y, r.top(), u.y, u.top()));
                }
                if (u.top() == r.y || u.y == r.top()) {
                    sum = sat_add(sum, common_stretch(r.x, r.right(), u.x, u.right()));
                }
            }
        }
        return sum;
    }
};

struct Position {
    Mm x = 0;
    Mm y = 0;
    // The room that leftovers are measured against: a free rectangle's full size, or the rest of
    // the frame for a position taken from a placed piece's edges.
    Mm available_width = 0;
    Mm available_height = 0;
};

// Where a piece with cut-outs may be tried: the origin, the corners of the free rectangles and,
// while few pieces are down, positions that lay its cut-out around a placed piece.
std::vector<Position> cutout_positions(const Sheet& sheet, const Orientation& o, Mm kerf) {
    const Mm fw = o.footprint_width;
    const Mm fh = o.footprint_height;
    const Mm W = sheet.frame_width;
    const Mm H = sheet.frame_height;
    // The origin comes first with the whole frame as its room, so it survives the removal of
    // duplicates even if a free rectangle also starts there.
    std::vector<Position> positions{{0, 0, W, H}};
    for (const Rect& f : sheet.free_rects) {
        positions.push_back({f.x, f.y, f.width, f.height});
        // Pushes the footprint against the far side: a free rectangle at x 200, 500 wide, with a
        // footprint of 300 gives x 400. The condition keeps the subtraction from going below zero.
        if (f.width >= fw) positions.push_back({f.x + f.width - fw, f.y, f.width, f.height});
        if (f.height >= fh) positions.push_back({f.x, f.y + f.height - fh, f.width, f.height});
    }
    // The work grows with the square of the rectangles in use: 8 of them give up to 40 x values,
    // each paired with up to 40 y values, or 1600 points before duplicates go. Only the first
    // cut-out is used to derive these positions.
    if (sheet.used.size() < kEdgePositionUsedLimit && !o.cutouts.empty()) {
        const VoidRect& c = o.cutouts.front();
        const auto xs_of = [&](const Rect& u) {
            return std::array<Mm, 5>{u.x, sat_add(u.x, u.width),
                                     sat_sub(u.x, sat_add(sat_add(c.x, c.width), kerf)),
                                     sat_sub(sat_add(u.x, u.width), c.x), sat_sub(u.x, fw)};
        };
        const auto ys_of = [&](const Rect& v) {
            return std::array<Mm, 5>{v.y, sat_add(v.y, v.height),
                                     sat_sub(v.y, sat_add(sat_add(c.y, c.height), kerf)),
                                     sat_sub(sat_add(v.y, v.height), c.y), sat_sub(v.y, fh)};
        };
        for (const Rect& u : sheet.used) {
            for (const Mm x : xs_of(u)) {
                if (static_cast<std::uint64_t>(x) + fw > W) continue;
                positions.push_back({x, 0, W - x, H});
                for (const Rect& v : sheet.used) {
                    for (const Mm y : ys_of(v)) {
                        if (static_cast<std::uint64_t>(y) + fh > H) continue;
                        positions.push_back({x, y, W - x, H - y});
                    }
                }
            }
            for (const Mm y : ys_of(u)) {
                if (static_cast<std::uint64_t>(y) + fh > H) continue;
                positions.push_back({0, y, W, H - y});
            }
        }
    }
    // Of equal points the first generated is kept, with its available size.
    std::stable_sort(positions.begin(), positions.end(), by_point_asc{});
    // std::unique drops only adjacent duplicates, so it depends on the sort above.
    positions.erase(
        std::unique(positions.begin(), positions.end(),
                    [](const Position& a, const Position& b) { return a.x == b.x && a.y == b.y; }),
        positions.end());
    return positions;
}

// `c.occupied` must be filled before this call, because the contact score reads it. A room of 500
// x 300 and a footprint of 204 x 104 leave 296 and 196, so the short leftover is 196 and the long
// one 296. A piece with cut-outs may reach beyond the free rectangle its position came from; that
// leftover is then 0.
void finish_candidate(PlacementCandidate& c, const Sheet& sheet, Mm available_width,
                      Mm available_height, const Orientation& o) {
    const Mm left_w = sat_sub(available_width, o.footprint_width);
    const Mm left_h = sat_sub(available_height, o.footprint_height);
    c.short_leftover = std::min(left_w, left_h);
    c.long_leftover = std::max(left_w, left_h);
    c.contact = sheet.contact(c.occupied);
}

// Every candidate of one orientation, offered to `best` in order.
void offer_candidates(const Sheet& sheet, const Orientation& o, Mm kerf,
                      PlacementHeuristic heuristic, std::optional<PlacementCandidate>& best,
                      PlacementCandidate& scratch) {
    scratch.width = o.width;
    scratch.height = o.height;
    scratch.rotated = o.rotated;
    // The scratch candidate carries no cut-outs; `offer` copies the orientation's list only into a
    // candidate that wins, which spares a copy for the losers.
    scratch.cutouts.clear();
    const auto offer = [&] {
        if (keep_better_candidate(best, scratch, heuristic)) best->cutouts = o.cutouts;
    };
    if (o.cutouts.empty()) {
        // A plain piece is tried only in the low corner of each free rectangle large enough for
        // it. Fitting inside a free rectangle already rules out overlap, so `used` is not searched
        // here.
        for (const Rect& f : sheet.free_rects) {
            if (f.width < o.footprint_width || f.height < o.footprint_height) continue;
            scratch.x = f.x;
            scratch.y = f.y;
            scratch.occupied.assign(1, Rect{f.x, f.y, o.footprint_width, o.footprint_height});
            finish_candidate(scratch, sheet, f.width, f.height, o);
            offer();
        }
        return;
    }
    for (const Position& p : cutout_positions(sheet, o, kerf)) {
        // Positions taken from free rectangle corners have not been tested for size. This check
        // must also precede the sums below, which add part offsets to the position.
        if (!sheet.inside(p.x, p.y, o)) continue;
        scratch.occupied.clear();
        bool blocked = false;
        // Each solid part is tested against `used` instead of the whole footprint against the free
        // list. That is what lets a piece with cut-outs surround or interlock with others.
        for (const Rect& part : o.parts) {
            const Rect moved{p.x + part.x, p.y + part.y, part.width, part.height};
            if (std::any_of(sheet.used.begin(), sheet.used.end(),
                            [&](const Rect& u) { return overlaps(moved, u); })) {
                blocked = true;
                break;
            }
            scratch.occupied.push_back(moved);
        }
        if (blocked) continue;
        scratch.x = p.x;
        scratch.y = p.y;
        finish_candidate(scratch, sheet, p.available_width, p.available_height, o);
        offer();
    }
}

bool usable_offcut_size(Mm width, Mm height, Mm kerf, Mm min_usable_offcut) {
    const Mm w = sat_sub(width, kerf);
    const Mm h = sat_sub(height, kerf);
    // A side eaten by the kerf leaves nothing to keep, whatever the minimum.
    return w > 0 && h > 0 && w >= min_usable_offcut && h >= min_usable_offcut;
}

// Greedy choice by area. Free rectangles overlap, so each taken one is split out of the remaining
// candidates before the next pick; otherwise the same material would be listed and added to
// `usable_area` twice.
std::vector<OffcutSheet> list_offcuts(const std::vector<Rect>& free_rects, Mm kerf,
                                      Mm min_usable_offcut, GrainDirection grain,
                                      Mm2& usable_area) {
    std::vector<Rect> candidates = offcut_candidates(free_rects, kerf, min_usable_offcut);
    std::vector<OffcutSheet> offcuts;
    while (offcuts.size() < kMaxOffcutsPerSheet) {
        std::optional<std::size_t> pick;
        Mm2 pick_area = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Rect& r = candidates[i];
            // The test is repeated on each round because splitting leaves remainders that may be
            // smaller than the minimum.
            if (!usable_offcut_size(r.width, r.height, kerf, min_usable_offcut)) continue;
            const Mm2 area = area_of(sat_sub(r.width, kerf), sat_sub(r.height, kerf));
            // The last of equal areas is taken.
            if (!pick || area >= pick_area) {
                pick = i;
                pick_area = area;
            }
        }
        if (!pick) break;
        const Rect taken = candidates[*pick];
        OffcutSheet offcut;
        offcut.id = fmt::format("OFF-F-{}", offcuts.size() + 1);
        offcut.width = sat_sub(taken.width, kerf);
        offcut.height = sat_sub(taken.height, kerf);
        offcut.quantity = 1;
        offcut.has_grain = grain != GrainDirection::NONE;
        offcut.grain_direction = grain;
        usable_area = sat_add64(usable_area, pick_area);
        // The area is removed with its kerf included, so the next offcut starts beyond the saw
        // cut.
        split_free_rects(candidates, Rect{taken.x, taken.y, sat_add(offcut.width, kerf),
                                          sat_add(offcut.height, kerf)});
        offcuts.push_back(std::move(offcut));
    }
    return offcuts;
}

bool has_cutouts(const PlacedPiece& p) {
    return !p.cutouts.empty() || p.cutout.has_value();
}

}  // namespace

std::vector<FreeCutItem> expand_items(const std::vector<PanelSpec>& pieces, GrainDirection grain) {
    std::vector<FreeCutItem> items;
    items.reserve(pieces.size());
    for (const PanelSpec& piece : pieces) {
        // Skipped pieces leave no gap, so an item's position is not its piece's position. The keys
        // of `placed_counts` refer to the item list as sorted for the run.
        if (piece.quantity == 0) continue;
        FreeCutItem item;
        item.id = piece.id;
        item.cutouts = cutouts_of(piece);
        item.net_area = item.cutouts.empty()
                            ? area_of(piece.width, piece.height)
                            : model::net_area(piece.width, piece.height, item.cutouts);
        item.width = piece.width;
        item.height = piece.height;
        item.count = piece.quantity;
        item.can_rotate = piece.rotatable && grain == GrainDirection::NONE;
        items.push_back(std::move(item));
    }
    return items;
}

void sort_items(std::vector<FreeCutItem>& items, SortStrategy strategy) {
    model::sort_by(items, by_sort_strategy{strategy});
}

// Remainders keep the full height or full width of f and may overlap. Taking 40 x 30 from the
// origin corner of a 100 x 100 rectangle leaves 60 x 100 at x 40 and 100 x 70 at y 30, which share
// 60 x 70. Code that adds up free areas must allow for this.
void split_free_rects(std::vector<Rect>& list, const Rect& r) {
    std::vector<Rect> next;
    next.reserve(list.size() + 4);
    for (const Rect& f : list) {
        if (!overlaps(f, r)) {
            next.push_back(f);
            continue;
        }
        if (f.x < r.x) next.push_back(Rect{f.x, f.y, r.x - f.x, f.height});
        if (r.right() < f.right()) {
            next.push_back(
                Rect{r.x + r.width, f.y, static_cast<Mm>(f.right() - r.right()), f.height});
        }
        if (f.y < r.y) next.push_back(Rect{f.x, f.y, f.width, r.y - f.y});
        if (r.top() < f.top()) {
            next.push_back(Rect{f.x, r.y + r.height, f.width, static_cast<Mm>(f.top() - r.top())});
        }
    }
    std::erase_if(next, [](const Rect& f) { return f.width == 0 || f.height == 0; });
    // A rectangle inside another goes; of two equal ones the first stays.
    std::vector<Rect> kept;
    kept.reserve(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        bool inside_other = false;
        for (std::size_t j = 0; j < next.size() && !inside_other; ++j) {
            if (i == j || !contains(next[j], next[i])) continue;
            inside_other = next[i] != next[j] || j < i;
        }
        if (!inside_other) kept.push_back(next[i]);
    }
    list = std::move(kept);
}

bool keep_better_candidate(std::optional<PlacementCandidate>& best,
                           const PlacementCandidate& candidate, PlacementHeuristic heuristic) {
    if (best) {
        const PlacementCandidate& b = *best;
        // Smaller is better in every key; contact counts the other way.
        const auto key = [heuristic](const PlacementCandidate& c) {
            // The cast to a signed type is needed for the negation below, which makes more contact
            // sort first.
            const auto contact = static_cast<std::int64_t>(c.contact);
            // Tuples compare from left to right, so a later key matters only when all earlier ones
            // are equal. Under heuristic 0, leftovers of 10 and 50 beat 20 and 20 whatever the
            // contact. The final keys prefer a lower y, then a lower x.
            return heuristic == 0
                       ? std::tuple{static_cast<std::int64_t>(c.short_leftover),
                                    static_cast<std::int64_t>(c.long_leftover), -contact, c.y, c.x}
                       : std::tuple{-contact, static_cast<std::int64_t>(c.short_leftover),
                                    static_cast<std::int64_t>(c.long_leftover), c.y, c.x};
        };
        // The strict comparison keeps the earlier candidate on a full tie, so results depend on
        // the order in which orientations and positions are offered.
        if (!(key(candidate) < key(b))) return false;
    }
    best = candidate;
    return true;
}

// The returned rectangles still include the kerf; list_offcuts takes it off when it sizes an
// offcut.
std::vector<Rect> offcut_candidates(const std::vector<Rect>& free_rects, Mm kerf,
                                    Mm min_usable_offcut) {
    std::vector<Rect> out;
    for (const Rect& r : free_rects) {
        if (usable_offcut_size(r.width, r.height, kerf, min_usable_offcut)) out.push_back(r);
    }
    return out;
}

std::optional<FreeCutRun> place_pieces_maxrects(const std::vector<FreeCutItem>& items,
                                                const model::SheetFrame& frame,
                                                GrainDirection grain,
                                                PlacementHeuristic heuristic) {
    const Mm edge_trim = frame.edge_trim;
    const Mm kerf = frame.kerf;
    Sheet sheet;
    sheet.frame_width = sat_add(frame.usable_width(), kerf);
    sheet.frame_height = sat_add(frame.usable_height(), kerf);
    sheet.free_rects.push_back(Rect{0, 0, sheet.frame_width, sheet.frame_height});

    // Built once per item and indexed like `items`, since the orientations do not change while the
    // sheet fills.
    std::vector<std::vector<Orientation>> orientations;
    orientations.reserve(items.size());
    for (const FreeCutItem& item : items) orientations.push_back(orientations_of(item, kerf));

    FreeCutRun run;
    // Copies are counted here rather than in the items, which stay unchanged for the caller to
    // deduct from.
    std::vector<Mm> placed(items.size(), 0);
    Mm next_cut_order = 1;
    PlacementCandidate scratch;
    // After each placement the scan restarts at the first item, so a later item gets room only
    // when the earlier ones are used up or no longer fit. The loop ends after a full pass that
    // places nothing.
    for (bool placed_one = true; placed_one;) {
        placed_one = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (placed[i] >= items[i].count) continue;
            std::optional<PlacementCandidate> best;
            for (const Orientation& o : orientations[i]) {
                offer_candidates(sheet, o, kerf, heuristic, best, scratch);
            }
            if (!best) continue;
            // Only the occupied rectangles are removed. For a piece with cut-outs these are its
            // solid parts, so the room within a cut-out stays in the free list for smaller pieces.
            for (const Rect& r : best->occupied) {
                sheet.used.push_back(r);
                split_free_rects(sheet.free_rects, r);
            }
            PlacedPiece piece;
            piece.panel_id = items[i].id;
            // Converts from the local frame to sheet coordinates: with a trim of 10, local x 0
            // becomes 10.
            piece.x = sat_add(best->x, edge_trim);
            piece.y = sat_add(best->y, edge_trim);
            piece.width = best->width;
            piece.height = best->height;
            piece.rotated = best->rotated;
            piece.cutouts = std::move(best->cutouts);
            // A lone cut-out is written to the single field as well; with two or more only the
            // list is filled.
            if (piece.cutouts.size() == 1) piece.cutout = piece.cutouts.front();
            piece.cut_order = next_cut_order;
            next_cut_order = sat_add(next_cut_order, 1);
            run.placements.push_back(std::move(piece));
            ++placed[i];
            run.used_area = sat_add64(run.used_area, items[i].net_area);
            placed_one = true;
            break;
        }
    }
    if (run.placements.empty()) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (placed[i] > 0) run.placed_counts.emplace(i, placed[i]);
    }
    run.offcuts = list_offcuts(sheet.free_rects, kerf, frame.min_usable_offcut, grain,
                               run.usable_offcut_area);
    return run;
}

CutEstimate estimate_cuts(const std::vector<PlacedPiece>& placements,
                          const model::SheetFrame& frame) {
    const Mm W = frame.width;
    const Mm H = frame.height;
    const Mm t = frame.edge_trim;
    const bool is_offcut = frame.is_offcut;
    // One plain piece that covers an untrimmed stock sheet, either way round, needs no sawing. It
    // returns before the minimum of one cut applies.
    if (!is_offcut && t == 0 && placements.size() == 1) {
        const PlacedPiece& p = placements.front();
        const bool whole = (p.width == W && p.height == H) || (p.width == H && p.height == W);
        if (!has_cutouts(p) && p.x == 0 && p.y == 0 && whole) return CutEstimate{0, 0, true};
    }
    CutEstimate e;
    if (!is_offcut && t > 0) {
        e.count = 4;
        // The four trim cuts run along the full sides: a 2000 x 1000 sheet adds 6000.
        e.length = 2 * (static_cast<std::uint64_t>(W) + H);
    }
    // Placements already include the trim, so the borders are in sheet coordinates too. With W
    // 2000 and t 10, a piece at x 10 that is 500 wide has no left cut, but its right edge at 510
    // lies before 1990 and counts.
    const std::uint64_t right_border = sat_sub(W, t);
    const std::uint64_t bottom_border = sat_sub(H, t);
    for (const PlacedPiece& p : placements) {
        const bool left = p.x > t;
        const bool right = static_cast<std::uint64_t>(p.x) + p.width < right_border;
        const bool top = p.y > t;
        const bool bottom = static_cast<std::uint64_t>(p.y) + p.height < bottom_border;
        // Edges are counted per piece, so the facing edges of two neighbours count as two cuts.
        const Mm edges_off = Mm{left} + Mm{right} + Mm{top} + Mm{bottom};
        if (has_cutouts(p)) {
            // A piece may carry its cut-out only in the single field; the empty list then stands
            // for one cut-out.
            const std::size_t n = p.cutouts.empty() ? 1 : p.cutouts.size();
            e.count =
                sat_add(e.count, sat_add(sat_mm(2 * static_cast<std::uint64_t>(n)), edges_off));
            e.length = sat_add64(e.length, static_cast<std::uint64_t>(p.width) + p.height);
        } else {
            e.count = sat_add(e.count, edges_off);
            // A vertical edge is as long as the piece is high and a horizontal one as long as it
            // is wide. A 500 x 300 piece with its right and top edges off the border adds 2 cuts
            // and 300 + 500 = 800.
            const std::uint64_t length =
                (Mm{left} + Mm{right}) * static_cast<std::uint64_t>(p.height) +
                (Mm{top} + Mm{bottom}) * static_cast<std::uint64_t>(p.width);
            e.length = sat_add64(e.length, length);
        }
    }
    // A layout with no counted edge, such as one piece that exactly fills an offcut, still reports
    // one cut.
    e.count = std::max<Mm>(e.count, 1);
    return e;
}

GrainDirection offcut_grain(const OffcutSheet& offcut, const StockSheet& stock) {
    return model::direction_of(model::offcut_grain_on_sheet(offcut, model::resolved_grain(stock)));
}

std::optional<packer::PackedSheet> pack_sheet_maxrects(const model::SheetFrame& frame,
                                                       GrainDirection grain,
                                                       const std::vector<PanelSpec>& pieces) {
    if (!packer::frame_takes_pieces(frame, pieces)) return std::nullopt;
    return packer::best_of_runs(
        kRuns, [&] { return expand_items(pieces, grain); },
        [&](const auto& run_kind, std::vector<FreeCutItem>& items) {
            const auto& [sort_strategy, heuristic] = run_kind;
            if (items.size() >= 2) sort_items(items, sort_strategy);
            return place_pieces_maxrects(items, frame, grain, heuristic);
        },
        [&](FreeCutRun run) { return free_cut_template(std::move(run), frame); });
}

CuttingTemplate free_cut_template(FreeCutRun run, const model::SheetFrame& frame) {
    CuttingTemplate t = packer::frame_template(frame, run.used_area, run.usable_offcut_area);
    // The cuts must be estimated before the placements are moved into the template below.
    const CutEstimate cuts = estimate_cuts(run.placements, frame);
    t.cut_length_mm = cuts.length;
    t.cut_count = cuts.count;
    t.is_uncut_full_sheet = cuts.uncut;
    t.placements = std::move(run.placements);
    t.generated_offcuts = std::move(run.offcuts);
    return t;
}

std::optional<packer::PackedSheet> pack_offcut_maxrects(const OffcutSheet& offcut,
                                                        const StockSheet& stock,
                                                        const std::vector<PanelSpec>& pieces) {
    // The grain is settled once and used both for the frame's grain flag and for packing, so the
    // two cannot disagree.
    const GrainDirection grain = offcut_grain(offcut, stock);
    return pack_sheet_maxrects(model::offcut_frame(offcut.id, offcut.width, offcut.height,
                                                   grain != GrainDirection::NONE, stock),
                               grain, pieces);
}

}  // namespace korva::free_cut
