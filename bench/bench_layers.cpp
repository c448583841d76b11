// Cost of the button fades: one fade tick of a 41 × 41 glyph button over a see-through
// background (the level changes, the button renders its buffer again, beneath it its section
// layer and a sibling, and copies it to the target), and a repaint of 20 such buttons. Each is
// also given as a ratio to filling the same area of the same target in the same run
// (counter x_fill).
#include "kit/Layers.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A section layer with a frame mask (buffered, as on the panel), a see-through sibling layer
// under the buttons, and n panel buttons in rows.
struct Panel {
    QWidget form;
    TLayer section{&form};
    TLayer glass{&section};
    std::unique_ptr<TChannel> bevel = std::make_unique<TChannel>(true);
    std::vector<std::unique_ptr<TButtonLayer>> buttons;

    explicit Panel(int n) {
        form.resize(500, 260);
        section.setGeometry(0, 0, 500, 260);
        section.SetColor(RGBColor(200, 196, 188));
        bevel->SetSize(9, 9);
        bevel->SetAllocated(true);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                *bevel->PixelAddress(x, y + 1) = x == 0 || y == 0   ? 220
                                                 : x == 8 || y == 8 ? 40
                                                                    : 128;
        section.SetMask(bevel.get());
        glass.setGeometry(0, 0, 500, 260);
        glass.SetColor(clNone);
        glass.SetCaption("see-through");
        for (int i = 0; i < n; ++i) {
            auto b = std::make_unique<TButtonLayer>(&section);
            b->move(5 + (i % 10) * 46, 5 + (i / 10) * 46);
            b->SetGlyphDnResource(":/glyphs/round41_dn.dat");
            b->SetGlyphUpResource(":/glyphs/round41_up.dat");
            b->SetLayerRegion(lrElliptic);
            b->SetGlyphInactive(164);
            b->SetCaption("IV");
            b->SetCaptionFX(tfxShadow);
            buttons.push_back(std::move(b));
        }
        form.show();
        QCoreApplication::processEvents();
    }
};

// The target: a picture like a window's backing store.
QImage Target() {
    QImage img(500, 260, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Seconds per fill of `rects` on a fresh painter of the target, measured over many rounds.
double FillSeconds(QImage& target, const std::vector<QRect>& rects) {
    QPainter p(&target);
    const int rounds = 20000 / int(rects.size()) + 100;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const QRect& rc : rects) p.fillRect(rc, QColor(r & 255, 100, 50));
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / rounds;
}

void Paint(TButtonLayer& b, QPainter& p) {
    TLayer::PaintLayerAt(&b, p, b.geometry(), false, TPoint{b.x(), b.y()});
}

void BM_FadeTick41(benchmark::State& state) {
    Panel panel(1);
    TButtonLayer& b = *panel.buttons[0];
    QImage target = Target();
    const double fill = FillSeconds(target, {b.geometry()});
    QPainter p(&target);
    const uint8_t levels[] = {186, 209, 232, 255, 232, 209, 186, 164};
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.SetGlyphLevel(levels[i++ & 7]); // one tick: level, update, render, copy
        Paint(b, p);
        benchmark::DoNotOptimize(target.constBits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double per = std::chrono::duration<double>(t1 - t0).count() / double(state.iterations());
    state.counters["x_fill"] = per / fill;
    state.counters["fill_ns"] = fill * 1e9;
}
BENCHMARK(BM_FadeTick41);

void BM_Repaint20Buttons(benchmark::State& state) {
    Panel panel(20);
    QImage target = Target();
    std::vector<QRect> rects;
    for (auto& b : panel.buttons) rects.push_back(b->geometry());
    const double fill = FillSeconds(target, rects);
    QPainter p(&target);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto& b : panel.buttons) b->UpdateLayer(false);
        for (auto& b : panel.buttons) Paint(*b, p);
        benchmark::DoNotOptimize(target.constBits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double per = std::chrono::duration<double>(t1 - t0).count() / double(state.iterations());
    state.counters["x_fill"] = per / fill;
    state.counters["fill_ns"] = fill * 1e9;
}
BENCHMARK(BM_Repaint20Buttons);

// For scale: only the copy of a clean buffer (no re-render).
void BM_CopyClean41(benchmark::State& state) {
    Panel panel(1);
    TButtonLayer& b = *panel.buttons[0];
    QImage target = Target();
    const double fill = FillSeconds(target, {b.geometry()});
    QPainter p(&target);
    Paint(b, p);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Paint(b, p);
        benchmark::DoNotOptimize(target.constBits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double per = std::chrono::duration<double>(t1 - t0).count() / double(state.iterations());
    state.counters["x_fill"] = per / fill;
}
BENCHMARK(BM_CopyClean41);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
