// What the kaleidoscope engine reads from its session, as a narrow interface: the two check
// boxes it consults at each use, the working configuration, the analysis results and the
// frame-pacing counters, and the two steps of a frame that belong to the event loop and the
// screen (letting pending events run once, bringing the frame to the screen). The session
// model implements it, for the program and for the offline renderer alike.
// User-interface thread only.
#pragma once

#include "engine/PatternTypes.h"

#include <cstdint>

class TPatternHost {
public:
    virtual ~TPatternHost() = default;

    virtual bool AlternationOn() const = 0; // "Чередование узоров"
    virtual bool FixedLineWidthOn() const = 0; // "Фиксированная толщина линий"
    virtual const TConfigRecord& Config() const = 0; // the working copy CurrentConfig

    virtual int32_t Level() const = 0;       // at least 2 when a frame is made
    virtual int32_t Crossings() const = 0;   // upward crossings of the last buffer
    virtual int32_t& Backlog() = 0;          // buffers handed to the engine, not yet drawn
    virtual int32_t& AlternationTicks() = 0; // buffers since the last change of pattern
    virtual int32_t MaxLineWidth() const = 0;

    // Lets pending messages (keys, nested buffers) run once, inside the frame.
    virtual void ProcessMessages() {}
    // Brings the finished picture to the screen.
    virtual void Repaint() {}
};
