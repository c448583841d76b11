// Pictures of no width or no height, as a "Data" stream or a picture file may bring them: every
// kit operation that places, tiles, stretches or hit-tests a mask, glyph or picture leaves the
// target as it was and lets the mouse through, and none divides by the picture's size.
#include "LayerTestSupport.h"
#include "RectEdges.h"

#include <QBuffer>
#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace layertest;

namespace {

// A channel read from a "Data" stream of w × h with a 40-byte header and no pixel rows.
std::unique_ptr<TChannel> StreamChannel(bool isMask, int w, int h) {
    QByteArray data(40 + 1024, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(h));
    data[14] = 8; // bits per pixel
    put32(32, 256);
    data[40 + 4 + 2] = char(200); // palette entry 1 red, should any pixel ever show it
    auto c = std::make_unique<TChannel>(isMask);
    c->ReadData(data);
    return c;
}

const QSize kEmptySizes[] = {{0, 5}, {5, 0}, {0, 0}};

// Every pixel of a 24-bit buffer as one string of bytes.
QByteArray Pixels(const TRGBChannel& b) {
    return QByteArray(reinterpret_cast<const char*>(b.Bits()), b.DataSize());
}

TEST(EmptyPicture, TheStreamReaderAcceptsThem) {
    for (QSize s : kEmptySizes) {
        auto m = StreamChannel(true, s.width(), s.height());
        EXPECT_TRUE(m->Allocated()) << s.width() << "x" << s.height();
        EXPECT_EQ(m->Size(), (TPoint{s.width(), s.height()}));
    }
}

// Corners and middle of a 40 × 40 control let the mouse through.
void ExpectTransparent(TCustomControl& c, const std::string& what) {
    for (QPoint p : {QPoint(0, 0), QPoint(20, 20), QPoint(39, 39)})
        EXPECT_EQ(c.HitTest(p), TCustomControl::HTTRANSPARENT) << what << " at " << p.x();
}

TEST(EmptyPicture, HitTestsLetTheMouseThrough) {
    // Tiling repeats the mask by its size; a frame or a spot place reaches past it.
    const TChannelAlign aligns[] = {aTile, aCenter, aLeftUp, aFrame, aFrameLeft, aFrameBottom};
    for (QSize s : kEmptySizes) {
        auto m = StreamChannel(true, s.width(), s.height());
        auto g = StreamChannel(false, s.width(), s.height());
        for (TChannelAlign a : aligns) {
            const std::string what = std::to_string(s.width()) + "x" + std::to_string(s.height()) +
                                     " align " + std::to_string(int(a));
            TLayer l;
            l.resize(40, 40);
            l.SetColor(clNone);
            l.SetMask(m.get());
            l.SetMaskAlign(a);
            ExpectTransparent(l, "layer " + what);

            TButtonLayer b;
            b.SetMaskAlign(a);
            b.SetMask(m.get());
            b.resize(40, 40);
            ExpectTransparent(b, "button mask " + what);

            // A glyph takes the mouse over its whole place, which for a frame or a tile is the
            // client rectangle whatever the glyph's size; at one spot an empty glyph has none.
            if (a < aCenter || a == aTile) continue;
            TButtonLayer gb;
            gb.SetMaskAlign(a);
            gb.SetGlyphUp(g.get());
            gb.resize(40, 40);
            ExpectTransparent(gb, "button glyph " + what);
        }
    }
}

TEST(EmptyPicture, BlendingOperationsLeaveTheBufferAsItWas) {
    struct Op {
        const char* name;
        std::function<void(TRGBChannel&, const TChannel& mask, const TChannel& glyph)> run;
    };
    const QRect all = Edges{0, 0, 30, 20};
    const Op ops[] = {
        {"DrawChannel",
         [&](TRGBChannel& t, const TChannel&, const TChannel& g) {
             t.DrawChannel(all, Edges{3, 3, 0, 0}, &g, 255);
         }},
        {"DrawMaskedChannel",
         [&](TRGBChannel& t, const TChannel& m, const TChannel& g) {
             t.DrawMaskedChannel(all, Edges{3, 3, 0, 0}, &g, &m, 255);
         }},
        {"DrawColorMask",
         [&](TRGBChannel& t, const TChannel& m, const TChannel&) {
             t.DrawColorMask(all, Edges{3, 3, 0, 0}, clRed, &m, 255);
         }},
        {"DrawShadeMask",
         [&](TRGBChannel& t, const TChannel& m, const TChannel&) {
             t.DrawShadeMask(all, Edges{3, 3, 0, 0}, &m);
         }},
        {"DrawShadeFrame", [&](TRGBChannel& t, const TChannel& m,
                               const TChannel&) { t.DrawShadeFrame(all, all, &m); }},
        {"DrawMask frame", [&](TRGBChannel& t, const TChannel& m,
                               const TChannel&) { t.DrawMask(all, all, clNone, &m, aFrame); }},
        {"DrawMask frame right",
         [&](TRGBChannel& t, const TChannel& m, const TChannel&) {
             t.DrawMask(all, all, clNone, &m, aFrameRight);
         }},
        {"DrawMask centre light",
         [&](TRGBChannel& t, const TChannel& m, const TChannel&) {
             t.DrawMask(all, all, clNone, &m, aCenter);
         }},
        {"DrawMask centre colour",
         [&](TRGBChannel& t, const TChannel& m, const TChannel&) {
             t.DrawMask(all, all, clRed, &m, aCenter);
         }},
        {"DrawMask tile light", [&](TRGBChannel& t, const TChannel& m,
                                    const TChannel&) { t.DrawMask(all, all, clNone, &m, aTile); }},
        {"DrawMask tile colour", [&](TRGBChannel& t, const TChannel& m,
                                     const TChannel&) { t.DrawMask(all, all, clRed, &m, aTile); }},
    };
    for (QSize s : kEmptySizes) {
        auto m = StreamChannel(true, s.width(), s.height());
        auto g = StreamChannel(false, s.width(), s.height());
        for (const Op& op : ops) {
            TRGBChannel t;
            t.SetSize(30, 20);
            t.SetAllocated(true);
            std::memset(t.Bits(), 0x55, size_t(t.DataSize()));
            const QByteArray before = Pixels(t);
            op.run(t, *m, *g);
            EXPECT_EQ(Pixels(t), before) << op.name << " " << s.width() << "x" << s.height();
        }
    }
}

TEST(EmptyPicture, ScalingAnEmptySizePlacesNothing) {
    for (QSize s : kEmptySizes) {
        const QRect r = AlignRect(Edges{0, 0, 100, 50}, {s.width(), s.height()}, aScale);
        EXPECT_TRUE(r.isEmpty()) << s.width() << "x" << s.height();
    }
}

TEST(EmptyPicture, LayersPaintTheirColourAndNothingElse) {
    // A buffered layer (mask), a button sized to its glyph, and an image layer in every kind of
    // placement, each with an empty picture: painted, filled with the colour, nothing more.
    const TImageAlign imageAligns[] = {aCenter, aLeftUp, aTile, aScale, aStretch};
    for (QSize s : kEmptySizes) {
        const std::string size = std::to_string(s.width()) + "x" + std::to_string(s.height());
        auto m = StreamChannel(true, s.width(), s.height());
        auto g = StreamChannel(false, s.width(), s.height());
        // A tiled mask's place is the whole layer: the colour goes only through the mask, of
        // which there is nothing, so what lies beneath shows (as under a mask of zeros).
        const struct {
            TChannelAlign align;
            QColor shown;
        } maskCases[] = {
            {aCenter, QColor(0, 200, 0)}, {aFrame, QColor(0, 200, 0)}, {aTile, QColor(0, 0, 0)}};
        for (const auto& [a, shown] : maskCases) {
            Form form(QSize(60, 60), QColor(0, 0, 0));
            TLayer l(&form);
            l.setGeometry(0, 0, 40, 40);
            l.SetColor(RGBColor(0, 200, 0));
            l.SetMask(m.get());
            l.SetMaskAlign(a);
            ASSERT_TRUE(form.ShowAndWait());
            const QImage shot = form.Picture();
            EXPECT_EQ(shot.pixelColor(20, 20), shown) << "mask " << size << " " << a;
            EXPECT_EQ(shot.pixelColor(1, 38), shown) << "mask " << size << " " << a;
        }
        {
            Form form(QSize(60, 60), QColor(0, 0, 0));
            TLayer panel(&form);
            panel.setGeometry(0, 0, 60, 60);
            panel.SetColor(RGBColor(0, 0, 150));
            TButtonLayer b(&panel);
            b.SetOffsetLeft(3);
            b.SetOffsetRight(3);
            b.SetOffsetTop(2);
            b.SetOffsetBottom(2);
            b.move(10, 10);
            b.SetGlyphUp(g.get());
            EXPECT_EQ(b.size(), QSize(s.width() + 6, s.height() + 4)) << "fitted " << size;
            b.SetDown(true);
            b.SetDown(false);
            ASSERT_TRUE(form.ShowAndWait());
            const QImage shot = form.Picture();
            EXPECT_EQ(shot.pixelColor(12, 12), QColor(0, 0, 150)) << "button " << size;
        }
        for (TImageAlign a : imageAligns) {
            Form form(QSize(60, 60), QColor(0, 0, 0));
            TImageLayer l(&form);
            l.setGeometry(0, 0, 40, 40);
            l.SetColor(RGBColor(200, 0, 0));
            QPixmap px(4, 4);
            px.fill(Qt::white);
            TPicture pic;
            pic.SetIcon(QIcon(px), s);
            ASSERT_TRUE(pic.HasGraphic());
            l.SetImage(pic);
            l.SetImageAlign(a);
            l.SetImageClient(true);
            l.SetAutoScroll(true);
            ASSERT_TRUE(form.ShowAndWait());
            const QImage shot = form.Picture();
            EXPECT_EQ(shot.pixelColor(20, 20), QColor(200, 0, 0)) << "image " << size << " " << a;
            EXPECT_EQ(shot.pixelColor(39, 0), QColor(200, 0, 0)) << "image " << size << " " << a;
            // Dragging and sizing to the picture.
            QWindow* win = form.windowHandle();
            l.SetImageAlign(aLeftUp);
            QTest::mouseMove(win, QPoint(20, 20));
            QTest::mousePress(win, Qt::LeftButton, {}, QPoint(20, 20), 1000);
            QTest::mouseMove(win, QPoint(5, 5));
            QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_EQ(l.ScrollPos(), (TPoint{0, 0})) << "image " << size << " " << a;
            l.SetAutoSize(true);
            EXPECT_EQ(l.size(), s) << "image " << size << " " << a;
        }
    }
}

} // namespace
