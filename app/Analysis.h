// Sound analysis of a listening session: reduces each captured buffer (its first 512 samples)
// to an activity Level, smoothed over the last two buffers, and a count of upward wave
// Crossings with hysteresis. One TAnalysis belongs to each session model (PatternSession) and
// lives as long as it; only the user-interface thread touches it
// (the buffer event fills SampleCopy and analyses it, then the engine reads Level and
// Crossings).
#pragma once

#include <cstdint>

constexpr int kAnalysedSamples = 512; // the first 1024 bytes of each buffer

class TAnalysis {
public:
    // Sets the fixed constants and start values (thresholds +-255, two slots, Level 4), as the
    // session does when it is made.
    void InitAnalysis();

    // Empties the smoothing and arms the crossing counter; run at every Start.
    void ResetAnalysis();

    // Analyses SampleCopy: sets Crossings, advances the level ring and sets Level.
    void AnalyseBuffer();

    int16_t SampleCopy[kAnalysedSamples] = {};
    int16_t UpperThreshold = 255;  // a sample above it counts a crossing when armed
    int16_t LowerThreshold = -255; // a sample below it re-arms the counter
    bool Armed = true;             // hysteresis state, carried from buffer to buffer
    int32_t Crossings = 0;         // upward crossings of the last buffer
    int16_t LevelRing[8] = {};     // scaled activity of the last buffers
    int16_t LevelRingLength = 2;   // slots in use (2)
    int16_t LevelIndex = 1;        // 1-based slot written next
    int16_t LevelSum = 0;          // sum of the used slots
    int32_t Level = 4;             // smoothed activity of the last buffer
};
