/*
 * Reduces SampleCopy to a crossing count and a level averaged over the ring; LevelSum is a running
 * sum, so it and the ring slots must change together.
 */
#include "app/Analysis.h"

void TAnalysis::InitAnalysis() {
    LevelRingLength = 2;
    UpperThreshold = 255;
    LowerThreshold = -255;
    Level = 4;
}

void TAnalysis::ResetAnalysis() {
    LevelSum = 0;
    Armed = true;
    for (int i = 1; i <= LevelRingLength; ++i) LevelRing[i - 1] = 0;
    LevelIndex = 1;
}

void TAnalysis::AnalyseBuffer() {
    uint32_t peak = 0;
    int32_t count = 0;
    for (int16_t s : SampleCopy) {
        if (s >= 0 && static_cast<uint32_t>(s) > peak) peak = static_cast<uint32_t>(s);
        // Ripple between the thresholds counts nothing: samples 300, 100, 400, -300, 300 give two
        // crossings.
        if (s > UpperThreshold && Armed) {
            ++count;
            Armed = false;
        } else if (s < LowerThreshold && !Armed) {
            Armed = true;
        }
    }
    Crossings = count;
    // (peak shr 7) is 0..255 and count at most 256, so the activity is 0..2040.
    const uint32_t activity = ((peak >> 7) * static_cast<uint32_t>(count)) >> 5;
    // The slot written next holds the oldest value; after a reset, activities 10, 20, 40 give
    // levels 5, 15, 30.
    int16_t& slot = LevelRing[LevelIndex - 1];
    LevelSum = static_cast<int16_t>(LevelSum - slot + static_cast<int16_t>(activity));
    slot = static_cast<int16_t>(activity);
    ++LevelIndex;
    if (LevelIndex > LevelRingLength) LevelIndex = 1;
    Level = LevelSum / LevelRingLength;
}
