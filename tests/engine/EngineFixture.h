// A host without a window for engine tests: the working configuration, the check boxes, the
// analysis results and the pacing counters are plain fields; the hooks count their calls.
#pragma once

#include "engine/PatternEngine.h"

#include <QImage>

#include <cstring>
#include <memory>

struct TestHost : TPatternHost {
    TConfigRecord config{};
    bool alternation = false;
    bool fixedWidth = false;
    int32_t level = 2;
    int32_t crossings = 0;
    int32_t backlog = 0;
    int32_t ticks = 0;
    int32_t maxWidth = 10;
    int messages = 0;
    int repaints = 0;

    TestHost() {
        for (auto& p : config.FigurePresets) {
            p.Trail = 100;
            p.Nodes = 4;
            p.Gradations = 16;
        }
        config.Symmetry = 3;
        config.Overlap = 15;
        config.PatternTime = 60;
    }
    bool AlternationOn() const override { return alternation; }
    bool FixedLineWidthOn() const override { return fixedWidth; }
    const TConfigRecord& Config() const override { return config; }
    int32_t Level() const override { return level; }
    int32_t Crossings() const override { return crossings; }
    int32_t& Backlog() override { return backlog; }
    int32_t& AlternationTicks() override { return ticks; }
    int32_t MaxLineWidth() const override { return maxWidth; }
    void ProcessMessages() override { ++messages; }
    void Repaint() override { ++repaints; }
};

// An engine on a picture of the given size, with its host.
struct EngineRig {
    TestHost host;
    QImage picture;
    std::unique_ptr<TPatternEngine> engine;

    explicit EngineRig(int width = 320, int height = 240)
        : picture(width, height, QImage::Format_RGB32) {
        picture.fill(Qt::white);
        engine = std::make_unique<TPatternEngine>(host, picture);
    }
    // One buffer's frame as the buffer event runs it.
    void Frame() {
        ++host.backlog;
        if (host.alternation) ++host.ticks;
        engine->NextFrame();
    }
};

inline int CountNonBlack(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) n += (row[x] & 0xFFFFFF) != 0;
    }
    return n;
}

inline int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) n += (row[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// Windows colour value 0x02BBGGRR to the picture's pixel.
inline QRgb PixelOf(uint32_t colour) {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
