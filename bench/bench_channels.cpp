// Throughput of the blending operations on a full-HD buffer, against a plain memcpy of the
// buffer's bytes measured in the same run. After the usual table the program prints each
// operation in megapixels a second and as a multiple of the memcpy's time.
#include "kit/Channels.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kPixels = double(kW) * kH;

// Buffers shared by all the benchmarks. The generator has a fixed seed, so every run draws the
// same noise. The target is not refilled between benchmarks: each draws over what the previous one
// left.
struct Fixture {
    TRGBChannel target;
    TChannel glyph{false};
    TChannel mask{true};        // noise: every value equally likely, the worst case for branches
    TChannel smoothMask{true};  // a skin's light map: 41-pixel buttons, flat centre, shaded rims
    TChannel smoothCover{true}; // a skin's cover mask: opaque discs with soft edges
    TChannel tile{true};
    std::vector<uint8_t> copyFrom, copyTo;

    Fixture() {
        std::mt19937 rng(12345);
        target.SetSize(kW, kH);
        target.SetAllocated(true);
        for (int i = 0; i < target.DataSize(); ++i) target.Bits()[i] = uint8_t(rng());
        for (TChannel* c : {&glyph, &mask}) {
            c->SetSize(kW, kH);
            c->SetAllocated(true);
            for (int i = 0; i < c->DataSize(); ++i) c->Bits()[i] = uint8_t(rng());
        }
        for (int i = 0; i < 1024; ++i) glyph.Palette()[i] = uint8_t(rng());
        for (TChannel* c : {&smoothMask, &smoothCover}) {
            c->SetSize(kW, kH);
            c->SetAllocated(true);
        }
        // Both smooth masks repeat a 41-pixel cell with its centre at (20, 20). PixelAddress is
        // given rows 1 to 1080 here, while x runs from 0.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Distance from the cell's centre. At x = 20, y = 35 it is 15, giving 60 in the
                // light map and (18 - 15) * 63 = 189 in the cover. At the corner (0, 0) it is
                // about 28.3, where the light map's formula gives about 275; the cap at 255 keeps
                // the conversion to a byte in range.
                const double d = std::hypot(x % 41 - 20, y % 41 - 20);
                *smoothMask.PixelAddress(x, y + 1) =
                    uint8_t(d < 12   ? 128
                            : d < 16 ? 60
                                     : std::min(255.0, 128 + (d - 16) * 12));
                *smoothCover.PixelAddress(x, y + 1) = uint8_t(d < 14   ? 255
                                                              : d < 18 ? (18 - d) * 63
                                                                       : 0);
            }
        // 41 divides neither side of the target (1920 = 46 * 41 + 34, 1080 = 26 * 41 + 14), so
        // whole tiles alone cannot cover it.
        tile.SetSize(41, 41);
        tile.SetAllocated(true);
        for (int i = 0; i < tile.DataSize(); ++i) tile.Bits()[i] = uint8_t(rng());
        // As many bytes as the target holds, so the memcpy is a fair yardstick. Filling both
        // buffers here also touches their memory before anything is timed.
        copyFrom.assign(size_t(target.DataSize()), 1);
        copyTo.assign(size_t(target.DataSize()), 0);
    }
};

// Built on the first call, which main makes before the benchmarks run, so that the set-up is not
// timed.
Fixture& F() {
    static Fixture f;
    return f;
}

const QRect kFull(0, 0, kW, kH);
const QRect kOrigin(0, 0, 0, 0); // a place: only its top-left corner is used

// Call after the timed loop, when iterations() holds the full count. An item is one target pixel,
// 2073600 an iteration; the bytes are the target's alone, without the masks or glyph read. The
// product is made in 64 bits, as 32 would overflow after about a thousand iterations.
void Count(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
    state.SetBytesProcessed(int64_t(state.iterations()) * F().target.DataSize());
}

void BM_Memcpy(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        std::memcpy(f.copyTo.data(), f.copyFrom.data(), f.copyTo.size());
        // These two calls make the compiler assume the copied bytes are read, so it cannot drop
        // the copy as unused.
        benchmark::DoNotOptimize(f.copyTo.data());
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_DrawChannel(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        f.target.DrawChannel(kFull, kOrigin, &f.glyph, 128);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_DrawMaskedChannel(benchmark::State& state) {
    Fixture& f = F();
    // The benchmark's argument picks the mask, 0 for noise and 1 for the smooth one, before timing
    // starts. Comparing the two shows how far the cost depends on the mask's contents.
    const TChannel* mask = state.range(0) ? &f.smoothCover : &f.mask;
    for (auto _ : state) {
        f.target.DrawMaskedChannel(kFull, kOrigin, &f.glyph, mask, 200);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_DrawColorMask(benchmark::State& state) {
    Fixture& f = F();
    const TChannel* mask = state.range(0) ? &f.smoothCover : &f.mask;
    for (auto _ : state) {
        f.target.DrawColorMask(kFull, kOrigin, RGBColor(200, 100, 50), mask, 255);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_DrawShadeMask(benchmark::State& state) {
    Fixture& f = F();
    // The smooth case takes the light map here, not the cover mask of the two benchmarks above.
    const TChannel* mask = state.range(0) ? &f.smoothMask : &f.mask;
    for (auto _ : state) {
        f.target.DrawShadeMask(kFull, kOrigin, mask);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_DrawMaskTiledShade(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        f.target.DrawMask(kFull, kFull, clNone, &f.tile, aTile);
        benchmark::ClobberMemory();
    }
    Count(state);
}

// Differs from the previous benchmark only in passing a colour instead of clNone, so the two times
// can be compared directly.
void BM_DrawMaskTiledColour(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        f.target.DrawMask(kFull, kFull, RGBColor(10, 20, 30), &f.tile, aTile);
        benchmark::ClobberMemory();
    }
    Count(state);
}

// The reporter looks this one up by its exact name; renaming it or giving it arguments would make
// the closing table disappear.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawChannel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawMaskedChannel)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawColorMask)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawShadeMask)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawMaskTiledShade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawMaskTiledColour)->Unit(benchmark::kMicrosecond);

// Collects each benchmark's real time per iteration and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions the library also reports aggregates such as mean and median; these
            // are not runs and are left out.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The accumulated time covers all iterations, in seconds whatever unit the benchmark
            // displays: 0.5 s over 1000 iterations is 0.0005 s.
            const double seconds = r.real_accumulated_time /
                                   double(std::max<benchmark::IterationCount>(r.iterations, 1));
            times_[r.benchmark_name()] = seconds;
            order_.push_back(r.benchmark_name());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = times_.find("BM_Memcpy");
        // Without the memcpy's time, as when a filter on the command line leaves it out, there is
        // nothing to compare with and no table is printed.
        if (base == times_.end()) return;
        std::printf("\n%-30s %12s %12s %14s\n", "operation (1920 x 1080)", "ms", "Mpixel/s",
                    "x memcpy time");
        for (const std::string& name : order_) {
            // Each name in order_ was also stored in times_, so this finds an entry and adds none.
            // For 0.002 s against a memcpy of 0.001 s the line shows 2.000 ms, 1036.8 Mpixel/s and
            // 2.00.
            const double t = times_[name];
            std::printf("%-30s %12.3f %12.1f %14.2f\n", name.c_str(), t * 1e3, kPixels / t / 1e6,
                        t / base->second);
        }
    }

private:
    std::map<std::string, double> times_;
    // Keeps the order of the runs, which the map loses by sorting its names.
    std::vector<std::string> order_;
};

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which chooses its platform when constructed. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    F();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
