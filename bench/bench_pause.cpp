// Why a live frame costs more than an offline one: the same frames (the built-in configuration,
// and XVIII closed curves with fixed width 20 and trail 100, at 1920 x 1080, drawn on one
// thread as a live session draws them) timed back to back as the offline benchmarks time them,
// then with the thirtieth of a second a live session waits between frames, and then also with a
// second thread copying the frame's changed tiles out of the picture after each frame, as the
// display server does when it shows them. CPU time of the drawing thread per frame (manual
// time: the pauses and the copies are not counted). The pause alone is what costs: the machine
// gives the idle core away, and the picture and the drawing's own data come back from memory.
#include "app/ConfigRecord.h"
#include "app/PatternSession.h"

#include "bench/FrameConfigs.h"
#include "bench/FrameTiming.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Between { Nothing, Pause, PauseAndCopy };

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Frame(benchmark::State& state, frameconfigs::Config config, Between between) {
    PatternSession session(QSize(1920, 1080), PatternSession::Mode::Offline);
    session.Engine.SetDrawingThreads(1);
    session.Store.ConfigList[0] = frameconfigs::Make(config);
    session.startUp(false);
    session.start(12345);
    frametiming::SoundFeed take(session);
    for (int i = 0; i < 110; ++i) take(); // the trail full
    std::vector<uint32_t> screen(static_cast<size_t>(1920) * 1080);
    std::array<QRect, 1024> rects{};
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        take();
        state.SetIterationTime(ThreadSeconds() - t0);
        const int n = session.Engine.TakeChangedArea(rects.data(), static_cast<int>(rects.size()));
        if (between == Between::PauseAndCopy) {
            std::thread([&] {
                const QImage& picture = session.Picture;
                for (int k = 0; k < n; ++k) {
                    const QRect r = rects[static_cast<size_t>(k)] & picture.rect();
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        std::memcpy(&screen[static_cast<size_t>(y) * 1920 + r.left()],
                                    picture.constScanLine(y) + r.left() * 4,
                                    static_cast<size_t>(r.width()) * 4);
                }
            }).join();
        }
        if (between != Between::Nothing) std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
}

const bool gRegistered = [] {
    const std::pair<const char*, frameconfigs::Config> configs[] = {
        {"builtin", frameconfigs::Config::BuiltIn},
        {"xviii_curves", frameconfigs::Config::WideCurves}};
    const std::pair<const char*, Between> ways[] = {{"back_to_back", Between::Nothing},
                                                    {"pause", Between::Pause},
                                                    {"pause_and_copy", Between::PauseAndCopy}};
    for (const auto& [configName, config] : configs)
        for (const auto& [wayName, way] : ways)
            benchmark::RegisterBenchmark((std::string(configName) + "/" + wayName).c_str(),
                                         BM_Frame, config, way)
                ->UseManualTime()
                ->Iterations(150)
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
