// The whole way of one buffer in a listening session at 1920 x 1080: the buffer event of the
// recording component (scripted wave input), the count and copy, the analysis, the frame
// (motion, trail, figure and copies) and the screen update of the part it changed, through the
// real main window and pattern window on an offscreen screen of that size. CPU time per frame
// (this thread's) against one plain copy of the whole picture measured in the same run, for the
// built-in configuration and for XVIII closed curves with fixed width 20 and trail 100; also
// the heap allocations per frame (the window system's screen update makes some; the rest of
// the way none) and the share of frames that reached the screen.
#include "app/ConfigRecord.h"
#include "tests/app/SessionRig.h"

#include "bench/AllocationCounter.h"
#include "bench/FrameConfigs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// CPU time of one plain copy of a whole 1920 x 1080 picture, measured once per run.
double CopyMedianNs() {
    static const double median = [] {
        QImage src(1920, 1080, QImage::Format_RGB32), dst(1920, 1080, QImage::Format_RGB32);
        src.fill(0x123456);
        dst.fill(0);
        std::vector<double> t;
        for (int i = 0; i < 300; ++i) {
            const double t0 = ThreadCpuNs();
            std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
            benchmark::ClobberMemory();
            t.push_back(ThreadCpuNs() - t0);
        }
        return Median(t);
    }();
    return median;
}

// Two minutes of varied sound, one buffer at a time: pitch and loudness change from buffer to
// buffer, with quiet stretches, so every kind of agitation occurs.
const std::vector<std::vector<char>>& Sound() {
    static const std::vector<std::vector<char>> sound = [] {
        std::vector<std::vector<char>> s(3600, std::vector<char>(2940));
        for (size_t b = 0; b < s.size(); ++b) {
            const double f = 150.0 * std::pow(2.0, static_cast<double>(b * 5 % 36) / 12.0);
            const double a = (b % 7 == 6) ? 150 : 3000 + static_cast<double>((b * 2731) % 26000);
            for (int i = 0; i < 1470; ++i) {
                const auto v = static_cast<int16_t>(
                    a * std::sin(2 * 3.14159265358979 * f * static_cast<double>(i) / 44100));
                std::memcpy(s[b].data() + 2 * i, &v, 2);
            }
        }
        return s;
    }();
    return sound;
}

using frameconfigs::Config;
using frameconfigs::Make;

void BM_SessionFrame(benchmark::State& state, Config which) {
    const double copyNs = CopyMedianNs();
    SessionRig rig;
    ControlPanel& f = rig.Open();
    f.session().Store.ConfigList.AddRecord(Make(which));
    f.session().Store.CurrentConfigIndex = f.session().Store.ConfigList.Count() - 1;
    f.session().applyConfig();
    PaintCounter counter;
    rig.Pattern().installEventFilter(&counter);
    const auto& sound = Sound();
    std::vector<double> cpu;
    cpu.reserve(1 << 20);
    long long allocations = 0, frames = 0, paints = 0;
    rig.Session([&] {
        for (size_t i = 0; i < 300; ++i) rig.Buffer(sound[i]); // warm-up
        size_t next = 300;
        const long long paints0 = counter.paints;
        for (auto _ : state) {
            const long long a0 = gAllocations.load(std::memory_order_relaxed);
            const double t0 = ThreadCpuNs();
            rig.Buffer(sound[next]);
            const double t1 = ThreadCpuNs();
            allocations += gAllocations.load(std::memory_order_relaxed) - a0;
            next = (next + 1) % sound.size();
            ++frames;
            if (cpu.size() < cpu.capacity()) cpu.push_back(t1 - t0);
        }
        paints = counter.paints - paints0;
    });
    const double median = Median(cpu);
    state.counters["cpu_us_median"] = median / 1000;
    state.counters["copy_us"] = copyNs / 1000;
    state.counters["x_copy"] = median / copyNs;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / frames : 0;
    state.counters["painted"] = frames ? static_cast<double>(paints) / frames : 0;
    state.SetLabel(rig.boxes.texts().isEmpty() ? "" : "message shown!");
}

BENCHMARK_CAPTURE(BM_SessionFrame, built_in, Config::BuiltIn)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_SessionFrame, xviii_closed_curves_width20_trail100, Config::WideCurves)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    // The windows on an offscreen screen of 1920 x 1080, unless the caller chose a platform.
    const QByteArray platform =
        "offscreen:configfile=" LUMITONE_SOURCE_DIR "/tests/app/Screen1920x1080.json";
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", platform.constData(), 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
