/*
 * Checks the random moves that the search applies to a subdivision tree, and the lengths it may
 * move joints to. A move edits the tree in place, draws from the caller's generator and returns
 * whether it did anything. The tests run over many seeds and hold the moves to two rules: the tree
 * keeps the size of its area, and studs behind the pieces forbid certain changes. The shift test
 * also fixes the exact sequence of draws, since a plan for a given seed depends on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "panelizer/tree_shape.hpp"
#include "solver/search.hpp"
#include "solver/search_lengths.hpp"

namespace korva::solver {
namespace {

using panelizer::SubdivisionNode;

// A sheet without grain and larger than the pieces used below, so neither grain nor sheet size
// gets in the way of a move.
StockSheet free_sheet() {
    StockSheet s;
    s.id = "S";
    s.width = 2500;
    s.height = 1250;
    s.grain_direction = GrainDirection::NONE;
    return s;
}

TargetArea area(Mm w, Mm h) {
    TargetArea a;
    a.id = "A1";
    a.quantity = 1;
    a.width = w;
    a.height = h;
    a.min_piece_width = 200;
    return a;
}

// The two widths add up to 2400, matching the 2400x1000 area that the tests pair it with.
SubdivisionNode row_of_two() {
    return SubdivisionNode::row({SubdivisionNode::leaf(1200, 1000), SubdivisionNode::leaf(1200, 1000)});
}

// Row of two 1200 leaves, minimum 200, candidate length 800: the 0.6 event takes 800, else a
// step from the table. The draws are replayed on a twin generator.
TEST(SearchMoves, ShiftJointTakesACandidateLengthOrAStep) {
    // The order must match the table of the move, because the twin's draw is used as an index into
    // it. The type is signed so that negative steps can be added to 1200 before the cast.
    const std::int64_t steps[] = {25, -25, 50, -50, 100, -100};
    for (std::uint64_t seed = 0; seed < 24; ++seed) {
        Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
        // Copied before the move runs, so both generators start from the same state.
        Xoshiro256pp twin = rng;
        SubdivisionNode tree = row_of_two();
        ASSERT_TRUE(apply_search_move(SearchMove::ShiftJoint, tree,
                                      {.area = area(2400, 1000),
                                       .sheet = free_sheet(),
                                       .alternatives = {},
                                       .candidate_lengths = {800},
                                       .rng = rng}));
        // A choice among one still draws, so it has to be replayed or the twin would fall out of
        // step. The order is joint, event, then length or step.
        twin.index_below(1);  // the leaf: the only joint
        Mm first = 0;
        if (twin.event(0.6)) {
            twin.index_below(1);
            first = 800;
        } else {
            first = static_cast<Mm>(1200 + steps[*twin.index_below(6)]);
        }
        const auto& children = tree.as_split()->children;
        EXPECT_EQ(children[0].as_leaf()->width, first) << seed;
        // What one leaf gains the other loses: a first width of 800 leaves 1600, and a step of -25
        // gives 1175 and 1225.
        EXPECT_EQ(children[1].as_leaf()->width, 2400 - first) << seed;
        // Equal states show that the move made no draws beyond the replayed ones, even where the
        // widths agree by chance.
        EXPECT_EQ(rng.state(), twin.state()) << seed;
    }
}

// With studs behind the pieces the joints along the studs never move and widths are never halved.
TEST(SearchMoves, VerticalJoistsKeepRowJointsAndWidths) {
    TargetArea studs = area(2400, 1000);
    studs.joist_spacing = 600;
    // The studs run vertically, so the joint between two leaves of a row lies along them and has
    // to stay on its stud.
    studs.joist_axis = CutAxis::VERTICAL;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
        SubdivisionNode row = row_of_two();
        EXPECT_FALSE(apply_search_move(SearchMove::ShiftJoint, row,
                                       {.area = studs,
                                        .sheet = free_sheet(),
                                        .alternatives = {},
                                        .candidate_lengths = {800},
                                        .rng = rng}));
        EXPECT_FALSE(apply_search_move(SearchMove::SplitEvenly, row,
                                       {.area = studs,
                                        .sheet = free_sheet(),
                                        .alternatives = {},
                                        .candidate_lengths = {},
                                        .rng = rng}));
        SubdivisionNode leaf = SubdivisionNode::leaf(1200, 1000);
        // The result is not required to be true, because whether the leaf is halved may depend on
        // the seed. When it is, the node itself turns from a leaf into a split.
        if (apply_search_move(SearchMove::MergeOrHalve, leaf,
                              {.area = studs,
                               .sheet = free_sheet(),
                               .alternatives = {},
                               .candidate_lengths = {},
                               .rng = rng})) {
            ASSERT_NE(leaf.as_split(), nullptr);
            EXPECT_FALSE(leaf.as_split()->along_x) << seed;  // halved in height only
        }
    }
}

TEST(SearchMoves, SplitCopyAndSwapKeepTheTreeSize) {
    const TargetArea a = area(2400, 1000);
    for (std::uint64_t seed = 0; seed < 32; ++seed) {
        Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
        for (SearchMove move : {SearchMove::SplitEvenly, SearchMove::MergeOrHalve, SearchMove::CopySibling}) {
            // Rebuilt for each move, so that all three start from the same shape: a leaf beside a
            // column of two, which offers a sibling to copy and a split to merge. The generator
            // runs on between the moves.
            SubdivisionNode tree = SubdivisionNode::row(
                {SubdivisionNode::leaf(1200, 1000), SubdivisionNode::column({SubdivisionNode::leaf(1200, 500),
                                                                             SubdivisionNode::leaf(1200, 500)})});
            // The return value is ignored on purpose: the size must hold whether or not the move
            // found something to change.
            apply_search_move(move, tree,
                              {.area = a,
                               .sheet = free_sheet(),
                               .alternatives = {},
                               .candidate_lengths = {},
                               .rng = rng});
            EXPECT_EQ(panelizer::subdivision_size(tree), (panelizer::TreeSize{2400, 1000})) << seed;
        }
    }
    Xoshiro256pp rng = Xoshiro256pp::from_seed(5);
    SubdivisionNode tree = row_of_two();
    // The one alternative equals the current tree, so there is nothing to swap to and the move
    // reports false. With a second, different tree in the list below it reports true.
    EXPECT_FALSE(apply_search_move(SearchMove::SwapAlternative, tree,
                                   {.area = a,
                                    .sheet = free_sheet(),
                                    .alternatives = {row_of_two()},
                                    .candidate_lengths = {},
                                    .rng = rng}));
    const std::vector<SubdivisionNode> two{SubdivisionNode::leaf(2400, 1000), row_of_two()};
    EXPECT_TRUE(apply_search_move(SearchMove::SwapAlternative, tree,
                                  {.area = a,
                                   .sheet = free_sheet(),
                                   .alternatives = two,
                                   .candidate_lengths = {},
                                   .rng = rng}));
}

TEST(SearchMoves, CandidateLengthsFromOffcutsAndPanels) {
    SolverCandidate c;
    c.offcut_sizes = {{600, 400}};
    c.priority_panel_sizes = {{1200, 300}};
    StockSheet s = free_sheet();
    s.kerf = 4;
    // With kerf 4 the sheet sides give 2500 - 4 - 600 = 1896, 2500 - 4 - 400 = 2096, 1250 - 4 -
    // 600 = 646 and 1250 - 4 - 400 = 846. The result is sorted and 600 appears once, though the
    // base, the offcut and the halved panel all supply it. The base length 100 stays although it
    // is below the minimum 200.
    const std::vector<Mm> got = search_candidate_lengths({100, 600}, c, {s}, 200);
    // Base, the offcut's sides, the sheet sides less kerf and offcut side, 1200 / 2 (300 is not
    // more than twice the minimum).
    EXPECT_EQ(got, (std::vector<Mm>{100, 400, 600, 646, 846, 1896, 2096}));
}

}  // namespace
}  // namespace korva::solver
