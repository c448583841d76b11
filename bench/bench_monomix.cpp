// Cost of mixing a thirtieth of a second of recorded stereo (1470 frames, 5880 bytes) to the
// 2940 mono bytes of one buffer, as the sound thread does for a stereo source, against a plain
// copy of the same 5880 bytes; and a six-channel source the same way. The heap allocations per
// buffer are counted (there must be none).
#include "platform/MonoMix.h"

#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the device: copies what it is given into one buffer.
class BufferFeed final : public WaveInFeed {
public:
    void Deliver(const void* data, size_t bytes) override {
        if (filled + bytes > sizeof buffer) filled = 0;
        std::memcpy(buffer + filled, data, bytes);
        filled += bytes;
    }
    void Fail(MMRESULT) override {}
    char buffer[2940] = {};
    size_t filled = 0;
};

std::vector<unsigned char> Recorded(int channels) {
    std::vector<unsigned char> bytes(static_cast<size_t>(1470 * channels * 2));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37);
    return bytes;
}

void BM_PlainCopyOfStereo(benchmark::State& state) {
    const std::vector<unsigned char> from = Recorded(2);
    std::vector<unsigned char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopyOfStereo);

void Mix(benchmark::State& state, int channels) {
    const std::vector<unsigned char> from = Recorded(channels);
    MonoMixer mixer;
    mixer.Reset(channels, 16);
    BufferFeed feed;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        feed.filled = 0;
        mixer.Mix(from.data(), from.size(), feed);
        benchmark::DoNotOptimize(feed.buffer);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_buffer"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    if (feed.filled != 2940) state.SkipWithError("a buffer is not 2940 bytes");
}

void BM_MixStereoBuffer(benchmark::State& state) {
    Mix(state, 2);
}
BENCHMARK(BM_MixStereoBuffer);

void BM_MixSixChannelBuffer(benchmark::State& state) {
    Mix(state, 6);
}
BENCHMARK(BM_MixSixChannelBuffer);

} // namespace

BENCHMARK_MAIN();
