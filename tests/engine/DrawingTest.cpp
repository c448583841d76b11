#include "EngineFixture.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(ColourWalk, FirstColourAndTurns) {
    EngineRig rig;
    auto& e = *rig.engine;
    EXPECT_EQ(e.NextColor(), 0x028A6E4Au); // blue 138, green 110, red 74
    // Channel 1 (blue) reaches 258 on the 13th call: held at 255 and turned down by a step
    // of ColorStepMin + Random(ColorRange).
    for (int i = 0; i < 11; ++i) e.NextColor();
    ASSERT_EQ(e.ColorChannels[0], 248);
    RandSeed(3);
    const uint32_t c = e.NextColor();
    RandSeed(3);
    const int32_t step = -(4 + Random(32));
    EXPECT_EQ(e.ColorChannels[0], 255);
    EXPECT_EQ(e.ColorSteps[0], step);
    EXPECT_EQ(c >> 16, 0x02FFu);
    // Walk long enough to see every channel turn at both ends and stay in range.
    std::set<int32_t> steps;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = e.NextColor();
        ASSERT_EQ(v >> 24, 0x02u);
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(e.ColorChannels[k], 0);
            ASSERT_LE(e.ColorChannels[k], 255);
            const int32_t s = e.ColorSteps[k] < 0 ? -e.ColorSteps[k] : e.ColorSteps[k];
            if (i > 200) {
                ASSERT_TRUE(s >= 4 && s < 36) << s;
            }
            steps.insert(e.ColorSteps[k]);
        }
    }
    EXPECT_TRUE(*steps.begin() < 0 && *steps.rbegin() > 0);
}

struct DrawCase {
    TFigureKind kind;
    bool filled;
    bool closed;
    int32_t nodes;
};

// Every kind and variant, with widths from one pixel to the largest, in several orders and
// with nodes inside and outside the picture: drawing a figure and then drawing it again in
// black leaves a black picture.
TEST(Drawers, EraseCoversEveryPixel) {
    const DrawCase cases[] = {
        {fkLines, false, false, 4},      {fkBrokenLines, false, false, 2},
        {fkBrokenLines, false, true, 8}, {fkCurves, false, false, 2},
        {fkCurves, false, true, 3},      {fkCurves, false, true, 4},
        {fkTriangles, false, false, 4},  {fkTriangles, true, false, 4},
        {fkRectangles, false, false, 4}, {fkRectangles, true, false, 4},
        {fkEllipses, false, false, 4},   {fkEllipses, true, false, 4},
    };
    RandSeed(31);
    for (int order : {1, 2, 3, 4, 8, 10}) {
        EngineRig rig(200, 150);
        auto& e = *rig.engine;
        e.SetOverlap(0);
        e.SetSymmetry(order);
        for (const auto& c : cases) {
            auto& row = rig.host.config.FigurePresets[c.kind];
            row.Filled = c.filled;
            row.Closed = c.closed;
            row.Nodes = c.nodes;
            e.ApplyPreset(c.kind);
            int lit = 0;
            for (int32_t width : {0, 1, 2, 3, 8, 20}) {
                for (int trial = 0; trial < 4; ++trial) {
                    SCOPED_TRACE(testing::Message()
                                 << "order " << order << " kind " << c.kind << " filled "
                                 << c.filled << " closed " << c.closed << " width " << width);
                    TFigureShape s{};
                    s.Kind = c.kind;
                    s.Width = width;
                    for (auto& p : s.Points) p = QPoint(Random(260) - 30, Random(210) - 30);
                    if (c.kind == fkTriangles) s.Points[3] = s.Points[0];
                    e.SetPenColor(0x020000FF);
                    e.SetBrushColor(0x0200FF00);
                    (e.*e.DrawShapeProc)(s);
                    lit += CountNonBlack(rig.picture);
                    e.SetPenColor(0x02000000);
                    e.SetBrushColor(0x02000000);
                    (e.*e.DrawShapeProc)(s);
                    ASSERT_EQ(CountNonBlack(rig.picture), 0);
                }
            }
            EXPECT_GT(lit, 0) << "order " << order << " kind " << c.kind;
        }
    }
}

TEST(Drawers, FilledAndOutlinedShapes) {
    EngineRig rig(200, 200);
    auto& e = *rig.engine;
    e.SetSymmetry(1);
    auto draw = [&](TFigureKind kind, bool filled, QPoint a, QPoint b, QPoint c) {
        rig.host.config.FigurePresets[kind].Filled = filled;
        e.ApplyPreset(kind); // clears the picture
        TFigureShape s{};
        s.Kind = kind;
        s.Width = 6; // filled figures use a one-pixel pen whatever the width
        s.Points[0] = a;
        s.Points[1] = b;
        s.Points[2] = c;
        s.Points[3] = a;
        e.SetPenColor(0x020000FF);   // red
        e.SetBrushColor(0x0200FF00); // green
        (e.*e.DrawShapeProc)(s);
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    for (TFigureKind kind : {fkRectangles, fkEllipses, fkTriangles}) {
        SCOPED_TRACE(kind);
        const QPoint a(40, 40), b(160, 160), c(40, 160);
        const QPoint inside = kind == fkTriangles ? QPoint(70, 130) : QPoint(100, 100);
        draw(kind, true, a, b, c);
        EXPECT_EQ(rig.picture.pixel(inside), green);
        EXPECT_EQ(CountColour(rig.picture, red) > 0, true);
        const int filledRed = CountColour(rig.picture, red);
        draw(kind, false, a, b, c);
        EXPECT_EQ(rig.picture.pixel(inside) & 0xFFFFFF, 0u);
        EXPECT_EQ(CountColour(rig.picture, green), 0);
        EXPECT_GT(CountColour(rig.picture, red), 2 * filledRed) << "wide outline";
    }
}

// Lit pixels of a picture outside a box drawn with corners (x, y) and (x + w, y + h), widened
// by the one pixel a thin pen may reach beyond it.
int LitOutside(const QImage& image, const QRect& box) {
    const QRect allowed(box.x() - 1, box.y() - 1, box.width() + 3, box.height() + 3);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != 0 && !allowed.contains(x, y);
    return n;
}

// An ellipse drawn as the engine's painter draws it straight into its box: no antialiasing,
// round caps and joins.
void PlainEllipse(QImage& image, const QRect& box, int width, bool filled) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 0, 0), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(QColor(0, 255, 0)) : QBrush(Qt::NoBrush));
    p.drawEllipse(box);
}

// Ellipses stay inside their boxes. The rasteriser's own one-pixel ellipse runs boxes more than
// about three times as wide as high out sideways, by up to 41 pixels at 393 x 3, outline and
// fill alike, with pens of width 0 and 1 (wider pens take another route); tall boxes and
// boxes up to three times as wide as high it draws inside. The engine draws every one of them
// inside the box, reaching its four sides, and erases it exactly.
TEST(Drawers, EllipsesStayInsideTheirBoxes) {
    struct Box {
        int w, h;
        bool rasteriserSpills; // drawn straight with a one-pixel pen
    };
    const Box boxes[] = {
        {60, 3, true},   {393, 3, true},   {13, 3, true},   {300, 1, false}, {61, 5, true},
        {397, 5, true},  {31, 9, true},    {390, 19, true}, {391, 59, true}, {200, 2, false},
        {40, 20, false}, {100, 51, false}, {3, 60, false},  {1, 300, false}, {2, 200, false},
        {20, 1, false},  {60, 0, false},   {0, 60, false},
    };
    EngineRig rig(600, 420);
    auto& e = *rig.engine;
    e.SetSymmetry(1);
    for (bool filled : {false, true}) {
        rig.host.config.FigurePresets[fkEllipses].Filled = filled;
        e.ApplyPreset(fkEllipses); // clears the picture
        for (int32_t width : {0, 1}) {
            for (const Box& b : boxes) {
                SCOPED_TRACE(testing::Message()
                             << b.w << " x " << b.h << " width " << width << " filled " << filled);
                const QRect box(150, 50, b.w, b.h);
                QImage plain(rig.picture.size(), QImage::Format_RGB32);
                plain.fill(Qt::black);
                PlainEllipse(plain, box, width, filled);
                EXPECT_EQ(LitOutside(plain, box) > 0, b.rasteriserSpills);

                TFigureShape s{};
                s.Kind = fkEllipses;
                s.Width = width;
                s.Points[0] = box.topLeft() + QPoint(b.w, 0); // corners in either order
                s.Points[1] = box.topLeft() + QPoint(0, b.h);
                e.SetPenColor(0x020000FF);
                e.SetBrushColor(0x0200FF00);
                e.DrawEllipses(s);
                EXPECT_EQ(LitOutside(rig.picture, box), 0);
                // Drawn as asked: it reaches every side of its box, to within a pixel.
                auto litIn = [&](int x0, int y0, int x1, int y1) {
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x)
                            if ((rig.picture.pixel(x, y) & 0xFFFFFF) != 0) return true;
                    return false;
                };
                const int l = box.x(), t = box.y(), r = l + b.w, bt = t + b.h;
                EXPECT_TRUE(litIn(l, t, l + 1, bt) && litIn(r - 1, t, r, bt) &&
                            litIn(l, t, r, t + 1) && litIn(l, bt - 1, r, bt));
                e.SetPenColor(0x02000000);
                e.SetBrushColor(0x02000000);
                e.DrawEllipses(s);
                ASSERT_EQ(CountNonBlack(rig.picture), 0);
            }
        }
    }
}

// Boxes the rasteriser's own routine draws inside keep its look: pixel for pixel what the
// painter draws into the box straight, for well-proportioned boxes, tall ones and any width.
TEST(Drawers, EllipsesKeepTheRasterisersLook) {
    RandSeed(77);
    QImage plain(400, 400, QImage::Format_RGB32);
    EngineRig rig(400, 400);
    auto& e = *rig.engine;
    e.SetSymmetry(1);
    int compared = 0;
    for (bool filled : {false, true}) {
        rig.host.config.FigurePresets[fkEllipses].Filled = filled;
        e.ApplyPreset(fkEllipses);
        for (int32_t width : {0, 1, 2, 5, 20}) {
            for (int trial = 0; trial < 40; ++trial) {
                int w = Random(300), h = Random(300);
                if (trial % 4 == 3) {
                    w = Random(60); // tall and flat
                    h = 3 * w + Random(300 - 3 * w);
                } else if (w > 3 * h) {
                    w = 3 * h;
                } else if (trial % 8 == 0) {
                    h = std::max(1, h / 4); // flat, outlines with wide pens only
                    w = 4 * h;
                    if (filled || width <= 1) continue;
                }
                SCOPED_TRACE(testing::Message()
                             << w << " x " << h << " width " << width << " filled " << filled);
                const QRect box(50, 50, w, h);
                plain.fill(Qt::black);
                PlainEllipse(plain, box, filled ? 1 : width, filled);
                TFigureShape s{};
                s.Kind = fkEllipses;
                s.Width = width;
                s.Points[0] = box.topLeft();
                s.Points[1] = box.topLeft() + QPoint(w, h);
                rig.picture.fill(Qt::black);
                e.SetPenColor(0x020000FF);
                e.SetBrushColor(0x0200FF00);
                e.DrawEllipses(s);
                int differing = 0;
                for (int y = 0; y < plain.height(); ++y)
                    for (int x = 0; x < plain.width(); ++x)
                        differing += rig.picture.pixel(x, y) != plain.pixel(x, y);
                ASSERT_EQ(differing, 0);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 300);
}

TEST(Drawers, PenWidthZeroIsOnePixel) {
    EngineRig rig(100, 100);
    auto& e = *rig.engine;
    e.SetSymmetry(1);
    e.ApplyPreset(fkLines);
    TFigureShape s{};
    s.Kind = fkLines;
    s.Points[0] = QPoint(10, 50);
    s.Points[1] = QPoint(90, 50);
    e.SetPenColor(0x02FFFFFF);
    s.Width = 0;
    e.DrawLines(s);
    EXPECT_EQ(CountNonBlack(rig.picture), 81);
    s.Width = 1;
    e.DrawLines(s);
    EXPECT_EQ(CountNonBlack(rig.picture), 81);
    s.Width = 9;
    e.DrawLines(s);
    for (int y = 46; y <= 54; ++y) EXPECT_NE(rig.picture.pixel(50, y) & 0xFFFFFF, 0u) << y;
    EXPECT_EQ(rig.picture.pixel(50, 44) & 0xFFFFFF, 0u);
}

// The curve's points flattened as the drawer flattens them: each cubic in
// ceil(sqrt(1.5 * bend)) equal steps of t (1..128), where bend is the larger of the lengths of
// its two second differences of control points, so that the chords stay within half a pixel
// of the curve.
std::vector<QPointF> FlattenedCurve(const QPoint* points, int32_t last) {
    std::vector<QPointF> out{QPointF(points[0])};
    for (int32_t i = 0; i + 3 <= last; i += 3) {
        const QPointF p0(points[i]), p1(points[i + 1]), p2(points[i + 2]), p3(points[i + 3]);
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(1.5 * bend))), 1, 128);
        for (int k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps, u = 1 - t;
            out.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 +
                          t * t * t * p3);
        }
    }
    return out;
}

// The pen joins round wherever the curve turns: a wide curve covers the pixels that the same
// flattened points cover when stroked in one piece with round joins and round caps. The two
// may differ only in slivers along the edge of the stroke, never more than a pixel deep (the
// drawer's gentle joins between chords may stand out by less than half a pixel, and a pen's
// round caps and round joins are flattened to slightly different arcs): each pixel lit by one
// and not the other touches a pixel lit by both. A mitred join where two cubics meet at an
// angle sticks out as a spike many pixels long.
TEST(Drawers, WideCurvesJoinRound) {
    struct CurveCase {
        const char* what;
        bool closed;
        int32_t nodes; // 2, 3, 4: one, two, three cubics
        std::vector<QPoint> points;
    };
    std::vector<CurveCase> cases = {
        {"three cubics meeting at sharp angles",
         false,
         4,
         {{20, 170},
          {60, 40},
          {100, 40},
          {140, 170},
          {180, 40},
          {220, 40},
          {260, 170},
          {300, 40},
          {340, 40},
          {380, 170}}},
        {"closed, two cubics",
         true,
         3,
         {{60, 40}, {340, 60}, {340, 140}, {200, 180}, {120, 20}, {40, 160}}},
        {"closed, three cubics folding back",
         true,
         4,
         {{200, 30},
          {380, 30},
          {380, 120},
          {200, 100},
          {30, 120},
          {30, 30},
          {200, 170},
          {300, 190},
          {100, 190}}},
        {"one cubic with a cusp", false, 2, {{60, 170}, {340, 30}, {60, 30}, {340, 170}}},
    };
    RandSeed(57);
    for (int n = 0; n < 12; ++n) {
        CurveCase c{"random", n % 2 == 1, 2 + n % 3, {}};
        for (int i = 0; i < 10; ++i) c.points.push_back(QPoint(Random(440) - 20, Random(240) - 20));
        cases.push_back(c);
    }
    constexpr int kW = 400, kH = 200;
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.what << (c.closed ? " closed" : " open") << " nodes " << c.nodes);
        EngineRig rig(kW, kH);
        auto& e = *rig.engine;
        e.SetSymmetry(1);
        auto& row = rig.host.config.FigurePresets[fkCurves];
        row.Closed = c.closed;
        row.Nodes = c.nodes;
        e.ApplyPreset(fkCurves); // clears the picture
        TFigureShape s{};
        s.Kind = fkCurves;
        s.Width = 20;
        std::copy(c.points.begin(), c.points.end(), s.Points);
        e.SetPenColor(0x02FFFFFF);
        (e.*e.DrawShapeProc)(s);

        QPoint points[10];
        std::copy(std::begin(s.Points), std::end(s.Points), points);
        if (c.closed) points[e.CurveLast] = points[0];
        const std::vector<QPointF> line = FlattenedCurve(points, e.CurveLast);
        QImage round(kW, kH, QImage::Format_RGB32);
        round.fill(Qt::black);
        {
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(Qt::white, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line.data(), static_cast<int>(line.size()));
        }

        auto lit = [](const QImage& image, int x, int y) {
            return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
                   (image.pixel(x, y) & 0xFFFFFF) != 0;
        };
        int both = 0, differing = 0, loose = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool a = lit(rig.picture, x, y), b = lit(round, x, y);
                both += a && b;
                if (a == b) continue;
                ++differing;
                bool touches = false;
                for (int dy = -1; dy <= 1 && !touches; ++dy)
                    for (int dx = -1; dx <= 1 && !touches; ++dx)
                        touches = lit(rig.picture, x + dx, y + dy) && lit(round, x + dx, y + dy);
                if (!touches) {
                    ++loose;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") "
                                  << (a ? "lit by the drawer only"
                                        : "lit by the round stroke only");
                    if (loose >= 5) break;
                }
            }
            if (loose >= 5) break;
        }
        EXPECT_GT(both, 2000);
        EXPECT_LT(differing, both / 400) << "differing pixels";
    }
}

TEST(Drawers, CopiesAreMirrored) {
    EngineRig rig(400, 300);
    auto& e = *rig.engine;
    e.SetSymmetry(2);
    e.ApplyPreset(fkLines);
    TFigureShape s{};
    s.Kind = fkLines;
    s.Points[0] = QPoint(20, 30);
    s.Points[1] = QPoint(60, 30);
    e.SetPenColor(0x02FFFFFF);
    e.DrawLines(s);
    EXPECT_EQ(CountNonBlack(rig.picture), 2 * 41);
    EXPECT_NE(rig.picture.pixel(360, 30) & 0xFFFFFF, 0u); // 2 x 200 - 40
    EXPECT_EQ(s.Points[0], QPoint(20, 30)) << "the caller's shape is not changed";
}

// A running engine in order I drawing one-pixel lines without agitation.
struct TrailRig : EngineRig {
    explicit TrailRig(int32_t trail) : EngineRig(300, 200) {
        host.config.FigurePresets[fkLines].Trail = trail;
        engine->SetSymmetry(1);
        engine->ApplyPreset(fkLines);
        engine->FormShow();
    }
    // Runs a frame and returns the colour it drew with (0xBBGGRR).
    uint32_t Frame() {
        EngineRig::Frame();
        return engine->ColorChannels[2] | (engine->ColorChannels[1] << 8) |
               (engine->ColorChannels[0] << 16);
    }
};

TEST(Trail, FigureErasedAfterTrailPlusOneFrames) {
    TrailRig rig(3);
    std::vector<uint32_t> colours;
    for (int t = 0; t < 12; ++t) {
        colours.push_back(rig.Frame());
        const int t0 = static_cast<int>(colours.size()) - 1;
        // Frames t0-3..t0 are on the picture, t0-4 and earlier are gone.
        for (int k = 0; k <= t0; ++k) {
            const int n = CountColour(rig.picture, PixelOf(colours[k]));
            if (k >= t0 - 3)
                EXPECT_GT(n, 0) << "frame " << k << " at " << t0;
            else
                EXPECT_EQ(n, 0) << "frame " << k << " at " << t0;
        }
    }
}

TEST(Trail, ZeroKeepsEveryFigure) {
    TrailRig rig(0);
    std::vector<uint32_t> colours;
    for (int t = 0; t < 10; ++t) colours.push_back(rig.Frame());
    for (uint32_t c : colours) EXPECT_GT(CountColour(rig.picture, PixelOf(c)), 0);
    EXPECT_EQ(rig.engine->TrailIndex, 0);
    for (const auto& entry : rig.engine->TrailRing) EXPECT_EQ(entry.Kind, -1);
}

TEST(Trail, RingEntriesAndIndex) {
    TrailRig rig(2);
    for (int t = 0; t < 4; ++t) rig.Frame();
    // Entries 0..2 used in turn: after four frames the index is at 1.
    EXPECT_EQ(rig.engine->TrailIndex, 1);
    EXPECT_EQ(rig.engine->TrailRing[0].Kind, fkLines);
    EXPECT_EQ(rig.engine->TrailRing[0].Points[0], rig.engine->CurrentShape.Points[0]);
    EXPECT_EQ(rig.engine->TrailRing[3].Kind, -1);
}

TEST(Trail, DamagedTrailStaysInsideTheRing) {
    for (int32_t trail : {1000, -5}) {
        TrailRig rig(trail);
        for (int t = 0; t < 150; ++t) rig.Frame();
        EXPECT_GE(rig.engine->TrailIndex, 0);
        EXPECT_LT(rig.engine->TrailIndex, TPatternEngine::kTrailSize);
    }
}

TEST(Trail, ClearWithAlternationKeepsPicture) {
    TrailRig rig(5);
    for (int t = 0; t < 4; ++t) rig.Frame();
    const int lit = CountNonBlack(rig.picture);
    ASSERT_GT(lit, 0);
    rig.host.alternation = true;
    rig.engine->ClearTrail();
    EXPECT_EQ(CountNonBlack(rig.picture), lit);
    EXPECT_EQ(rig.engine->TrailIndex, 0);
    for (const auto& entry : rig.engine->TrailRing) {
        EXPECT_EQ(entry.Kind, -1);
        EXPECT_EQ(entry.Points[0], QPoint(0, 0));
    }
    rig.host.alternation = false;
    rig.engine->ClearTrail();
    EXPECT_EQ(CountNonBlack(rig.picture), 0);
}

// A long run of random patterns with trails: every figure erased from the ring leaves no
// trace, so after Trail + 1 frames of black figures the picture is black again.
TEST(Trail, LongRunsEraseCompletely) {
    for (TFigureKind kind = 0; kind < kFigureKindCount; ++kind) {
        for (bool filled : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " filled " << filled);
            EngineRig rig(320, 240);
            auto& row = rig.host.config.FigurePresets[kind];
            row.Trail = 5;
            row.Filled = filled;
            row.Closed = true;
            rig.host.config.FigureKind = kind;
            rig.host.config.Symmetry = 10;
            rig.host.config.Overlap = 7;
            rig.engine->ApplyPreset(kind);
            RandSeed(100 + kind);
            rig.engine->ApplySettings();
            rig.engine->FormShow();
            for (int t = 0; t < 40; ++t) {
                rig.host.level = 2 + (t * 13) % 40;
                rig.host.crossings = (t * 7) % 25;
                rig.Frame();
            }
            // Draw the remaining ring entries in black through the real erase path.
            auto& e = *rig.engine;
            for (int t = 0; t <= 5; ++t) {
                e.SetPenColor(0x02000000);
                e.SetBrushColor(0x02000000);
                const TFigureShape& old = e.TrailRing[e.TrailIndex];
                if (old.Kind >= 0) (e.*e.DrawShapeProc)(old);
                e.AdvanceTrail();
            }
            EXPECT_EQ(CountNonBlack(rig.picture), 0);
        }
    }
}

} // namespace
