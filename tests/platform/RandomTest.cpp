/*
 * Checks the seeded generator: RandSeed fixes the sequence that the following Random(n) calls draw
 * from, and a draw lies in 0 to n - 1. The generator's state is shared, so each test seeds it
 * before drawing.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(Random, SameSeedGivesSameDraws) {
    std::vector<int32_t> a, b;
    RandSeed(42);
    for (int i = 0; i < 100; ++i) a.push_back(Random(1000));
    RandSeed(42);
    for (int i = 0; i < 100; ++i) b.push_back(Random(1000));
    EXPECT_EQ(a, b);
    RandSeed(43);
    std::vector<int32_t> c;
    for (int i = 0; i < 100; ++i) c.push_back(Random(1000));
    EXPECT_NE(a, c);
}

TEST(Random, StaysInRangeAndCoversIt) {
    RandSeed(7);
    for (int32_t n : {1, 2, 3, 7, 10, 1000}) {
        std::vector<int> hits(static_cast<size_t>(n), 0);
        // With 200 draws per value, a fair generator misses a given value with a chance of at most
        // e^-200.
        for (int i = 0; i < 200 * n; ++i) {
            int32_t r = Random(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
            ++hits[static_cast<size_t>(r)];
        }
        for (int h : hits) EXPECT_GT(h, 0) << "n=" << n;
    }
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
}

TEST(Random, EmptyRangeTakesItsDraw) {
    RandSeed(9);
    Random(100);
    const int32_t second = Random(100);
    // Starting over shows that Random(0) used up one step.
    RandSeed(9);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(100), second);
}

TEST(Random, RoughlyUniform) {
    RandSeed(1);
    std::array<int, 4> hits{};
    for (int i = 0; i < 40000; ++i) ++hits[static_cast<size_t>(Random(4))];
    for (int h : hits) EXPECT_NEAR(h, 10000, 500);
}
