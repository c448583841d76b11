// Small helpers of the layer tests: channels filled with one value, pixels of a buffer, a
// shown form of a known colour, a damaged JPEG stream, files written into a folder.
#pragma once

#include "kit/Layers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace layertest {

// A mask of w × h, each pixel value(x, y) (row 0 at the top).
inline std::unique_ptr<TChannel> MakeMask(int w, int h, const std::function<int(int, int)>& value) {
    auto m = std::make_unique<TChannel>(true);
    m->SetSize(w, h);
    m->SetAllocated(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *m->PixelAddress(x, y + 1) = uint8_t(value(x, y));
    return m;
}

inline std::unique_ptr<TChannel> FlatMask(int w, int h, int v) {
    return MakeMask(w, h, [v](int, int) { return v; });
}

// Writes bytes to the file name in dir; a file that cannot be written fails the test.
inline void WriteFileIn(const QDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << name.toStdString();
}

// A palette glyph of w × h whose every pixel is palette entry 1 = colour (r, g, b).
inline std::unique_ptr<TChannel> FlatGlyph(int w, int h, int r, int g, int b) {
    auto c = std::make_unique<TChannel>(false);
    c->SetSize(w, h);
    c->SetAllocated(true);
    uint8_t* pal = c->Palette() + 4;
    pal[0] = uint8_t(b);
    pal[1] = uint8_t(g);
    pal[2] = uint8_t(r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *c->PixelAddress(x, y + 1) = 1;
    return c;
}

// Pixel (x, y) of a 24-bit buffer, y counted from the top.
inline QColor BufferPixel(const TRGBChannel& buf, int x, int y) {
    const uint8_t* p = buf.PixelAddress(x, y + 1);
    return QColor(p[2], p[1], p[0]);
}

// A top-level form with a plain background colour, shown and exposed.
class Form : public QWidget {
public:
    explicit Form(QSize size = QSize(200, 120), QColor colour = QColor(192, 192, 192)) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, colour);
        setPalette(pal);
        setAutoFillBackground(true);
        resize(size);
    }
    bool ShowAndWait() {
        show();
        return QTest::qWaitForWindowExposed(this);
    }
    // What the form shows now, painted through every widget's paint event.
    QImage Picture() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A JPEG stream whose header reads but whose scan data (a busy picture's, so long) is
// overwritten with markers: it loads, and fails to decode.
inline QByteArray DamagedJpeg() {
    QImage busy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) busy.setPixel(x, y, qRgb(x * 41 % 256, y * 29 % 256, x ^ y));
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    busy.save(&buf, "JPEG", 95);
    const int sos = data.indexOf("\xFF\xDA");
    for (int i = sos + 20; sos > 0 && i + 1 < data.size(); i += 2) {
        data[i] = char(0xFF);
        data[i + 1] = char(0xC4);
    }
    return data;
}

inline QColor Rgb(TColor c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace layertest
