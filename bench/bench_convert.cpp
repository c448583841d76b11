// The video's picture conversion at 1920 x 1080, RGB32 to YUV 4:2:0 (BT.709, limited range):
// the program's converter against FFmpeg's scaler (bicubic, one thread, as the video writer
// used it before), both on the same picture in the same run (x_scaler: the converter's time
// over the scaler's). Then how much of each frame the writer converts, for the built-in
// configuration and the wide curves: before, the bounds of the rows changed in the last two
// frames (two pictures converted in turn), plus the scaler's reach of 16 rows either side;
// now, the 16 x 16 tiles changed in the last three (three pictures in turn).
#include "app/PatternSession.h"
#include "engine/ChangedArea.h"
#include "platform/Yuv420.h"

#include "bench/FrameConfigs.h"
#include "bench/FrameTiming.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Median of the scaler's last run, in nanoseconds, kept for BM_Converter to divide by. Zero means
// BM_Scaler has not run, for instance because a filter left it out.
double gScalerNs = 0;

// The generator is seeded with the same constant on every call, so both converters get identical
// pixels. Random colours leave no flat areas, and the top byte is forced to 0xFF to keep each
// pixel opaque.
QImage Scattered() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return picture;
}

// In 4:2:0 one chroma sample serves a 2 x 2 block of pixels, so u and v each hold a quarter of y:
// 518400 bytes against 2073600.
struct Planes {
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight),
                         u = std::vector<uint8_t>(kWidth * kHeight / 4),
                         v = std::vector<uint8_t>(kWidth * kHeight / 4);
};

// The context and the planes are made before the loop, so the samples cover only the conversion
// itself.
void BM_Scaler(benchmark::State& state) {
    const QImage picture = Scattered();
    Planes out;
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB32, kWidth, kHeight,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range source (1), limited-range output (0), brightness unchanged, and contrast and
    // saturation at 1.0 in 16.16 fixed point (1 << 16). Without this call the scaler would use its
    // default coefficients instead of BT.709.
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* src[1] = {picture.constBits()};
    const int srcStride[1] = {static_cast<int>(picture.bytesPerLine())};
    uint8_t* dst[3] = {out.y.data(), out.u.data(), out.v.data()};
    const int dstStride[3] = {kWidth, kWidth / 2, kWidth / 2};
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        times.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    std::sort(times.begin(), times.end());
    gScalerNs = times[times.size() / 2];
    state.counters["median_us"] = gScalerNs / 1000;
}

void BM_Converter(benchmark::State& state) {
    const QImage picture = Scattered();
    Planes out;
    const Yuv420Planes planes{out.y.data(), out.u.data(), out.v.data(),
                              kWidth,       kWidth / 2,   kWidth / 2};
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ConvertToYuv420(picture.constBits(), picture.bytesPerLine(), 0, 0, kWidth, kHeight, planes);
        times.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count());
        benchmark::ClobberMemory();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median / 1000;
    // The ratio is left out when there is no scaler time, which also avoids dividing by zero.
    if (gScalerNs > 0) state.counters["x_scaler"] = median / gScalerNs;
}

// The results are the two share counters. The loop's own time also includes drawing the frame and
// the bookkeeping below.
void BM_ConvertedShare(benchmark::State& state, frameconfigs::Config which) {
    PatternSession session(QSize(kWidth, kHeight), PatternSession::Mode::Offline);
    session.Store.ConfigList[0] = frameconfigs::Make(which);
    session.startUp(false);
    session.start(12345);
    frametiming::SoundFeed take(session);
    constexpr int kTile = ChangedArea::kTile, kHistory = 3;
    // Both counts round up so that a partial tile at the edge is counted: with 16-pixel tiles,
    // 1080 rows make 68 tile rows, the last one half filled.
    const int columns = (kWidth + kTile - 1) / kTile, tileRows = (kHeight + kTile - 1) / kTile;
    std::vector<QRect> rects(static_cast<size_t>(tileRows) * columns);
    // The tiles and rows changed by each of the last frames, in turn.
    std::vector<std::vector<uint8_t>> tiles(kHistory,
                                            std::vector<uint8_t>(rects.size(), uint8_t{0}));
    // {kHeight, -1} marks an empty range: min and max with it leave the other range unchanged, so
    // slots not yet filled add nothing.
    std::vector<std::pair<int, int>> rows(kHistory, {kHeight, -1});
    double tileShare = 0, rowShare = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        take();
        const int n = session.Engine.TakeChangedArea(rects.data(), static_cast<int>(rects.size()));
        const auto slot = static_cast<size_t>(frames % kHistory);
        // The slot still holds the frame from three turns ago and must be emptied before this
        // frame is marked in it.
        std::fill(tiles[slot].begin(), tiles[slot].end(), uint8_t{0});
        rows[slot] = {kHeight, -1};
        for (int i = 0; i < n; ++i) {
            const QRect& r = rects[static_cast<size_t>(i)];
            // QRect's bottom and right are inclusive, hence <=. A rectangle over rows 30 to 33
            // touches tile rows 1 and 2.
            for (int ty = r.top() / kTile; ty <= r.bottom() / kTile; ++ty)
                for (int tx = r.left() / kTile; tx <= r.right() / kTile; ++tx)
                    tiles[slot][static_cast<size_t>(ty) * columns + tx] = 1;
            rows[slot].first = std::min(rows[slot].first, r.top());
            rows[slot].second = std::max(rows[slot].second, r.bottom());
        }
        int first = kHeight, last = -1, changedTiles = 0;
        // The current frame and the one before it; adding kHistory keeps the index from going
        // below zero when slot is 0.
        for (const size_t f : {slot, (slot + kHistory - 1) % kHistory}) {
            first = std::min(first, rows[f].first);
            last = std::max(last, rows[f].second);
        }
        // Widened only when something changed. Rows 100 to 199 become 84 to 215, which is 132 of
        // 1080 rows, a share of about 0.12.
        if (first <= last) {
            first = std::max(first - 16, 0);
            last = std::min(last + 16, kHeight - 1);
        }
        // A tile changed in several of the three frames counts once.
        for (size_t t = 0; t < rects.size(); ++t)
            changedTiles += (tiles[0][t] | tiles[1][t] | tiles[2][t]) != 0;
        rowShare += first <= last ? double(last - first + 1) / kHeight : 0;
        tileShare += double(changedTiles) / double(rects.size());
        ++frames;
    }
    state.counters["rows_share"] = rowShare / double(frames);
    state.counters["tiles_share"] = tileShare / double(frames);
}

} // namespace

// Registration order matters: BM_Scaler has to run before BM_Converter for x_scaler to appear.
BENCHMARK(BM_Scaler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Converter)->Unit(benchmark::kMicrosecond);
// The fixed count makes both configurations average over the same first 600 sound buffers, however
// fast the machine is.
BENCHMARK_CAPTURE(BM_ConvertedShare, built_in, frameconfigs::Config::BuiltIn)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);
BENCHMARK_CAPTURE(BM_ConvertedShare, wide_curves, frameconfigs::Config::WideCurves)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);
BENCHMARK_MAIN();
