/*
 * One generator state feeds the draws: Random() scales a 32-bit output to 0..n-1, while
 * Randomize() and RandSeed() restart the sequence through the same Seed(), from the clock or from
 * a given value.
 */
#include "platform/Random.h"

#include <chrono>

namespace {

struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    static constexpr uint64_t kInc = 0xda3e39cb94b95bdbULL;

    uint32_t Next() {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + kInc;
        auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<uint32_t>(old >> 59u);
        // The mask keeps the left shift below 32: with rot 0 both shifts are 0 and the value
        // passes unchanged.
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
    }
    void Seed(uint64_t seed) {
        state = 0;
        Next();
        state += seed;
        Next();
    }
};

Pcg32 gen;

} // namespace

int32_t Random(int32_t n) {
    if (n <= 0) {
        gen.Next(); // an empty range still takes its draw, so later draws keep their order
        return 0;
    }
    // Lemire's multiply-and-reject keeps every value equally likely.
    auto range = static_cast<uint32_t>(n);
    uint64_t m = uint64_t{gen.Next()} * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        // For n = 10 this is 4294967286 % 10 = 6: low words 0..5 are drawn again, which leaves
        // each result equally many draws.
        uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = uint64_t{gen.Next()} * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int32_t>(m >> 32);
}

void Randomize() {
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    gen.Seed(static_cast<uint64_t>(now));
}

void RandSeed(uint64_t seed) {
    gen.Seed(seed);
}
