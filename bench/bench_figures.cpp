// Frame cost of every figure case of the heavy patterns, offline (no window): each kind, open
// and closed where the kind has the choice, filled or not where it has that, at line widths
// 1, 5 and 20, symmetry XVIII, trail 100, at 1920 x 1080 and 3840 x 2160. A frame is one
// buffer's whole way (analysis, motion, erasing the oldest trail figure, drawing the figure
// and its copies), measured once the trail is full. x_realtime is how many times faster than
// the 30 frames a second of live sound the frames are made; x_copy the frame against a plain
// copy of the same picture measured in the same run; allocs_per_frame the heap allocations.
// Each case runs three ways: with the painter's own stroker for wide pens (painter, the
// engine's drawing before its rasteriser), with the rasteriser on one thread (one_thread),
// and as the program runs it (threads: the rasteriser in bands on up to four threads);
// x_painter is the painter's frame time over this one's, measured in the same run.
#include "app/ConfigRecord.h"
#include "app/PatternSession.h"

#include "bench/FrameConfigs.h"
#include "bench/FrameTiming.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using frameconfigs::FigureCase;

enum class Drawing { Painter, OneThread, Threads };

// The painter's median frame time of each case, by the case's name.
std::map<std::string, double> gPainterMedianNs;

void BM_Figure(benchmark::State& state, FigureCase c, int width, int height, Drawing drawing,
               std::string caseName) {
    const double copyNs = frametiming::CopyMedianNs(width, height);
    PatternSession session(QSize(width, height), PatternSession::Mode::Offline);
    session.Engine.PainterStrokes = drawing == Drawing::Painter;
    if (drawing != Drawing::Threads) session.Engine.SetDrawingThreads(1);
    session.Store.ConfigList[0] = frameconfigs::Make(c);
    session.startUp(false);
    session.start(12345);
    frametiming::SoundFeed take(session);
    // Fill the trail, so that every measured frame also erases its oldest figure.
    for (int i = 0; i < 110; ++i) take();
    const double median = frametiming::TimeFrames(state, take, copyNs).medianNs;
    state.counters["threads"] = session.Engine.DrawingThreads();
    if (drawing == Drawing::Painter) gPainterMedianNs[caseName] = median;
    if (gPainterMedianNs.count(caseName) != 0)
        state.counters["x_painter"] = gPainterMedianNs[caseName] / median;
}

const char* KindName(TFigureKind kind) {
    static const char* names[] = {"lines",     "broken_lines", "curves",
                                  "triangles", "rectangles",   "ellipses"};
    return names[kind];
}

// Every case: the closed choice for broken lines and curves, the filled choice for triangles,
// rectangles and ellipses (filled ones draw with a one-pixel pen, so one width is enough).
std::vector<FigureCase> Cases() {
    std::vector<FigureCase> cases;
    for (TFigureKind kind = 0; kind < kFigureKindCount; ++kind) {
        const bool closable = kind == fkBrokenLines || kind == fkCurves;
        const bool fillable = kind > fkCurves;
        for (bool closed : {false, true}) {
            if (closed && !closable) continue;
            for (int32_t width : {1, 5, 20}) cases.push_back({kind, closed, false, width});
        }
        if (fillable) cases.push_back({kind, false, true, 1});
    }
    return cases;
}

const bool gRegistered = [] {
    for (const auto& size : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (const FigureCase& c : Cases()) {
            std::string name = std::to_string(size.first) + "x" + std::to_string(size.second) +
                               "/" + KindName(c.kind);
            if (c.kind == fkBrokenLines || c.kind == fkCurves)
                name += c.closed ? "_closed" : "_open";
            name += c.filled ? "_filled" : "_width" + std::to_string(c.width);
            for (const auto& [drawing, how] : {std::pair{Drawing::Painter, "/painter"},
                                               std::pair{Drawing::OneThread, "/one_thread"},
                                               std::pair{Drawing::Threads, "/threads"}}) {
                benchmark::RegisterBenchmark((name + how).c_str(), BM_Figure, c, size.first,
                                             size.second, drawing, name)
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.5);
            }
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
