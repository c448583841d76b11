// A listening session without the windows: the engine on a picture of the screen's size,
// fed one buffer of 1470 samples at a time through the same steps as the main window's
// captured buffers (CountBuffer, MakeFrame below), started by the same BeginSession. It owns
// what the main window owns for the engine (the working copy, the analysis, the frame-pacing
// counters) and applies a configuration the way the panel's controls do (each value set on
// its control, brought into the control's range; the control's handler runs only when its
// value changes); a test applies the same configurations both ways and compares the pictures.
// The offline renderer drives it from a WAV file; a capture can drive it with live buffers.
// User-interface thread only.
#pragma once

#include "app/Analysis.h"
#include "engine/PatternEngine.h"
#include "engine/PatternTypes.h"

#include <QImage>

#include <cstdint>
#include <optional>

constexpr int kBufferSamples = 1470; // one thirtieth of a second at 44100 Hz

// The steps of a listening session that the main window and the offline renderer share, so the
// two cannot drift apart.
// Start's set-up of the engine: the level ring emptied, the generator seeded (from the clock
// without a seed), CurrentConfig's settings applied to the engine.
void BeginSession(TPatternEngine& Engine, TAnalysis& Analysis, std::optional<uint64_t> Seed);
// An accepted buffer, before it goes back to the device: counted (Backlog, and AlternationTicks
// while alternation is on) and its first 512 samples copied for the analysis.
void CountBuffer(TPatternHost& Host, TAnalysis& Analysis, const int16_t* Samples);
// The counting alone, for an owner that copies the samples itself (the main window copies
// them as it hands the buffer back to the device).
void CountBuffer(TPatternHost& Host);
// After it went back: the copy analysed, the level floored at 2, the next frame made.
void MakeFrame(TPatternEngine& Engine, TAnalysis& Analysis);

// The engine's view of the main window without a window: the two check boxes as fields, its
// own working copy CurrentConfig, the analysis and the pacing counters; no message loop, no
// screen.
class TSessionHost : public TPatternHost {
public:
    bool Alternation = false;    // "Чередование узоров"
    bool FixedLineWidth = false; // "Фиксированная толщина линий"

    bool AlternationOn() const override { return Alternation; }
    bool FixedLineWidthOn() const override { return FixedLineWidth; }
    const TConfigRecord& Config() const override { return CurrentConfig; }
    int32_t Level() const override { return Analysis.Level; }
    int32_t Crossings() const override { return Analysis.Crossings; }
    int32_t& Backlog() override { return BacklogCount; }
    int32_t& AlternationTicks() override { return AlternationTickCount; }
    int32_t MaxLineWidth() const override { return MaxWidth; }

    // Frame pacing and the line-width limit (lineWidthSpin's form default).
    int32_t BacklogCount = 0;
    int32_t AlternationTickCount = 0;
    int32_t MaxWidth = 10;
    TConfigRecord CurrentConfig{};
    TAnalysis Analysis;
};

// The panel controls a configuration is applied through, with their values: the form
// defaults until a configuration is applied. The two check boxes the engine reads are the
// host's fields.
struct TPanelControls {
    int32_t Sensitivity = 7; // sensitivitySlider, 1..7
    bool FullScreen = true;  // fullScreenCheck
    int32_t Overlap = 15;    // overlapBar, 0..30
    int32_t PatternTime = 2; // patternTimeSpin, 2..3600
    int32_t LineWidth = 10;  // lineWidthSpin, 1..20
};

class TSession {
public:
    // The main window's and the pattern window's start-up: analysis constants, engine start
    // values on a black width x height picture, symmetry I and the lines' preset, with working
    // as the working copy (the program's is the chosen configuration of the list then).
    TSession(int width, int height, const TConfigRecord& working);

    // Applies record as choosing a configuration does: CurrentConfig := record, the figure
    // kind and symmetry buttons (a kind outside 0..5 or an order outside 1..10 is brought to
    // the nearest button), the preset, then sensitivity, full screen, overlap, alternation,
    // display time, fixed width and line width, each set on its control within the control's
    // range. A control whose value changes passes it on and writes it into CurrentConfig; one
    // that already shows that value leaves CurrentConfig as the record has it.
    void ApplyConfig(const TConfigRecord& record);

    // Start: empties the level ring, seeds the generator (from the clock without a seed),
    // applies CurrentConfig to the engine and shows the pattern (black picture, running).
    void Start(std::optional<uint64_t> seed);

    // One accepted buffer of kBufferSamples samples.
    void TakeBuffer(const int16_t* samples);

    TSessionHost Host;
    TPanelControls Controls;
    QImage Picture;
    TPatternEngine Engine;
};
