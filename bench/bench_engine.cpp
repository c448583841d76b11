// Frame cost of the kaleidoscope at 1920 x 1080: one buffer's whole way (analysis, motion,
// erasing the oldest trail figure, drawing the figure and its copies) for the built-in
// configuration and two heavy ones, against one plain copy of the picture measured in the
// same run, and the heap allocations made per frame once the first frame is drawn. Each
// configuration also runs reading the changed part after every frame, as the pattern window
// does to copy only that part to the screen: its cost against the frame without reading
// (x_unread), and the share of the picture that part covers (changed_area).
#include "app/ConfigRecord.h"
#include "app/PatternSession.h"

#include "bench/FrameConfigs.h"
#include "bench/FrameTiming.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRect>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using frameconfigs::Config;
using frameconfigs::Make;

// Median frame time of each configuration run without reading the changed part.
double gUnreadMedianNs[3] = {};

void BM_Frame(benchmark::State& state, Config which, bool readChanged) {
    const double copyNs = frametiming::CopyMedianNs(kWidth, kHeight);
    PatternSession session(QSize(kWidth, kHeight), PatternSession::Mode::Offline);
    session.Store.ConfigList[0] = Make(which);
    session.startUp(false);
    session.start(12345);
    frametiming::SoundFeed take(session);
    take(); // the first frame may set up what later frames reuse
    double changedArea = 0;
    session.Engine.TakeChangedRect();
    const frametiming::FrameTimes times = frametiming::TimeFrames(
        state,
        [&] {
            take();
            QRect changed;
            if (readChanged) changed = session.Engine.TakeChangedRect();
            benchmark::DoNotOptimize(changed);
            changedArea += static_cast<double>(changed.width()) * changed.height();
        },
        copyNs);
    state.counters["copy_us"] = copyNs / 1000;
    const auto index = static_cast<size_t>(which);
    if (!readChanged) {
        gUnreadMedianNs[index] = times.medianNs;
    } else {
        if (gUnreadMedianNs[index] > 0)
            state.counters["x_unread"] = times.medianNs / gUnreadMedianNs[index];
        state.counters["changed_area"] =
            changedArea / (static_cast<double>(times.frames) * kWidth * kHeight);
    }
}

// A live session draws one frame every thirtieth of a second on one thread, and between its
// frames the display server copies the picture and other programs run: what the frame touches
// is mostly no longer in the caches. Each frame here is drawn the live way after reading
// through a buffer larger than the caches (untimed), so the figures show the cost of the
// frame's memory traffic, which the frames drawn back to back above hide.
void BM_ColdFrame(benchmark::State& state, frameconfigs::FigureCase c) {
    PatternSession session(QSize(kWidth, kHeight), PatternSession::Mode::Offline);
    session.Engine.SetDrawingThreads(1);
    session.Store.ConfigList[0] = frameconfigs::Make(c);
    session.startUp(false);
    session.start(12345);
    frametiming::SoundFeed take(session);
    for (int i = 0; i < 110; ++i) take(); // the trail full: every frame also erases
    std::vector<uint64_t> evict(size_t{96} << 20 >> 3, 1);
    uint64_t sum = 0;
    frametiming::TimeFrames(
        state,
        [&] {
            take();
            static QRect rects[1024];
            benchmark::DoNotOptimize(session.Engine.TakeChangedArea(rects, 1024));
        },
        0,
        [&] {
            for (size_t i = 0; i < evict.size(); i += 8) sum += evict[i];
            benchmark::DoNotOptimize(sum);
        });
}

void BM_PictureCopy(benchmark::State& state) {
    QImage src(kWidth, kHeight, QImage::Format_RGB32), dst(kWidth, kHeight, QImage::Format_RGB32);
    src.fill(0x123456);
    dst.fill(0);
    for (auto _ : state) {
        std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    state.counters["median_us"] = frametiming::CopyMedianNs(kWidth, kHeight) / 1000;
}

} // namespace

BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMicrosecond);
// Each configuration without and then with reading the changed part.
BENCHMARK_CAPTURE(BM_Frame, built_in, Config::BuiltIn, false)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, built_in_read_changed, Config::BuiltIn, true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, xviii_filled_ellipses_trail100, Config::FilledEllipses, false)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, xviii_filled_ellipses_trail100_read_changed, Config::FilledEllipses,
                  true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, xviii_closed_curves_width20_trail100, Config::WideCurves, false)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, xviii_closed_curves_width20_trail100_read_changed, Config::WideCurves,
                  true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);

BENCHMARK_CAPTURE(BM_ColdFrame, cold_xviii_closed_curves_width20_trail100,
                  frameconfigs::FigureCase{fkCurves, true, false, 20})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_ColdFrame, cold_xviii_open_curves_width20_trail100,
                  frameconfigs::FigureCase{fkCurves, false, false, 20})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_ColdFrame, cold_xviii_ellipses_width20_trail100,
                  frameconfigs::FigureCase{fkEllipses, false, false, 20})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2);

BENCHMARK_MAIN();
