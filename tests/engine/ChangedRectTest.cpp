#include "EngineFixture.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <array>

namespace {

// The first pixel that differs between two pictures of one size outside rect, or (-1, -1).
QPoint ChangeOutside(const QImage& before, const QImage& after, const QRect& rect) {
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            if (a[x] != b[x] && !rect.contains(x, y)) return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

// Every pixel a frame changes lies inside the reported part, for every kind, variant, pen
// width and order, with loud sound throwing the nodes out of the small picture and back, and
// through the frames that erase the oldest figure once the trail is full.
class ChangedRectFrames : public testing::TestWithParam<TFigureKind> {};

TEST_P(ChangedRectFrames, CoverEveryChangedPixel) {
    const TFigureKind kind = GetParam();
    constexpr int kFrames = 8; // the trail of 2 erases from the fourth frame on
    int partial = 0, frames = 0;
    for (bool filled : {false, true}) {
        for (bool closed : {false, true}) {
            for (int32_t width = 0; width <= 20; ++width) {
                for (int32_t order = 1; order <= 10; ++order) {
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << kind << " filled " << filled << " closed " << closed
                                 << " width " << width << " order " << order);
                    EngineRig rig(160, 120);
                    auto& row = rig.host.config.FigurePresets[kind];
                    row.Trail = 2;
                    row.Filled = filled;
                    row.Closed = closed;
                    row.Nodes = 2 + (width + order) % (kind == fkCurves ? 3 : 7);
                    rig.host.fixedWidth = true;
                    rig.host.maxWidth = width;
                    RandSeed(static_cast<uint64_t>(1000 * kind + 100 * width + order));
                    auto& e = *rig.engine;
                    e.SetOverlap((width * 3) % 31);
                    e.SetSymmetry(order);
                    e.ApplyPreset(kind);
                    e.FormShow();
                    ASSERT_EQ(e.TakeChangedRect(), rig.picture.rect());
                    for (int t = 0; t < kFrames; ++t) {
                        rig.host.level = 2 + (t * 13 + width) % 40;
                        const QImage before = rig.picture.copy();
                        rig.Frame();
                        const QRect changed = e.TakeChangedRect();
                        ASSERT_TRUE(changed.isEmpty() || rig.picture.rect().contains(changed))
                            << "frame " << t;
                        const QPoint outside = ChangeOutside(before, rig.picture, changed);
                        ASSERT_EQ(outside, QPoint(-1, -1))
                            << "frame " << t << " changed " << changed.x() << "," << changed.y()
                            << " " << changed.width() << "x" << changed.height();
                        if (width <= 3 && order <= 2) {
                            partial += changed != rig.picture.rect();
                            ++frames;
                        }
                    }
                }
            }
        }
    }
    // With thin pens the bounds follow the figures rather than taking the whole picture.
    EXPECT_GT(partial, frames / 2) << partial << " of " << frames;
}

// The tiles a frame reports hold every pixel it changed too; for lines they are a small part
// of the bounds once the copies spread over the picture.
TEST_P(ChangedRectFrames, TilesCoverEveryChangedPixel) {
    const TFigureKind kind = GetParam();
    constexpr int kFrames = 8;
    std::array<QRect, 2048> rects;
    int64_t tiled = 0, bounded = 0;
    // One drawing thread records the tiles of the runs it writes; several record the pen's
    // reach along the segments.
    for (int threads : {1, TPatternEngine::kDrawingThreadsMax}) {
        for (bool filled : {false, true}) {
            for (int32_t width : {0, 1, 2, 7, 20}) {
                for (int32_t order = 1; order <= 10; ++order) {
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << kind << " filled " << filled << " width " << width
                                 << " order " << order << " threads " << threads);
                    EngineRig rig(400, 300);
                    rig.engine->SetDrawingThreads(threads);
                    auto& row = rig.host.config.FigurePresets[kind];
                    row.Trail = 2;
                    row.Filled = filled;
                    row.Closed = order % 2;
                    row.Nodes = 2 + (width + order) % (kind == fkCurves ? 3 : 7);
                    rig.host.fixedWidth = true;
                    rig.host.maxWidth = width;
                    RandSeed(static_cast<uint64_t>(7000 * kind + 100 * width + order));
                    auto& e = *rig.engine;
                    e.SetSymmetry(order);
                    e.ApplyPreset(kind);
                    e.FormShow();
                    ASSERT_EQ(e.TakeChangedArea(rects.data(), int(rects.size())), 1);
                    EXPECT_EQ(rects[0], rig.picture.rect()) << "the shown window is all black";
                    for (int t = 0; t < kFrames; ++t) {
                        rig.host.level = 2 + (t * 13 + width) % 40;
                        const QImage before = rig.picture.copy();
                        rig.Frame();
                        const int n = e.TakeChangedArea(rects.data(), int(rects.size()));
                        ASSERT_EQ(e.TakeChangedRect(), QRect()) << "taking the tiles takes all";
                        QRegion region;
                        QRect bounds;
                        for (int i = 0; i < n; ++i) {
                            ASSERT_TRUE(rig.picture.rect().contains(rects[i]));
                            region += rects[i];
                            bounds |= rects[i];
                            tiled += int64_t{rects[i].width()} * rects[i].height();
                        }
                        bounded += int64_t{bounds.width()} * bounds.height();
                        for (int y = 0; y < rig.picture.height(); ++y) {
                            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                            const auto* b =
                                reinterpret_cast<const QRgb*>(rig.picture.constScanLine(y));
                            for (int x = 0; x < rig.picture.width(); ++x)
                                ASSERT_TRUE(a[x] == b[x] || region.contains(QPoint(x, y)))
                                    << "frame " << t << " pixel " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
    if (kind == fkLines) {
        EXPECT_LT(tiled, bounded / 2) << tiled << " of " << bounded;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ChangedRectFrames,
                         testing::Values(fkLines, fkBrokenLines, fkCurves, fkTriangles,
                                         fkRectangles, fkEllipses));

// The bounds of a figure are its points' bounds widened by the pen's reach (half its width
// and a pixel; a cosmetic pen counts as one pixel), joined over its copies and cut to the
// picture.
TEST(ChangedRect, FigureBoundsWidenedByThePen) {
    struct Case {
        const char* what;
        int32_t order;
        QPoint a, b;
        int32_t width;
        QRect expected;
    };
    const Case cases[] = {
        {"width 6", 1, {50, 40}, {80, 60}, 6, QRect(QPoint(46, 36), QPoint(84, 64))},
        {"width 0", 1, {80, 60}, {50, 40}, 0, QRect(QPoint(48, 38), QPoint(82, 62))},
        {"width 20", 1, {100, 100}, {100, 100}, 20, QRect(QPoint(89, 89), QPoint(111, 111))},
        {"cut at the top left", 1, {-50, -50}, {10, 10}, 2, QRect(QPoint(0, 0), QPoint(12, 12))},
        {"cut at the bottom right",
         1,
         {390, 290},
         {500, 400},
         2,
         QRect(QPoint(388, 288), QPoint(399, 299))},
        {"outside", 1, {-100, -100}, {-50, -60}, 4, QRect()},
        {"mirrored copy", 2, {20, 30}, {60, 30}, 0, QRect(QPoint(18, 28), QPoint(382, 32))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig(400, 300);
        auto& e = *rig.engine;
        e.SetSymmetry(c.order);
        e.ApplyPreset(fkLines);
        e.TakeChangedRect();
        TFigureShape s{};
        s.Kind = fkLines;
        s.Width = c.width;
        s.Points[0] = c.a;
        s.Points[1] = c.b;
        e.SetPenColor(0x02FFFFFF);
        e.DrawLines(s);
        EXPECT_EQ(e.TakeChangedRect(), c.expected);
        EXPECT_EQ(e.TakeChangedRect(), QRect()) << "taking the record empties it";
    }
}

// Filled figures: a one-pixel pen around the corners' box.
TEST(ChangedRect, FilledFiguresAndEllipses) {
    for (TFigureKind kind : {fkTriangles, fkRectangles, fkEllipses}) {
        SCOPED_TRACE(kind);
        EngineRig rig(300, 200);
        auto& e = *rig.engine;
        e.SetSymmetry(1);
        rig.host.config.FigurePresets[kind].Filled = 1;
        e.ApplyPreset(kind);
        e.TakeChangedRect();
        TFigureShape s{};
        s.Kind = kind;
        s.Width = 15; // not used by filled figures
        s.Points[0] = QPoint(40, 30);
        s.Points[1] = QPoint(120, 90);
        s.Points[2] = QPoint(60, 110);
        s.Points[3] = s.Points[0];
        e.SetPenColor(0x020000FF);
        e.SetBrushColor(0x0200FF00);
        (e.*e.DrawShapeProc)(s);
        const int bottom = kind == fkTriangles ? 112 : 92;
        EXPECT_EQ(e.TakeChangedRect(), QRect(QPoint(38, 28), QPoint(122, bottom)));
    }
}

// Flat ellipses with thin pens, outlined and filled, in order II: the record is their boxes
// and their mirrored copies' widened by the pen's reach, and holds every pixel they light.
TEST(ChangedRect, FlatEllipsesKeepToTheirBoxes) {
    struct Case {
        QPoint a, b;
    };
    const Case cases[] = {{{20, 40}, {160, 43}},
                          {{30, 60}, {180, 61}},
                          {{10, 80}, {170, 99}},
                          {{40, 100}, {43, 200}}};
    for (bool filled : {false, true}) {
        for (int32_t width : {0, 1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "filled " << filled << " width " << width
                                                << " box " << c.a.x() << "," << c.a.y());
                EngineRig rig(400, 300);
                auto& e = *rig.engine;
                e.SetSymmetry(2);
                rig.host.config.FigurePresets[fkEllipses].Filled = filled;
                e.ApplyPreset(fkEllipses);
                e.TakeChangedRect();
                TFigureShape s{};
                s.Kind = fkEllipses;
                s.Width = width;
                s.Points[0] = c.a;
                s.Points[1] = c.b;
                e.SetPenColor(0x02FFFFFF);
                e.SetBrushColor(0x0200FF00);
                const QImage before = rig.picture.copy();
                e.DrawEllipses(s);
                const QRect changed = e.TakeChangedRect();
                // Order II mirrors x about 200: the copy's box is 400 - x.
                const QRect expected(QPoint(c.a.x() - 2, c.a.y() - 2),
                                     QPoint(400 - c.a.x() + 2, c.b.y() + 2));
                EXPECT_EQ(changed, expected.intersected(rig.picture.rect()));
                EXPECT_EQ(ChangeOutside(before, rig.picture, changed), QPoint(-1, -1));
                EXPECT_GT(CountNonBlack(rig.picture), 0);
            }
        }
    }
}

// Fills of the whole picture: showing the window, clearing the trail (but not with
// alternation on, which keeps the picture), and the engine's creation.
TEST(ChangedRect, WholePictureOperations) {
    EngineRig rig(320, 240);
    auto& e = *rig.engine;
    EXPECT_EQ(e.TakeChangedRect(), rig.picture.rect()) << "creation clears the picture";
    EXPECT_EQ(e.TakeChangedRect(), QRect());
    e.FormShow();
    EXPECT_EQ(e.TakeChangedRect(), rig.picture.rect());
    rig.host.alternation = true;
    e.ClearTrail();
    EXPECT_EQ(e.TakeChangedRect(), QRect());
    e.ApplyPreset(fkEllipses); // clears the trail, alternation still on
    EXPECT_EQ(e.TakeChangedRect(), QRect());
    rig.host.alternation = false;
    e.ApplyPreset(fkEllipses);
    EXPECT_EQ(e.TakeChangedRect(), rig.picture.rect());
    // A figure drawn after a fill leaves the whole picture recorded.
    e.FormShow();
    rig.Frame();
    EXPECT_EQ(e.TakeChangedRect(), rig.picture.rect());
}

} // namespace
