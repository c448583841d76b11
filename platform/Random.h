// The program-wide random generator behind Random(n): one PCG32 stream, seeded from the clock
// by Randomize() and by tests and the renderer through RandSeed(). A seeded run draws the
// same numbers on every machine. User-interface thread only.
#pragma once

#include <cstdint>

// Uniform integer in 0..n-1 (unbiased); 0 when n <= 0, which still takes one draw.
int32_t Random(int32_t n);

// Seeds the generator from the clock.
void Randomize();

// Seeds the generator with a fixed value: the same seed gives the same draws.
void RandSeed(uint64_t seed);
