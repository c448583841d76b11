// Cost of one captured buffer on its way to the owner's handler: ten fragments of a
// three-hundredth of a second assembled into a 2940-byte buffer by the wave-input layer, the
// data notification posted and dispatched to the capture's component, the capture's copy of the
// buffer's first 1024 bytes into the user's memory and its re-queueing, then the user's signal
// (dispatched as the event loop does, all posted events at once).
// Compared with a plain copy of the same 2940 bytes; the heap allocations per buffer are
// counted once the first buffers have gone through.
#include "sound/WaveCapture.h"
#include "tests/support/ScriptedWaveIn.h"

#include "bench/AllocationCounter.h"
#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

void BM_PlainCopy(benchmark::State& state) {
    std::vector<char> from(2940, 1), to(2940);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy);

void BM_CapturedBuffer(benchmark::State& state) {
    ScriptedWaveIn backend;
    WaveCapture capture;
    int16_t copy[512];
    capture.setCopyTarget(copy);
    int64_t buffers = 0;
    QObject::connect(&capture, &WaveCapture::bufferReady, [&] { ++buffers; });
    capture.start();
    QCoreApplication::sendPostedEvents();
    const std::vector<char> fragment(294, 3);
    // A few buffers first, so that queues have grown to their working size.
    for (int warm = 0; warm < 8; ++warm) {
        for (int i = 0; i < 10; ++i) backend.Feed(fragment);
        QCoreApplication::sendPostedEvents();
    }
    const int64_t warmed = buffers;
    const long long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) backend.Feed(fragment);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(copy);
    }
    const long long allocations = gAllocations.load() - allocationsBefore;
    const int64_t delivered = buffers - warmed;
    state.counters["allocs_per_buffer"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(delivered, 1));
    capture.stop(); // the reset hands back the two queued buffers too
    QCoreApplication::sendPostedEvents();
    if (delivered != static_cast<int64_t>(state.iterations()))
        state.SkipWithError(("buffers lost: " + std::to_string(delivered) + " of " +
                             std::to_string(state.iterations()))
                                .c_str());
}
BENCHMARK(BM_CapturedBuffer);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
