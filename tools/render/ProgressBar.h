// How far a render has come, as one line on standard error that is redrawn in place
// ("[#####.....]  42%  87.3 fps  0:12 left"), at most ten times a second. It is shown only
// when standard error is a terminal; otherwise nothing of it is written. The line is erased
// before anything else is said and when the render ends. Standard output is flushed before
// each redraw, so lines printed there (on the same terminal) stay above the bar.
// User-interface thread.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

class TProgressBar {
public:
    // total: frames expected, 0 when not known; shown: whether to draw at all.
    TProgressBar(int64_t total, bool shown);
    ~TProgressBar();

    // Frame done (from 1) is made; redraws when the last drawing is old enough.
    void Step(int64_t done);
    // Erases the line (the next text on standard error starts at the left).
    void Clear();

    // The line for done of total frames after seconds, width columns wide at most.
    static QString Line(int64_t done, int64_t total, double seconds, int width);

private:
    using Clock = std::chrono::steady_clock;
    int64_t total_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_, lastDraw_;
};
