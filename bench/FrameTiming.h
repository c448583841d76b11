// What the frame benchmarks share: a minute of varied sound in buffers, the median time of a
// plain copy of a picture, and the timing of frames (each one buffer's whole way through a
// session) with the heap allocations they make. Include it in one source file of a benchmark
// executable (it brings the allocation counter). Benchmark thread only.
#pragma once

#include "app/PatternSession.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace frametiming {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median time of one plain copy of a picture of the size, measured once per run and size.
inline double CopyMedianNs(int width, int height) {
    static std::map<std::pair<int, int>, double> medians;
    const auto key = std::pair{width, height};
    if (auto found = medians.find(key); found != medians.end()) return found->second;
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
    return medians[key] = Median(t);
}

// A minute of varied sound in buffers: pitches and loudness change from buffer to buffer,
// with quiet stretches, so every kind of agitation and every width below the limit occurs.
inline const std::vector<int16_t>& Sound() {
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

// Feeds the session the sound's buffers in turn, from the first, round and round.
class SoundFeed {
public:
    explicit SoundFeed(PatternSession& session) : session_(session) {}
    void operator()() {
        const auto& sound = Sound();
        session_.takeBuffer(sound.data() + next_ * kBufferSamples);
        next_ = (next_ + 1) % (sound.size() / kBufferSamples);
    }

private:
    PatternSession& session_;
    size_t next_ = 0;
};

struct FrameTimes {
    double medianNs = 0;
    double allocationsPerFrame = 0;
    long long frames = 0;
};

// Before each frame: the vector registers' upper halves cleared, as a session's frames find
// them. Between two of its frames the event loop's own code runs, which clears them; frames
// drawn back to back here would inherit whatever state the set-up left, and on some processors
// 128-bit code then runs a third slower (the wide curves' frame: 670 against 455 us).
inline void ClearVectorUpperHalves() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) asm volatile("vzeroupper" ::: "memory");
#endif
}

// Times frame() once per iteration of the benchmark's loop: the median of the times and the
// heap allocations per frame. It also sets the counters median_us and x_realtime (how many
// times faster than the 30 frames a second of live sound the frames are made) and, with
// copyNs, x_copy (the frame against a plain copy of the picture). between() runs before each
// frame, untimed.
template <class Frame, class Between = void (*)()>
FrameTimes TimeFrames(
    benchmark::State& state, Frame&& frame, double copyNs = 0, Between&& between = [] {}) {
    std::vector<double> times;
    times.reserve(1 << 20);
    FrameTimes result;
    long long allocations = 0;
    for (auto _ : state) {
        between();
        ClearVectorUpperHalves();
        const long long a0 = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        frame();
        const auto t1 = Clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - a0;
        ++result.frames;
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    result.medianNs = Median(times);
    result.allocationsPerFrame =
        static_cast<double>(allocations) / static_cast<double>(std::max(result.frames, 1LL));
    state.counters["median_us"] = result.medianNs / 1000;
    state.counters["x_realtime"] = (1e9 / 30) / result.medianNs;
    if (copyNs > 0) state.counters["x_copy"] = result.medianNs / copyNs;
    state.counters["allocs_per_frame"] = result.allocationsPerFrame;
    return result;
}

} // namespace frametiming
