// Frame cost of the kaleidoscope at 1920 x 1080: one buffer's whole way (analysis, motion,
// erasing the oldest trail figure, drawing the figure and its copies) for the built-in
// configuration and two heavy ones, against one plain copy of the picture measured in the
// same run, and the heap allocations made per frame once the first frame is drawn. Each
// configuration also runs reading the changed part after every frame, as the pattern window
// does to copy only that part to the screen: its cost against the frame without reading
// (x_unread), and the share of the picture that part covers (changed_area).
#include "app/ConfigRecord.h"
#include "app/PatternSession.h"

#include "bench/AllocationCounter.h"
#include "bench/FrameConfigs.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median time of one plain copy of the picture, measured once per run.
double CopyMedianNs() {
    static const double median = [] {
        QImage src(kWidth, kHeight, QImage::Format_RGB32),
            dst(kWidth, kHeight, QImage::Format_RGB32);
        src.fill(0x123456);
        dst.fill(0);
        std::vector<double> t;
        for (int i = 0; i < 200; ++i) {
            const auto t0 = Clock::now();
            std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
            benchmark::ClobberMemory();
            t.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        }
        return Median(t);
    }();
    return median;
}

// A minute of varied sound in buffers: pitches and loudness change from buffer to buffer,
// with quiet stretches, so every kind of agitation occurs.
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

using frameconfigs::Config;
using frameconfigs::Make;

// Median frame time of each configuration run without reading the changed part.
double gUnreadMedianNs[3] = {};

void BM_Frame(benchmark::State& state, Config which, bool readChanged) {
    const double copyNs = CopyMedianNs();
    PatternSession session(QSize(kWidth, kHeight), PatternSession::Mode::Offline);
    session.Store.ConfigList[0] = Make(which);
    session.startUp(false);
    session.start(12345);
    const auto& sound = Sound();
    const size_t buffers = sound.size() / kBufferSamples;
    size_t next = 0;
    auto take = [&] {
        session.takeBuffer(sound.data() + next * kBufferSamples);
        next = (next + 1) % buffers;
    };
    take(); // the first frame may set up what later frames reuse
    std::vector<double> times;
    times.reserve(1 << 20);
    long long allocations = 0, frames = 0;
    double changedArea = 0;
    session.Engine.TakeChangedRect();
    for (auto _ : state) {
        const long long a0 = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        take();
        QRect changed;
        if (readChanged) changed = session.Engine.TakeChangedRect();
        benchmark::DoNotOptimize(changed);
        const auto t1 = Clock::now();
        changedArea += static_cast<double>(changed.width()) * changed.height();
        allocations += gAllocations.load(std::memory_order_relaxed) - a0;
        ++frames;
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    const double median = Median(times);
    state.counters["median_us"] = median / 1000;
    state.counters["copy_us"] = copyNs / 1000;
    state.counters["x_copy"] = median / copyNs;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["x_realtime"] = (1e9 / 30) / median;
    const auto index = static_cast<size_t>(which);
    if (!readChanged) {
        gUnreadMedianNs[index] = median;
    } else {
        if (gUnreadMedianNs[index] > 0)
            state.counters["x_unread"] = median / gUnreadMedianNs[index];
        state.counters["changed_area"] =
            changedArea / (static_cast<double>(frames) * kWidth * kHeight);
    }
}

void BM_PictureCopy(benchmark::State& state) {
    QImage src(kWidth, kHeight, QImage::Format_RGB32), dst(kWidth, kHeight, QImage::Format_RGB32);
    src.fill(0x123456);
    dst.fill(0);
    for (auto _ : state) {
        std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    state.counters["median_us"] = CopyMedianNs() / 1000;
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

BENCHMARK_MAIN();
