// Every option panelize_area gives for random areas with random voids covers the area less its
// voids exactly once, keeps its pieces off the voids and cuts every piece from the sheet.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/sheet_rules.hpp"
#include "panelizer/panelize_area.hpp"
#include "panelizer/tree_shape.hpp"
#include "panelizer_fixtures.hpp"

namespace korva::panelizer {
namespace {

using test::AreaSpec;
using test::stock_sheet;
using test::target_area;
using test::void_rect;

// A piece of an option in area coordinates, with its cut-outs moved into the area too.
struct Piece {
    Rect rect;
    std::vector<Rect> holes;
};

// Flattens both option forms into one list. The leaves of a tree option start at (0, 0), those of
// a placed tree at the tree's own x and y. Notched pieces come first, then the leaves with no
// holes; the order has no effect on the coverage check.
std::vector<Piece> pieces_of(const AreaOption& option) {
    std::vector<Piece> out;
    std::vector<Rect> leaves;
    if (const auto* tree = option.as_tree()) {
        collect_subdivision_leaves(tree->root, 0, 0, leaves);
    } else {
        const LayoutOption& layout = *option.as_layout();
        for (const NotchedPiece& n : layout.notched_pieces) {
            Piece p{{n.x, n.y, n.width, n.height}, {}};
            for (const VoidRect& c : n.cutouts) {
                // Cut-outs are stored relative to their piece, so a cut-out at x 200 in a piece at
                // x 1000 lands at 1200.
                p.holes.push_back({n.x + c.x, n.y + c.y, c.width, c.height});
            }
            out.push_back(std::move(p));
        }
        for (const PlacedTree& t : layout.placed_trees) {
            collect_subdivision_leaves(t.node, t.x, t.y, leaves);
        }
    }
    for (const Rect& r : leaves) out.push_back(Piece{r, {}});
    return out;
}

const std::array<std::optional<CutAxis>, 3> kWantedAxes{CutAxis::HORIZONTAL, CutAxis::VERTICAL,
                                                        std::nullopt};

// The comparisons include both ends, so a cell that fills the rectangle exactly counts as inside.
// Because the grid lines include the edges of all pieces, holes and voids, a cell lies wholly
// inside a rectangle or wholly outside it, and no partial overlap needs testing.
bool contains(const Rect& r, std::uint64_t x0, std::uint64_t y0, std::uint64_t x1,
              std::uint64_t y1) {
    return r.x <= x0 && x1 <= r.right() && r.y <= y0 && y1 <= r.top();
}

// The first fault of an option, or empty: every cell of the grid of all edges is covered once
// when it is solid and never when it lies in a void; every piece fits the sheet.
std::string option_fault(const AreaOption& option, const TargetArea& area,
                         const StockSheet& sheet) {
    const std::vector<Piece> pieces = pieces_of(option);
    // Starting with the area's own borders lets a strip left bare along an edge show up as a cell
    // covered zero times, even when no piece ends there.
    std::vector<std::uint64_t> xs{0, area.width};
    std::vector<std::uint64_t> ys{0, area.height};
    auto add_edges = [&](const Rect& r) {
        xs.push_back(r.x);
        xs.push_back(r.right());
        ys.push_back(r.y);
        ys.push_back(r.top());
    };
    for (const VoidRect& v : area.voids) add_edges(v.rect());
    for (const Piece& p : pieces) {
        add_edges(p.rect);
        for (const Rect& h : p.holes) add_edges(h);
        // A grained sheet may give a piece across its grain when the courses run that way.
        const bool fits = std::any_of(kWantedAxes.begin(), kWantedAxes.end(), [&](auto axis) {
            auto r = model::piece_fits_sheet_oriented(sheet, p.rect.width, p.rect.height, axis);
            // The fit check can return an error as well as a yes or no; an error counts here as
            // not fitting for that axis.
            return r && *r;
        });
        if (!fits) {
            return fmt::format("piece {}x{} does not fit the sheet", p.rect.width, p.rect.height);
        }
        // Checked before the grid pass, which skips cells beyond the area and so would not report
        // an overhanging piece.
        if (p.rect.right() > area.width || p.rect.top() > area.height) {
            return fmt::format("piece at ({}, {}) leaves the area", p.rect.x, p.rect.y);
        }
    }
    // Duplicates must go: two leaves meeting at x 600 both push 600, and the empty cell from 600
    // to 600 would lie inside both and be counted twice.
    for (auto* list : {&xs, &ys}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            if (xs[i + 1] > area.width || ys[j + 1] > area.height) continue;
            const bool in_void =
                std::any_of(area.voids.begin(), area.voids.end(), [&](const auto& v) {
                    return contains(v.rect(), xs[i], ys[j], xs[i + 1], ys[j + 1]);
                });
            int covered = 0;
            for (const Piece& p : pieces) {
                if (!contains(p.rect, xs[i], ys[j], xs[i + 1], ys[j + 1])) continue;
                const bool in_hole = std::any_of(
                    p.holes.begin(), p.holes.end(),
                    [&](const Rect& h) { return contains(h, xs[i], ys[j], xs[i + 1], ys[j + 1]); });
                // A cell in a piece's hole is not covered by that piece, but another piece may
                // still fill it, as when a placed tree sits in the notch of an L. The total must
                // then be one.
                if (!in_hole) ++covered;
            }
            // Outside a void, zero means a gap and two or more an overlap; inside a void, any
            // cover at all is a fault.
            if (covered != (in_void ? 0 : 1)) {
                return fmt::format("cell ({}, {}) covered {} times{}", xs[i], ys[j], covered,
                                   in_void ? " inside a void" : "");
            }
        }
    }
    return {};
}

// Up to three voids on a 50 mm grid that do not overlap.
std::vector<VoidRect> random_voids(std::mt19937& rng, Mm width, Mm height) {
    std::uniform_int_distribution<int> count(1, 3);
    std::vector<VoidRect> voids;
    const int wanted = count(rng);
    // The attempts are bounded, so a crowded area yields fewer voids than drawn and the loop ends
    // even when nothing more fits.
    for (int attempt = 0; attempt < 40 && static_cast<int>(voids.size()) < wanted; ++attempt) {
        const Mm w = 50 * std::uniform_int_distribution<Mm>(4, 16)(rng);
        const Mm h = 50 * std::uniform_int_distribution<Mm>(4, 16)(rng);
        if (w >= width || h >= height) continue;
        const Mm x = 50 * std::uniform_int_distribution<Mm>(0, (width - w) / 50)(rng);
        const Mm y = 50 * std::uniform_int_distribution<Mm>(0, (height - h) / 50)(rng);
        const Rect r{x, y, w, h};
        // Strict comparisons let voids touch: one ending at x 400 and another starting at 400 do
        // not overlap.
        const bool overlaps = std::any_of(voids.begin(), voids.end(), [&](const VoidRect& v) {
            return r.x < v.rect().right() && v.x < r.right() && r.y < v.rect().top() &&
                   v.y < r.top();
        });
        if (!overlaps) voids.push_back(void_rect(x, y, w, h, fmt::format("v{}", voids.size())));
    }
    return voids;
}

TEST(PanelizeAreaProperty, OptionsCoverTheSolidPartExactly) {
    int with_options = 0;
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        // The generator restarts from the seed in each round, so the seed in a failure message is
        // enough to rebuild that one area. The standard fixes the output of mt19937 but not how
        // distributions map it, so another standard library may draw other areas.
        std::mt19937 rng(seed);
        const Mm width = 100 * std::uniform_int_distribution<Mm>(12, 40)(rng);
        const Mm height = 100 * std::uniform_int_distribution<Mm>(10, 30)(rng);
        const std::vector<LayDirection> directions{LayDirection::AUTO, LayDirection::AUTO,
                                                   LayDirection::HORIZONTAL,
                                                   LayDirection::VERTICAL};
        // Members of a braced list are evaluated in the order written, so the draws for minimum
        // piece, direction, voids and L shapes follow one another from the same generator. Adding
        // or moving a draw changes the later values of a seed.
        AreaSpec spec{.width = width,
                      .height = height,
                      .min_piece_width = 50 * std::uniform_int_distribution<Mm>(2, 6)(rng),
                      .lay_direction = directions[rng() % directions.size()],
                      .voids = random_voids(rng, width, height),
                      .allow_l_shapes = rng() % 2 == 0};
        if (rng() % 3 == 0) spec.joist_spacing = 600;
        const TargetArea area = target_area(spec);
        const std::vector<StockSheet> sheets{stock_sheet(2500, 1250),
                                             stock_sheet(2440, 1220, GrainDirection::HORIZONTAL),
                                             stock_sheet(3000, 600)};
        const StockSheet& sheet = sheets[rng() % sheets.size()];
        const CuttingMode mode = rng() % 2 == 0 ? CuttingMode::FREE_CUT : CuttingMode::GUILLOTINE;

        auto options = panelize_area(sheet, area, mode, std::nullopt, CourseAlignmentMode::NONE);
        // A refusal is a permitted outcome for a random area and is not examined; the count after
        // the loop keeps refusals from emptying the test.
        if (!options) continue;
        ++with_options;
        EXPECT_LE(options->size(), kMaxAreaOptions) << "seed " << seed;
        for (std::size_t i = 0; i < options->size(); ++i) {
            EXPECT_EQ(option_fault((*options)[i], area, sheet), "")
                << "seed " << seed << ", option " << i;
        }
    }
    // The draw must leave enough areas that can be cut for the check to mean something.
    EXPECT_GE(with_options, 30);
}

}  // namespace
}  // namespace korva::panelizer
