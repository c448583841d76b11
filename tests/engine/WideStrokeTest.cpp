// The engine's own rasteriser for wide pens against the painter's stroker as the oracle: the
// same figures, and whole runs of frames from the same configuration, seed and sound, drawn
// both ways. Wide strokes may differ only along their edges (every differing pixel touches a
// pixel lit in both, and fewer than 1 in 400 of the pixels lit in both differ); one-pixel pens
// and fills keep the painter's pixels exactly, as the engine keeps them with the painter.
#include "EngineFixture.h"

#include "engine/BandedStrokes.h"
#include "engine/StrokeRasteriser.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Agreement {
    int both = 0;      // pixels lit in both pictures
    int differing = 0; // pixels not the same in both
    int loose = 0;     // differing pixels touching no pixel lit in both, but some lit pixel
    int isolated = 0;  // differing pixels with no lit pixel around them in either picture
    QPoint firstLoose{-1, -1};
};

bool Lit(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           (image.pixel(x, y) & 0xFFFFFF) != 0;
}

Agreement Compare(const QImage& a, const QImage& b) {
    Agreement r;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool la = Lit(a, x, y), lb = Lit(b, x, y);
            r.both += la && lb;
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            ++r.differing;
            bool touches = false, neighbours = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    touches = touches || (Lit(a, x + dx, y + dy) && Lit(b, x + dx, y + dy));
                    if (dx != 0 || dy != 0)
                        neighbours = neighbours || Lit(a, x + dx, y + dy) || Lit(b, x + dx, y + dy);
                }
            if (touches) continue;
            if (!neighbours) {
                ++r.isolated;
            } else if (r.loose++ == 0) {
                r.firstLoose = QPoint(x, y);
            }
        }
    }
    return r;
}

// A whole frame: every differing pixel touches a pixel lit in both, but for single pixels of a
// newer figure that one picture's erase of an older figure leaves and the other's takes, where
// the older figure's edge crosses the newer one's at a shallow angle; those stay very rare.
void ExpectEdgesOnly(const Agreement& r) {
    EXPECT_EQ(r.loose, 0) << "first at (" << r.firstLoose.x() << ", " << r.firstLoose.y() << ")";
    EXPECT_LT(r.differing * 400, r.both) << r.differing << " differing of " << r.both;
    EXPECT_LT(r.isolated * 10000, r.both) << r.isolated << " isolated of " << r.both;
}

// The rasteriser alone against the painter stroking the same polyline with round caps and
// joins, at every width from 2 to 20, through points inside and outside the picture, with
// whole and fractional coordinates, sharp and gentle turns.
TEST(StrokeRasteriser, MatchesThePaintersStroke) {
    constexpr int kW = 300, kH = 200;
    RandSeed(11);
    Agreement total;
    for (int trial = 0; trial < 240; ++trial) {
        const double width = 2 + trial % 19;
        std::vector<QPointF> points;
        const int n = 2 + Random(8);
        const bool fractional = trial % 3 == 0;
        if (trial % 4 == 1) { // a gentle arc of many short chords, as a flattened curve makes
            const double cx = Random(kW), cy = Random(kH), radius = 20 + Random(150);
            for (int k = 0; k <= 40; ++k) {
                const double t = 0.05 * k;
                points.push_back(QPointF(cx + radius * std::cos(t), cy + radius * std::sin(t)));
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const double x = Random(kW + 80) - 40, y = Random(kH + 80) - 40;
                points.push_back(fractional ? QPointF(x + Random(100) / 100.0, y + 0.37)
                                            : QPointF(x, y));
            }
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " width " << width);
        QImage mine(kW, kH, QImage::Format_RGB32), oracle(kW, kH, QImage::Format_RGB32);
        mine.fill(Qt::black);
        oracle.fill(Qt::black);
        StrokeRasteriser rasteriser(reinterpret_cast<uint32_t*>(mine.bits()), mine.bytesPerLine(),
                                    kW, kH);
        rasteriser.strokePolyline(points.data(), static_cast<int>(points.size()), width,
                                  qRgb(255, 255, 255));
        {
            QPainter p(&oracle);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
        const Agreement r = Compare(mine, oracle);
        ASSERT_EQ(r.loose + r.isolated, 0)
            << "first at (" << r.firstLoose.x() << ", " << r.firstLoose.y() << ")";
        total.both += r.both;
        total.differing += r.differing;
    }
    EXPECT_GT(total.both, 500000);
    EXPECT_LT(total.differing * 400, total.both) << total.differing << " of " << total.both;
}

// What it writes: only the rows of its band, only inside the picture, in the colour asked, and
// takeWritten() bounds exactly the pixels written. Bands drawn one after the other make the
// whole picture's stroke.
TEST(StrokeRasteriser, BandsBoundsAndClipping) {
    constexpr int kW = 120, kH = 90;
    const QPointF zigzag[] = {{-30, 10}, {60, 80}, {70, 5}, {150, 60}};
    QImage whole(kW, kH, QImage::Format_RGB32), banded(kW, kH, QImage::Format_RGB32);
    whole.fill(Qt::black);
    banded.fill(Qt::black);
    StrokeRasteriser one(reinterpret_cast<uint32_t*>(whole.bits()), whole.bytesPerLine(), kW, kH);
    one.strokePolyline(zigzag, 4, 9, qRgb(10, 200, 30));
    const QRect written = one.takeWritten();
    EXPECT_EQ(one.takeWritten(), QRect()) << "taking the bounds empties them";
    QRect lit;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb c = whole.pixel(x, y);
            if ((c & 0xFFFFFF) == 0) continue;
            ASSERT_EQ(c, qRgb(10, 200, 30));
            lit |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(written, lit);
    EXPECT_EQ(lit.left(), 0) << "the stroke leaves the picture on the left";
    EXPECT_EQ(lit.right(), kW - 1) << "and on the right";

    StrokeRasteriser bands(reinterpret_cast<uint32_t*>(banded.bits()), banded.bytesPerLine(), kW,
                           kH);
    for (const auto& band : {std::pair{0, 29}, std::pair{30, 30}, std::pair{31, 89}}) {
        const QImage before = banded.copy();
        bands.setBand(band.first, band.second);
        bands.strokePolyline(zigzag, 4, 9, qRgb(10, 200, 30));
        for (int y = 0; y < kH; ++y) {
            if (y >= band.first && y <= band.second) continue;
            ASSERT_EQ(std::memcmp(before.constScanLine(y), banded.constScanLine(y),
                                  static_cast<size_t>(banded.bytesPerLine())),
                      0)
                << "row " << y << " outside band " << band.first << ".." << band.second;
        }
    }
    EXPECT_EQ(banded, whole);
}

// The picture tests run as this processor draws (four rows of a segment at once where it has
// 256-bit vectors) and again with those turned off through the C library's tunables (two at
// once), so both ways are held to the same pixels.
TEST(StrokeRasteriser, RowsAtATimeFollowTheProcessor) {
    const std::string tunables = qEnvironmentVariable("GLIBC_TUNABLES").toStdString();
    const int rows = StrokeRasteriser::rowsAtATime();
    if (tunables.find("-AVX") != std::string::npos) {
        EXPECT_EQ(rows, 2);
    } else {
#if defined(__x86_64__)
        EXPECT_EQ(rows, __builtin_cpu_supports("avx") ? 4 : 2);
#else
        EXPECT_GE(rows, 1);
#endif
    }
}

// Strokes that light nothing: wholly outside the picture, a polyline that never leaves its first
// point (the painter draws nothing either), an empty band, and coordinates far beyond the
// picture or not numbers at all, which must not write outside it.
TEST(StrokeRasteriser, NothingToDraw) {
    constexpr int kW = 64, kH = 48;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<QPointF> points;
        int bandFirst, bandLast;
    };
    const Case cases[] = {
        {"left of the picture", {{-40, 10}, {-12, 40}}, 0, kH - 1},
        {"below the picture", {{10, 70}, {50, 60}}, 0, kH - 1},
        {"one point", {{30, 20}}, 0, kH - 1},
        {"one point repeated", {{30, 20}, {30, 20}, {30, 20}}, 0, kH - 1},
        {"empty band", {{0, 0}, {60, 40}}, 20, 10},
        {"not a number", {{nan, 10}, {20, nan}}, 0, kH - 1},
        {"infinite", {{-inf, 10}, {inf, 30}}, 0, kH - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture with a guard row above and below, to see writes outside it.
        QImage store(kW, kH + 2, QImage::Format_RGB32);
        store.fill(Qt::black);
        StrokeRasteriser r(reinterpret_cast<uint32_t*>(store.scanLine(1)), store.bytesPerLine(), kW,
                           kH);
        r.setBand(c.bandFirst, c.bandLast);
        r.strokePolyline(c.points.data(), static_cast<int>(c.points.size()), 12,
                         qRgb(255, 255, 255));
        EXPECT_EQ(CountNonBlack(store), 0);
        EXPECT_EQ(r.takeWritten(), QRect());
    }
    // Far beyond the picture but crossing it: only the picture's pixels change.
    QImage store(kW, kH + 2, QImage::Format_RGB32);
    store.fill(Qt::black);
    StrokeRasteriser r(reinterpret_cast<uint32_t*>(store.scanLine(1)), store.bytesPerLine(), kW,
                       kH);
    const QPointF across[] = {{-1e9, -1e9}, {1e9, 1e9}};
    r.strokePolyline(across, 2, 20, qRgb(255, 255, 255));
    EXPECT_GT(CountNonBlack(store), 0);
    for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(store.pixel(x, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(store.pixel(x, kH + 1) & 0xFFFFFF, 0u);
    }
}

// A trail of strokes drawn by a rasteriser that keeps them and erased in black by reusing them,
// against one that works every stroke out afresh: the pictures are the same after every frame.
// Among the erased strokes some have moved a little since they were drawn (as when the figure's
// settings change under its trail), which must be drawn where they are now, not where the kept
// ones were; and the trails are long enough for the kept runs, or the kept points, to go round
// their store, after which what was written over is drawn afresh.
TEST(StrokeRasteriser, KeptStrokesRedrawExactlyWhatTheirGeometryDraws) {
    constexpr int kW = 64, kH = 48;
    struct Case {
        const char* what;
        int trail, strokesPerFrame, pointsPerStroke, frames;
        bool moved; // every third erased stroke has moved since it was drawn
    };
    // With 48 rows the store holds 52,800 runs and 12,288 points.
    const Case cases[] = {
        {"a short trail", 3, 4, 6, 40, false},
        {"erased strokes that moved", 3, 4, 6, 40, true},
        {"runs that go round their store", 100, 12, 6, 260, false},
        {"points that go round their store", 40, 10, 60, 160, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RandSeed(77);
        QImage kept(kW, kH, QImage::Format_RGB32), fresh(kW, kH, QImage::Format_RGB32);
        kept.fill(Qt::black);
        fresh.fill(Qt::black);
        StrokeRasteriser keeping(reinterpret_cast<uint32_t*>(kept.bits()), kept.bytesPerLine(), kW,
                                 kH, /*keepable=*/true);
        StrokeRasteriser plain(reinterpret_cast<uint32_t*>(fresh.bits()), fresh.bytesPerLine(), kW,
                               kH);
        struct Stroke {
            std::vector<QPointF> points;
            double width;
        };
        std::vector<std::vector<Stroke>> frames;
        for (int f = 0; f < c.frames; ++f) {
            if (f > c.trail) {
                std::vector<Stroke>& old = frames[static_cast<size_t>(f - c.trail - 1)];
                keeping.setKeeping(StrokeRasteriser::Keeping::Reuse);
                for (size_t i = 0; i < old.size(); ++i) {
                    Stroke& s = old[i];
                    if (c.moved && i % 3 == 0) s.points[1] += QPointF(1.25, -0.5);
                    const int n = static_cast<int>(s.points.size());
                    keeping.strokePolyline(s.points.data(), n, s.width, qRgb(0, 0, 0));
                    plain.strokePolyline(s.points.data(), n, s.width, qRgb(0, 0, 0));
                }
            }
            keeping.setKeeping(StrokeRasteriser::Keeping::Keep);
            std::vector<Stroke> strokes;
            for (int i = 0; i < c.strokesPerFrame; ++i) {
                Stroke s{{}, 2.0 + Random(19)};
                for (int k = 0; k < c.pointsPerStroke; ++k)
                    s.points.push_back(QPointF(Random(kW + 20) - 10 + Random(64) / 64.0,
                                               Random(kH + 20) - 10 + 0.3));
                const QRgb colour = qRgb(40 + Random(200), 40 + Random(200), 40 + Random(200));
                const int n = static_cast<int>(s.points.size());
                keeping.strokePolyline(s.points.data(), n, s.width, colour);
                plain.strokePolyline(s.points.data(), n, s.width, colour);
                strokes.push_back(std::move(s));
            }
            keeping.setKeeping(StrokeRasteriser::Keeping::Off);
            frames.push_back(std::move(strokes));
            ASSERT_EQ(kept, fresh) << "frame " << f;
            ASSERT_EQ(keeping.takeWritten(), plain.takeWritten()) << "frame " << f;
        }
        EXPECT_GT(CountNonBlack(kept), 0);
    }
}

// One figure case of a run: a kind with its preset, at a fixed width.
struct RunCase {
    const char* what;
    TFigureKind kind;
    bool closed;
    bool filled;
    int32_t width;
    int32_t order;
};

// Two engines on one configuration, one drawing wide pens with the painter's stroker: each frame
// is made with the generator seeded the same for both, so both move alike and any difference
// is the drawing's.
struct TwinRig {
    EngineRig mine, painter;
    explicit TwinRig(const RunCase& c, int trail) : mine(320, 240), painter(320, 240) {
        painter.engine->PainterStrokes = true;
        for (EngineRig* rig : {&mine, &painter}) {
            auto& row = rig->host.config.FigurePresets[c.kind];
            row.Trail = trail;
            row.Closed = c.closed;
            row.Filled = c.filled;
            row.Nodes = c.kind == fkCurves ? 4 : 6;
            rig->host.config.FigureKind = c.kind;
            rig->host.config.Symmetry = c.order;
            rig->host.config.Overlap = 7;
            rig->host.fixedWidth = c.width >= 0;
            rig->host.maxWidth = c.width >= 0 ? c.width : 1;
            rig->engine->ApplyPreset(c.kind);
            RandSeed(4242);
            rig->engine->ApplySettings();
            rig->engine->FormShow();
        }
    }
    void Frame(int t) {
        for (EngineRig* rig : {&mine, &painter}) {
            rig->host.level = 2 + (t * 17) % 45;
            rig->host.crossings = (t * 7) % 12;
            RandSeed(static_cast<uint64_t>(9000 + t));
            rig->Frame();
        }
    }
};

// Frames of every wide-pen kind, open and closed, at widths 2 to 20, in orders II to XVIII,
// with the trail erasing: the pictures agree but along the strokes' edges, frame after frame.
TEST(WideStrokeFrames, AgreeWithThePaintersStrokesAlongEdgesOnly) {
    const RunCase cases[] = {
        {"lines", fkLines, false, false, 20, 10},
        {"broken lines", fkBrokenLines, false, false, 5, 10},
        {"closed broken lines", fkBrokenLines, true, false, 20, 4},
        {"curves", fkCurves, false, false, 13, 10},
        {"closed curves", fkCurves, true, false, 20, 10},
        {"closed curves, thinner", fkCurves, true, false, 2, 6},
        {"triangles", fkTriangles, false, false, 8, 10},
        {"rectangles", fkRectangles, false, false, 20, 2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwinRig rig(c, 6);
        int compared = 0;
        for (int t = 0; t < 24; ++t) {
            SCOPED_TRACE(testing::Message() << "frame " << t);
            rig.Frame(t);
            const Agreement r = Compare(rig.mine.picture, rig.painter.picture);
            if (r.both < 400) continue; // a frame with little on it says little
            ExpectEdgesOnly(r);
            ++compared;
        }
        EXPECT_GT(compared, 12);
        // The trail erased each figure exactly: after the last figures are drawn over in
        // black, nothing is left.
        auto& e = *rig.mine.engine;
        for (int t = 0; t <= 6; ++t) {
            e.SetPenColor(0x02000000);
            e.SetBrushColor(0x02000000);
            const TFigureShape& old = e.TrailRing[e.TrailIndex];
            if (old.Kind >= 0) (e.*e.DrawShapeProc)(old);
            e.AdvanceTrail();
        }
        EXPECT_EQ(CountNonBlack(rig.mine.picture), 0);
    }
}

// One-pixel pens (fixed width 0 or 1, or widths following the sound up to 1, as in the built-in
// pattern), filled triangles, rectangles and ellipses draw with the painter in both engines:
// the same pixels, frame after frame.
TEST(WideStrokeFrames, ThinPensAndFillsKeepThePaintersPixels) {
    const RunCase cases[] = {
        {"built-in: lines IV, width by the sound up to 1", fkLines, false, false, -1, 3},
        {"lines, width 1", fkLines, false, false, 1, 10},
        {"broken lines, width 0", fkBrokenLines, true, false, 0, 10},
        {"curves, width 1", fkCurves, true, false, 1, 10},
        {"triangles, width 1", fkTriangles, false, false, 1, 10},
        {"filled triangles", fkTriangles, false, true, 20, 10},
        {"filled rectangles", fkRectangles, false, true, 20, 10},
        {"filled ellipses", fkEllipses, false, true, 20, 10},
        {"ellipse outlines", fkEllipses, false, false, 20, 10},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwinRig rig(c, 6);
        for (int t = 0; t < 16; ++t) {
            rig.Frame(t);
            ASSERT_EQ(rig.mine.picture, rig.painter.picture) << "frame " << t;
        }
        EXPECT_GT(CountNonBlack(rig.mine.picture), 0);
    }
}

} // namespace

namespace {

// A frame of wide strokes drawn in bands by several threads is the frame one thread draws, bit
// for bit, whatever the thread count, through runs that erase, turn at the picture's edges and
// change pattern; and so is a frame that mixes wide strokes with one-pixel ones (a width that
// follows the sound). Wide ellipse outlines and one-pixel curves, which the bands' painters
// draw, are the one painter's pixels exactly.
TEST(WideStrokeFrames, BandsOnThreadsDrawTheOneThreadPicture) {
    const RunCase cases[] = {
        {"closed curves", fkCurves, true, false, 20, 10},
        {"broken lines", fkBrokenLines, false, false, 5, 10},
        {"rectangles", fkRectangles, false, false, 9, 8},
        {"curves, width by the sound", fkCurves, false, false, -2, 10},
        {"ellipse outlines", fkEllipses, false, false, 20, 10},
        {"ellipse outlines, thinner", fkEllipses, false, false, 3, 6},
        {"ellipse outlines, width by the sound", fkEllipses, false, false, -2, 10},
        {"closed curves, width 1", fkCurves, true, false, 1, 10},
        {"curves, width 0", fkCurves, false, false, 0, 8},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QImage> frames[2];
        for (int threads : {1, 4}) {
            TwinRig rig(c, 5);
            if (c.width == -2) rig.mine.host.maxWidth = 20; // widths 0..11 from the crossings
            rig.mine.engine->SetDrawingThreads(threads);
            ASSERT_EQ(rig.mine.engine->DrawingThreads(), threads);
            for (int t = 0; t < 20; ++t) {
                rig.Frame(t);
                frames[threads == 1 ? 0 : 1].push_back(rig.mine.picture.copy());
            }
        }
        for (size_t t = 0; t < frames[0].size(); ++t)
            ASSERT_EQ(frames[0][t], frames[1][t]) << "frame " << t;
        EXPECT_GT(CountNonBlack(frames[0].back()), 1000);
    }
}

} // namespace

namespace {

// Frames that alternate between the painters' bands (an ellipse outline: as many bands as
// threads) and the rasteriser's (four times as many) finish, and every one is the picture one
// thread draws. A worker still leaving the last frame's bands when the next frame changes their
// number must take nothing of the old count: it once took a band of the new frame before the
// frame began, so the frame's count of drawn bands ran past the number it waited for.
TEST(BandedStrokes, FramesThatChangeTheirBandCountFinishWithTheOneThreadPicture) {
    constexpr int kWidth = 64, kHeight = 256;
    QImage pictures[2] = {QImage(kWidth, kHeight, QImage::Format_RGB32),
                          QImage(kWidth, kHeight, QImage::Format_RGB32)};
    for (QImage& p : pictures) p.fill(Qt::black);
    const auto pixels = [](QImage& p) { return reinterpret_cast<uint32_t*>(p.bits()); };
    BandedStrokes one(pixels(pictures[0]), pictures[0].bytesPerLine(), kWidth, kHeight, 1);
    BandedStrokes four(pixels(pictures[1]), pictures[1].bytesPerLine(), kWidth, kHeight, 4);
    ASSERT_EQ(four.threads(), 4);
    for (int frame = 0; frame < 3000; ++frame) {
        const QRgb colour = 0x010203u * static_cast<QRgb>(frame % 80 + 1);
        for (BandedStrokes* b : {&one, &four}) {
            if (frame % 2) {
                const QRect box(frame % 40, (frame * 7) % 200, 20, 50);
                ASSERT_TRUE(b->addEllipse(box, QPen(QColor(colour), 3), colour));
            } else {
                const QPointF line[] = {{2.0 + frame % 50, 1.0}, {60.0 - frame % 50, 254.0}};
                ASSERT_TRUE(b->add(line, 2, 4.0, colour));
            }
            b->draw();
        }
        if (frame % 100 == 99) {
            ASSERT_EQ(pictures[0], pictures[1]) << "frame " << frame;
        }
    }
}

} // namespace
