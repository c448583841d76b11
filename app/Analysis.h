// Sound analysis of the main window's unit: reduces each captured buffer (its first 512
// samples) to an activity Level, smoothed over the last two buffers, and a count of upward
// wave Crossings with hysteresis. The state is program-wide and lives for the whole run;
// only the user-interface thread touches it (the buffer event, then the engine reads Level
// and Crossings).
#pragma once

#include <cstdint>

constexpr int kAnalysedSamples = 512; // the first 1024 bytes of each buffer

extern int16_t SampleCopy[kAnalysedSamples];
extern int16_t UpperThreshold;  // 255: a sample above it counts a crossing when armed
extern int16_t LowerThreshold;  // -255: a sample below it re-arms the counter
extern bool Armed;              // hysteresis state, carried from buffer to buffer
extern int32_t Crossings;       // upward crossings of the last buffer
extern int16_t LevelRing[8];    // scaled activity of the last buffers
extern int16_t LevelRingLength; // slots in use (2)
extern int16_t LevelIndex;      // 1-based slot written next
extern int16_t LevelSum;        // sum of the used slots
extern int32_t Level;           // smoothed activity of the last buffer

// Sets the fixed constants and start values (thresholds +-255, two slots, Level 4), as the
// main window does when it is created.
void InitAnalysis();

// Empties the smoothing and arms the crossing counter; run at every Start.
void ResetAnalysis();

// Analyses SampleCopy: sets Crossings, advances the level ring and sets Level.
void AnalyseBuffer();
