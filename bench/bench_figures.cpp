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
#include "app/Session.h"

#include "bench/AllocationCounter.h"
#include "bench/FrameConfigs.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using frameconfigs::FigureCase;

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double CopyMedianNs(int width, int height) {
    static std::map<int, double> medians;
    auto found = medians.find(width);
    if (found != medians.end()) return found->second;
    QImage src(width, height, QImage::Format_RGB32), dst(width, height, QImage::Format_RGB32);
    src.fill(0x123456);
    dst.fill(0);
    std::vector<double> t;
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Clock::now();
        std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
        benchmark::ClobberMemory();
        t.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    return medians[width] = Median(t);
}

// A minute of varied sound: pitches and loudness change from buffer to buffer, with quiet
// stretches, so every kind of agitation and every width below the limit occurs.
const std::vector<int16_t>& Sound() {
    static const std::vector<int16_t> sound = [] {
        std::vector<int16_t> s(static_cast<size_t>(1800) * kBufferSamples);
        for (size_t i = 0; i < s.size(); ++i) {
            const int b = static_cast<int>(i / kBufferSamples);
            const double f = 150.0 * std::pow(2.0, (b * 5 % 36) / 12.0);
            const double a = (b % 7 == 6) ? 150 : 3000 + (b * 2731) % 26000;
            s[i] = static_cast<int16_t>(
                a * std::sin(2 * 3.14159265358979 * f * static_cast<double>(i) / 44100));
        }
        return s;
    }();
    return sound;
}

enum class Drawing { Painter, OneThread, Threads };

// The painter's median frame time of each case, by the case's name.
std::map<std::string, double> gPainterMedianNs;

void BM_Figure(benchmark::State& state, FigureCase c, int width, int height, Drawing drawing,
               std::string caseName) {
    const double copyNs = CopyMedianNs(width, height);
    const TConfigRecord config = frameconfigs::Make(c);
    TSession session(width, height, config);
    session.Engine.PainterStrokes = drawing == Drawing::Painter;
    if (drawing != Drawing::Threads) session.Engine.SetDrawingThreads(1);
    session.ApplyConfig(config);
    session.Start(12345);
    const auto& sound = Sound();
    const size_t buffers = sound.size() / kBufferSamples;
    size_t next = 0;
    auto take = [&] {
        session.TakeBuffer(sound.data() + next * kBufferSamples);
        next = (next + 1) % buffers;
    };
    // Fill the trail, so that every measured frame also erases its oldest figure.
    for (int i = 0; i < 110; ++i) take();
    std::vector<double> times;
    times.reserve(1 << 16);
    long long allocations = 0, frames = 0;
    for (auto _ : state) {
        const long long a0 = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        take();
        const auto t1 = Clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - a0;
        ++frames;
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    const double median = Median(times);
    state.counters["median_us"] = median / 1000;
    state.counters["x_realtime"] = (1e9 / 30) / median;
    state.counters["x_copy"] = median / copyNs;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max(frames, 1LL));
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
