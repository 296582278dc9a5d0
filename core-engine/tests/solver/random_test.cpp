/*
 * Pins the solver's random generator to fixed numbers, so that a change in seeding, in the output
 * function or in the way draws become indices, coins, floats and events fails here. The checks
 * start from a known state or seed and compare the produced values, the state left behind, or
 * both. The state matters as much as the values, because one extra or missing draw shifts what
 * follows in the stream.
 */
#include "solver/random.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace korva::solver {
namespace {

// Expected values printed by xoshiro_reference.py beside this file.

std::vector<std::uint64_t> first_outputs(Xoshiro256pp g, std::size_t n) {
    // The generator is passed by value, so the draws advance a copy and the caller's generator
    // stays where it was.
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(g.next());
    return out;
}

// Bypasses seeding, so a failure here points at the generator step itself. The first output can be
// checked by hand: 1 + 4 = 5, rotated left by 23 bits is 0x2800000, plus the first state word 1
// gives 0x2800001.
TEST(Xoshiro256pp, PublishedStateOneTwoThreeFour) {
    EXPECT_EQ(
        first_outputs(Xoshiro256pp::from_state({1, 2, 3, 4}), 6),
        (std::vector<std::uint64_t>{0x0000000002800001, 0x0000000003800067, 0x000CC00003800067,
                                    0x000CC201994400B2, 0x8012A2019AC433CD, 0x8A69978ACDEE33BA}));
}

// State and outputs are compared separately to tell a fault in the seed expansion from one in the
// step. Seed 0 must expand to a state that is not all zero, because xoshiro would stay at zero
// from there.
TEST(Xoshiro256pp, SeedExpansionAndFirstOutputs) {
    struct Case {
        std::uint64_t seed;
        Xoshiro256pp::State state;
        std::vector<std::uint64_t> outputs;
    };
    const Case cases[] = {
        {0,
         {0x45CDB581F973F2EC, 0xAD6CAD067346F087, 0x67E71733E3A3D0D0, 0xFE7D8AD772EA9BF2},
         {0x7283E4C96896188C, 0x706B7F2DE031BF37, 0xFAD96EA1180D0E12, 0x76509766802E6373,
          0xE5A6F8869EB40F35, 0xF16528FF4AACE975}},
        // The driver's seed when the request gives none.
        {0xA5A55A5A12345678,
         {0xF0B2F7223A9CB6CC, 0x577B896742DF76F2, 0xCE29D70B06035689, 0x7F1B15D9525905DB},
         {0x6E7972008E549DD2, 0x2CF144E024EE61AD, 0xE6D492CDC60287B0, 0xBD9761F6B588AD00,
          0x75473061C68591CB, 0xDDA2E3BAD7B92093}},
        {42,
         {0x0A3D32587BA18FA4, 0xB8140169CCA1B8EA, 0x54F7B41875C88C2B, 0xF220DFE4A16E448D},
         {0x28CBBA42949FBEAD, 0x4DE30CE5D48E3F2E, 0x4BAA256270B580A1, 0xBA82C370A143ECFD,
          0x8A0D75881F9E9E93, 0x26AA5C9A1874638B}},
    };
    for (const Case& c : cases) {
        const Xoshiro256pp g = Xoshiro256pp::from_seed(c.seed);
        EXPECT_EQ(g.state(), c.state) << c.seed;
        EXPECT_EQ(first_outputs(g, c.outputs.size()), c.outputs) << c.seed;
    }
}

TEST(Xoshiro256pp, SameSeedSameSequence) {
    EXPECT_EQ(first_outputs(Xoshiro256pp::from_seed(7), 100),
              first_outputs(Xoshiro256pp::from_seed(7), 100));
    EXPECT_NE(first_outputs(Xoshiro256pp::from_seed(7), 4),
              first_outputs(Xoshiro256pp::from_seed(8), 4));
}

// The expected indices fit the whole part of output * n / 2^64 with some outputs skipped. For seed
// 42 and n = 10 the first output is about 0.159 of the range and gives 1. The third, about 0.296,
// would give 2 but is passed over, and the fourth, about 0.729, gives the 7.
TEST(Xoshiro256pp, IndexBelowMatchesReference) {
    struct Case {
        std::uint64_t n;
        std::vector<std::uint64_t> indices;
    };
    const Case cases[] = {
        {10, {1, 3, 7, 5, 1, 3, 4, 0}},
        {3, {0, 2, 1, 0, 1, 0, 0, 0}},
        // Half the outputs are rejected for this n.
        {(1ULL << 63) + 1,
         {2806171870943453079ULL, 6719759563268159103ULL, 4973868189718892362ULL,
          4236265086498739428ULL}},
    };
    for (const Case& c : cases) {
        Xoshiro256pp g = Xoshiro256pp::from_seed(42);
        std::vector<std::uint64_t> got;
        // Dereferencing is fine because no n in the table is 0, the input that yields nullopt.
        for (std::size_t i = 0; i < c.indices.size(); ++i) got.push_back(*g.index_below(c.n));
        EXPECT_EQ(got, c.indices) << c.n;
    }
}

TEST(Xoshiro256pp, IndexBelowOneStillDraws) {
    Xoshiro256pp g = Xoshiro256pp::from_seed(42);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.index_below(1), 0u);
    // This is neither the fifth nor the sixth output listed for seed 42 above, so the four calls
    // used up more than four outputs. A shortcut that returns 0 without drawing would change later
    // results.
    EXPECT_EQ(g.next(), 0x518289E7CEDFCDABULL);
}

TEST(Xoshiro256pp, IndexBelowZeroDrawsNothing) {
    Xoshiro256pp g = Xoshiro256pp::from_seed(42);
    EXPECT_EQ(g.index_below(0), std::nullopt);
    EXPECT_EQ(g.small_range(2, 0), std::nullopt);
    EXPECT_EQ(g.state(), Xoshiro256pp::from_seed(42).state());
}

// A coin is the top bit of one output: for seed 42 the fourth and fifth outputs begin with 0xB and
// 0x8 and give the first two heads.
TEST(Xoshiro256pp, CoinSmallRangeAndFloat) {
    Xoshiro256pp coins = Xoshiro256pp::from_seed(42);
    std::vector<int> flips;
    for (int i = 0; i < 12; ++i) flips.push_back(coins.coin() ? 1 : 0);
    EXPECT_EQ(flips, (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));

    Xoshiro256pp small = Xoshiro256pp::from_seed(42);
    std::vector<std::uint32_t> values;
    // The arguments are the lowest value and the number of values, so the results are the indices
    // for n = 3 above plus 2.
    for (int i = 0; i < 8; ++i) values.push_back(*small.small_range(2, 3));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{2, 4, 3, 2, 3, 2, 2, 2}));

    Xoshiro256pp floats = Xoshiro256pp::from_seed(42);
    EXPECT_DOUBLE_EQ(floats.unit_float(), 0.15935863614561085);
    EXPECT_DOUBLE_EQ(floats.unit_float(), 0.30424576388446034);
    EXPECT_DOUBLE_EQ(floats.unit_float(), 0.295564972432393);
}

// The threshold is p * 2^64, so 0.75 gives 0xC000000000000000. The values from 0.65 down show the
// rounding of a double, which has 53 significant bits. From 1 upwards the product no longer fits
// and is capped at the maximum; negative numbers and NaN give 0.
TEST(Xoshiro256pp, EventThresholds) {
    struct Case {
        double p;
        std::uint64_t threshold;
    };
    const Case cases[] = {
        {0.75, 0xC000000000000000ULL},
        {0.65, 0xA666666666666800ULL},
        {0.6, 11068046444225730560ULL},
        {0.45, 0x7333333333333400ULL},
        {0.4, 7378697629483821056ULL},
        {0.35, 0x5999999999999800ULL},
        {0.15, 0x2666666666666600ULL},
        {0.0, 0},
        {-1.0, 0},
        {1.0, UINT64_MAX},
        {2.0, UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(Xoshiro256pp::event_threshold(c.p), c.threshold) << c.p;
    EXPECT_EQ(Xoshiro256pp::event_threshold(std::numeric_limits<double>::quiet_NaN()), 0u);
}

TEST(Xoshiro256pp, EventThreeQuartersIsTopTwoBitsNotBothSet) {
    Xoshiro256pp events = Xoshiro256pp::from_seed(3);
    Xoshiro256pp raw = Xoshiro256pp::from_seed(3);
    for (int i = 0; i < 64; ++i) {
        // A draw below 0xC000000000000000 is one whose top two bits are not 11. The generators
        // stay in step only if an event uses exactly one output.
        const bool expected = (raw.next() >> 62) != 3;
        EXPECT_EQ(events.event(0.75), expected) << i;
    }
    Xoshiro256pp always = Xoshiro256pp::from_seed(3);
    EXPECT_TRUE(always.event(1.0));
    EXPECT_FALSE(always.event(0.0));
}

}  // namespace
}  // namespace korva::solver
