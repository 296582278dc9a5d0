/*
 * Checks the steps that turn option lists into genes and back. A gene is an index into the option
 * list of its area, and the functions work on a half-open range of areas. Options are first
 * filtered, then genes come from a bit mask, from random draws or from two parents, and at last
 * they are looked up as options again. Bad input comes back as an error text, and the random tests
 * follow the generator's state to pin down the draws.
 */
#include "json/result.hpp"
#include "solver/ga_cascade/gene_lists.hpp"

#include <gtest/gtest.h>

namespace korva::ga_cascade {
namespace {

using panelizer::AreaOption;
using panelizer::LayoutOption;
using panelizer::SubdivisionNode;

// The side length serves as the option's identity, so comparing two options shows whether the
// right one was picked.
AreaOption tree(Mm w) {
    return AreaOption::tree(SubdivisionNode::leaf(w, w));
}

OptionLists options_of_sizes(std::initializer_list<std::size_t> sizes) {
    OptionLists out;
    // The width runs on across the areas, so no two options are equal: sizes {3, 2} give sides 1,
    // 2, 3 and then 4, 5.
    Mm w = 1;
    for (std::size_t n : sizes) {
        std::vector<AreaOption> area;
        for (std::size_t i = 0; i < n; ++i) area.push_back(tree(w++));
        out.push_back(std::move(area));
    }
    return out;
}

OffcutSheet offcut(std::string id, Mm width, Mm height, Mm quantity) {
    OffcutSheet o;
    o.id = std::move(id);
    o.width = width;
    o.height = height;
    o.quantity = quantity;
    return o;
}

// One zero among width, height and quantity is enough to drop an offcut. The 1 x 1 entry stays, so
// no smallest size applies here, and the input order is kept.
TEST(OffcutPool, KeepsOffcutsWithSizeAndQuantity) {
    const std::vector<OffcutSheet> offcuts{offcut("a", 600, 400, 2), offcut("b", 0, 400, 2),
                                           offcut("c", 600, 0, 2), offcut("d", 600, 400, 0),
                                           offcut("e", 1, 1, 1)};
    const auto pool = offcut_pool(offcuts);
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[0], (OffcutPoolEntry{offcuts[0], 2}));
    EXPECT_EQ(pool[1], (OffcutPoolEntry{offcuts[4], 1}));
}

TEST(CollectIndexList, TreesAndPlainLayouts) {
    LayoutOption plain;
    plain.placed_trees.push_back({0, 0, SubdivisionNode::leaf(5, 5)});
    LayoutOption aligned = plain;
    aligned.course_aligned = true;
    LayoutOption notched;
    notched.notched_pieces.push_back({{}, 0, 0, 5, 5});
    const OptionLists in{{tree(1), aligned, plain, notched, tree(2)}, {notched}};
    // The course-aligned copy and the notched layouts fall out, while the rest keep their order.
    // An area that loses all its options stays as an empty list, so that area indices still match.
    const OptionLists out = collect_index_list(in);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (std::vector<AreaOption>{tree(1), plain, tree(2)}));
    EXPECT_TRUE(out[1].empty());
}

// Bit i of the mask is the gene of area i: mask 5 is binary 101 and gives {1, 0, 1}.
TEST(CollectSelectedIndices, EveryMaskOfThreeAreas) {
    const OptionLists options = options_of_sizes({2, 2, 2});
    const std::vector<GeneList> expected{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (std::uint64_t mask = 0; mask < 8; ++mask) {
        auto genes = collect_selected_indices({0, 3}, mask, 3, options);
        ASSERT_TRUE(genes.has_value());
        EXPECT_EQ(*genes, expected[mask]) << mask;
    }
}

TEST(CollectSelectedIndices, LimitAndSingleOption) {
    const OptionLists options = options_of_sizes({2, 1, 3, 2});
    // Area 1 has one option: 1 mod 1 = 0. Area 3 lies beyond k = 3.
    auto genes = collect_selected_indices({0, 4}, 0xF, 3, options);
    ASSERT_TRUE(genes.has_value());
    EXPECT_EQ(*genes, (GeneList{1, 0, 1, 0}));
    // A sub-range keeps the areas' own bit positions.
    auto tail = collect_selected_indices({2, 4}, 0x4, 4, options);
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(*tail, (GeneList{1, 0}));
}

TEST(GeneLists, FailuresAreValues) {
    const OptionLists with_empty = options_of_sizes({2, 0});
    solver::Xoshiro256pp rng = solver::Xoshiro256pp::from_seed(1);
    const auto before = rng.state();
    struct Case {
        std::string_view name;
        Result<GeneList> result;
        std::string_view error;
    };
    // The cases share one generator. Area 0 of with_empty has two options, so a draw made before
    // area 1 was found empty would show in the state compared below.
    const Case cases[] = {
        {"selected, empty list", collect_selected_indices({0, 2}, 3, 2, with_empty),
         "cannot sample empty range"},
        {"population, empty list", collect_initial_population({0, 2}, with_empty, rng),
         "cannot sample empty range"},
        {"population, range past the areas", collect_initial_population({0, 3}, {{tree(1)}}, rng),
         "area index 1 out of range for 1 areas"},
        {"offspring, short second parent", collect_offspring({0, 3}, {1, 2, 3}, {1, 2}, rng),
         "gene index 2 out of range for 2 genes"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result.has_value()) << c.name;
        EXPECT_EQ(c.result.error(), c.error) << c.name;
    }
    // Nothing was drawn on the way to a failure.
    EXPECT_EQ(rng.state(), before);

    // Gene 0 has no last option to fall back on when the list is empty, so this must fail.
    auto child = collect_child_genes({0, 2}, {0, 0}, with_empty);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "cannot sample empty range");
    auto short_genes = collect_child_genes({0, 2}, {0}, options_of_sizes({1, 1}));
    ASSERT_FALSE(short_genes.has_value());
    EXPECT_EQ(short_genes.error(), "gene index 1 out of range for 1 genes");
}

TEST(CollectInitialPopulation, OneIndexPerAreaInOrder) {
    const OptionLists options = options_of_sizes({10, 3, 1});
    solver::Xoshiro256pp rng = solver::Xoshiro256pp::from_seed(42);
    solver::Xoshiro256pp replay = solver::Xoshiro256pp::from_seed(42);
    auto genes = collect_initial_population({0, 3}, options, rng);
    ASSERT_TRUE(genes.has_value());
    // A braced list is evaluated from left to right, so the replay draws below 10, 3 and 1 in area
    // order.
    const GeneList expected{*replay.index_below(10), *replay.index_below(3),
                            *replay.index_below(1)};
    EXPECT_EQ(*genes, expected);
    // Equal states mean that the area with one option also uses the generator just as
    // index_below(1) does.
    EXPECT_EQ(rng.state(), replay.state());
    // The first draw of seed 42 below 10 (see xoshiro_reference.py).
    EXPECT_EQ((*genes)[0], 1u);
}

TEST(CollectOffspring, CoinPicksTheSecondParent) {
    solver::Xoshiro256pp rng = solver::Xoshiro256pp::from_seed(42);
    // Seed 42's first coins: 0, 0, 0, 1, 1, 0 (see xoshiro_reference.py).
    auto child = collect_offspring({0, 6}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, rng);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(*child, (GeneList{0, 0, 0, 4, 5, 0}));
    // An empty range reads no gene, so empty parents are no error.
    auto empty = collect_offspring({2, 2}, {}, {}, rng);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(CollectChildGenes, GenePastTheEndTakesTheLast) {
    const OptionLists options = options_of_sizes({3, 2});
    // Gene 5 in a list of three becomes index 2; gene 1 is in range and stays.
    auto child = collect_child_genes({0, 2}, {5, 1}, options);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(*child, (std::vector<AreaOption>{options[0][2], options[1][1]}));
}

}  // namespace
}  // namespace korva::ga_cascade
