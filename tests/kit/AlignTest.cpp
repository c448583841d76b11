// Placement: AlignRect for every alignment, aScale's rounding, and DrawMask placing, tiling
// and framing a mask by its alignment.
#include "RectEdges.h"
#include "kit/Channels.h"

#include <QMetaEnum>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

std::string Str(const QRect& r) {
    // Formatted in one step: gcc 12 at -O3 misreports a chain of string additions.
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %lld, %lld)", r.left(), r.top(),
                  static_cast<long long>(RightEdge(r)), static_cast<long long>(BottomEdge(r)));
    return text;
}

} // namespace

TEST(Aligns, OrdinalsAndSubranges) {
    EXPECT_EQ(int(aFrame), 0);
    EXPECT_EQ(int(aFrameBottom), 4);
    EXPECT_EQ(int(aCenter), 5);
    EXPECT_EQ(int(aRightDown), 13);
    EXPECT_EQ(int(aTile), 14);
    EXPECT_EQ(int(aScale), 15);
    EXPECT_EQ(int(aStretch), 16);
    for (int a = -1; a <= 17; ++a) {
        EXPECT_EQ(InChannelAlign(a), a >= 0 && a <= 14) << a;
        EXPECT_EQ(InImageAlign(a), a >= 5 && a <= 16) << a;
        EXPECT_EQ(InTextAlign(a), a >= 5 && a <= 13) << a;
    }
    // Forms name the values by key.
    const QMetaEnum e = QMetaEnum::fromType<TAligns>();
    EXPECT_EQ(e.keyCount(), 17);
    EXPECT_EQ(e.keyToValue("aRightUp"), int(aRightUp));
    EXPECT_STREQ(e.valueToKey(aStretch), "aStretch");
}

TEST(Geometry, RectanglesByTheirEdges) {
    // The rules' rectangles have exclusive right and bottom edges; QRect keeps the last column
    // and row. Edges beyond int's range are brought into it, and an empty span stays empty.
    constexpr int64_t kMin = std::numeric_limits<int>::min(),
                      kMax = std::numeric_limits<int>::max();
    struct Case {
        int64_t l, t, r, b;
        QRect want;
        bool empty;
    };
    const Case cases[] = {
        {2, 3, 17, 13, QRect(2, 3, 15, 10), false},
        {0, 0, 0, 0, QRect(), true},
        {5, 5, 2, 9, QRect(5, 5, -3, 4), true}, // inverted: its size kept, still empty
        {-2000000000, 0, 2000000000, 1, QRect(QPoint(-2000000000, 0), QPoint(1999999999, 0)),
         false},
        {kMin, kMin, kMin, kMin, QRect(QPoint(kMin + 1, kMin + 1), QPoint(kMin, kMin)), true},
        {kMin - 10, 0, kMin - 5, 1, QRect(QPoint(kMin + 1, 0), QPoint(kMin, 0)), true},
        {kMin + 3, 0, kMin + 1, 1, QRect(QPoint(kMin + 3, 0), QPoint(kMin, 0)), true},
        {kMax + 5, 0, kMax + 3, 1, QRect(QPoint(kMax, 0), QPoint(kMax - 1, 0)), true},
        {kMax - 1, 0, kMax + 9, 1, QRect(QPoint(kMax - 1, 0), QPoint(kMax - 1, 0)), false},
    };
    for (const Case& c : cases) {
        const QRect r = RectFromEdges(c.l, c.t, c.r, c.b);
        EXPECT_EQ(r, c.want) << c.l << "," << c.t << "," << c.r << "," << c.b << ": " << Str(r);
        EXPECT_EQ(r.isEmpty(), c.empty) << Str(r);
        if (!c.empty && c.r <= kMax) {
            EXPECT_EQ(RightEdge(r), c.r);
            EXPECT_EQ(BottomEdge(r), c.b);
        }
    }
}

TEST(Geometry, AnEmptyRectangleMeetsNothing) {
    // QRect's own & turns a rectangle of negative size around first; the kit's rules do not.
    struct Case {
        Edges a, b, want;
        bool meet;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, false}, // touching edges
        {{0, 0, 10, 10}, {8, 8, 2, 2}, {}, false},    // inverted
        {{4, 4, 2, 2}, {0, 0, 10, 10}, {}, false},
        {{0, 0, 10, 10}, {3, 3, 3, 7}, {}, false}, // no width
    };
    for (const Case& c : cases) {
        QRect r(1, 2, 3, 4);
        EXPECT_EQ(IntersectRect(r, c.a, c.b), c.meet) << Str(c.a) << " " << Str(c.b);
        EXPECT_EQ(r, c.meet ? QRect(c.want) : QRect()) << Str(r);
    }
}

TEST(AlignRect, EveryAlignment) {
    // A 5 × 3 object in (2, 3, 17, 13): centre (2 + 17 − 5) div 2 = 7, (3 + 13 − 3) div 2 = 6.
    const QRect d = Edges{2, 3, 17, 13};
    struct Case {
        TAligns a;
        Edges want;
    };
    const Case cases[] = {
        {aFrame, {2, 3, 17, 13}},        {aFrameLeft, {2, 3, 7, 13}},
        {aFrameTop, {2, 3, 17, 6}},      {aFrameRight, {12, 3, 17, 13}},
        {aFrameBottom, {2, 10, 17, 13}}, {aCenter, {7, 6, 12, 9}},
        {aLeft, {2, 6, 7, 9}},           {aUp, {7, 3, 12, 6}},
        {aRight, {12, 6, 17, 9}},        {aDown, {7, 10, 12, 13}},
        {aLeftUp, {2, 3, 7, 6}},         {aLeftDown, {2, 10, 7, 13}},
        {aRightUp, {12, 3, 17, 6}},      {aRightDown, {12, 10, 17, 13}},
        {aTile, {2, 3, 17, 13}},         {aScale, {2, 3, 17, 12}},
        {aStretch, {2, 3, 17, 13}},
    };
    static_assert(std::size(cases) == 17);
    for (const Case& c : cases) {
        QRect r = Edges{-1, -1, -1, -1};
        AlignRect(d, {5, 3}, c.a, r);
        EXPECT_EQ(r, c.want) << int(c.a) << ": " << Str(r);
        EXPECT_EQ(AlignRect(d, {5, 3}, c.a), c.want);
    }
}

TEST(AlignRect, CentringTruncatesTowardZero) {
    struct Case {
        Edges d;
        TPoint size;
        TAligns a;
        Edges want;
    };
    const Case cases[] = {
        {{0, 0, 41, 41}, {18, 18}, aCenter, {11, 11, 29, 29}},
        {{0, 0, 10, 10}, {15, 15}, aCenter, {-2, -2, 13, 13}},   // −5 div 2 = −2
        {{-10, -10, -3, -3}, {2, 2}, aCenter, {-7, -7, -5, -5}}, // −15 div 2 = −7
        {{0, 0, 10, 10}, {15, 4}, aLeft, {0, 3, 15, 7}},
        {{0, 0, 10, 10}, {15, 4}, aDown, {-2, 6, 13, 10}},
        {{0, 0, 10, 10}, {15, 15}, aRightDown, {-5, -5, 10, 10}},
        {{0, 0, 4, 4}, {0, 0}, aCenter, {2, 2, 2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlignRect(c.d, c.size, c.a), c.want) << Str(AlignRect(c.d, c.size, c.a));
}

TEST(AlignRect, ScaleKeepsProportionsAndRoundsHalvesToEven) {
    struct Case {
        Edges d;
        TPoint size;
        Edges want;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, {40, 40}, {25, 0, 75, 50}},
        {{0, 0, 80, 40}, {40, 20}, {0, 0, 80, 40}}, // a tie: the second branch
        {{0, 0, 5, 100}, {2, 1}, {0, 49, 5, 51}},   // Round(2.5) = 2
        {{0, 0, 7, 100}, {2, 1}, {0, 48, 7, 52}},   // Round(3.5) = 4
        {{0, 0, 100, 2}, {1, 5}, {50, 0, 50, 2}},   // Round(0.4) = 0
        {{0, 0, 100, 3}, {2, 4}, {49, 0, 51, 3}},   // Round(1.5) = 2, moved (100 − 2) div 2
        {{0, 0, 100, 5}, {1, 2}, {49, 0, 51, 5}},   // Round(2.5) = 2
        {{10, 20, 30, 100}, {10, 10}, {10, 50, 30, 70}},
        {{10, 20, 110, 40}, {3, 1}, {30, 20, 90, 40}}, // sy = 20: Round(60) = 60
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlignRect(c.d, c.size, aScale), c.want) << Str(AlignRect(c.d, c.size, aScale));
}

TEST(AlignRect, ScaleOfNothingIsEmptyAtTheTopLeft) {
    for (TPoint s : {TPoint{0, 5}, TPoint{5, 0}, TPoint{0, 0}, TPoint{-3, 4}}) {
        const QRect r = AlignRect(Edges{3, 4, 50, 60}, s, aScale);
        EXPECT_EQ(r, (Edges{3, 4, 3, 4})) << Str(r);
    }
}

// --- DrawMask ---------------------------------------------------------------------------------

namespace {

using Px = std::array<int, 3>;

Px Get(const TRGBChannel& t, int x, int y) {
    const uint8_t* p = t.PixelAddress(x, y + 1);
    return {p[0], p[1], p[2]};
}

void Fill(TRGBChannel& t, int w, int h, int v) {
    t.SetSize(w, h);
    t.SetAllocated(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = t.PixelAddress(x, y + 1);
            p[0] = p[1] = p[2] = uint8_t(v);
        }
}

void MakeMask(TChannel& m, int w, int h, const std::function<int(int, int)>& f) {
    m.SetSize(w, h);
    m.SetAllocated(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *m.PixelAddress(x, y + 1) = uint8_t(f(x, y));
}

bool In(const QRect& r, int x, int y) {
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

} // namespace

TEST(DrawMask, PlacesTheMaskByEveryAlignment) {
    // A 5 × 3 mask in DestRect (2, 3, 17, 13) of a 20 × 16 buffer. For the frame alignments
    // the mask is a light map: 0 everywhere but its top-left pixel, 128, which keeps; so the
    // aligned place turns black but for its top-left pixel. For the others the colour is
    // painted through a mask of 255 with a 0 at the top-left, which keeps the pixel there.
    const QRect d = Edges{2, 3, 17, 13};
    const Px bg{100, 100, 100};
    const Px red{0, 0, 255};
    TChannel frameMask(true), spotMask(true);
    MakeMask(frameMask, 5, 3, [](int x, int y) { return x == 0 && y == 0 ? 128 : 0; });
    MakeMask(spotMask, 5, 3, [](int x, int y) { return x == 0 && y == 0 ? 0 : 255; });
    struct Case {
        TAligns a;
        Edges place;
    };
    const Case cases[] = {
        {aFrame, {2, 3, 17, 13}},        {aFrameLeft, {2, 3, 7, 13}},
        {aFrameTop, {2, 3, 17, 6}},      {aFrameRight, {12, 3, 17, 13}},
        {aFrameBottom, {2, 10, 17, 13}}, {aCenter, {7, 6, 12, 9}},
        {aLeft, {2, 6, 7, 9}},           {aUp, {7, 3, 12, 6}},
        {aRight, {12, 6, 17, 9}},        {aDown, {7, 10, 12, 13}},
        {aLeftUp, {2, 3, 7, 6}},         {aLeftDown, {2, 10, 7, 13}},
        {aRightUp, {12, 3, 17, 6}},      {aRightDown, {12, 10, 17, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a));
        const bool frame = c.a <= aFrameBottom;
        TRGBChannel t;
        Fill(t, 20, 16, 100);
        // The colour never matters for a frame.
        t.DrawMask(Edges{0, 0, 20, 16}, d, clRed, frame ? &frameMask : &spotMask, c.a);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                Px want = bg;
                if (In(c.place, x, y) && !(x == c.place.Left && y == c.place.Top))
                    want = frame ? Px{0, 0, 0} : red;
                ASSERT_EQ(Get(t, x, y), want) << x << "," << y;
            }
    }
}

TEST(DrawMask, WithoutColourTheMaskIsALightMap) {
    TChannel m(true);
    MakeMask(m, 5, 3, [](int x, int) { return x * 60; }); // 0, 60, 120, 180, 240
    TRGBChannel t;
    Fill(t, 20, 16, 100);
    t.DrawMask(Edges{0, 0, 20, 16}, Edges{2, 3, 17, 13}, clNone, &m, aCenter);
    for (int x = 0; x < 5; ++x) {
        const int v = x * 60;
        const int want = v <= 126 ? 100 * v / 128 : 100 + 155 * (v - 128) / 128;
        EXPECT_EQ(Get(t, 7 + x, 7), (Px{want, want, want})) << x;
    }
    EXPECT_EQ(Get(t, 6, 7), (Px{100, 100, 100}));
    EXPECT_EQ(Get(t, 7, 9), (Px{100, 100, 100}));
}

TEST(DrawMask, ClipRectLimitsSpotsAndTiles) {
    TChannel m(true);
    MakeMask(m, 5, 3, [](int, int) { return 255; });
    for (TAligns a : {aCenter, aTile}) {
        TRGBChannel t;
        Fill(t, 20, 16, 100);
        const QRect clip = Edges{8, 0, 10, 7};
        t.DrawMask(clip, Edges{2, 3, 17, 13}, clBlue, &m, a);
        const QRect place = a == aTile ? Edges{2, 3, 17, 13} : Edges{7, 6, 12, 9};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Get(t, x, y)[0], In(place, x, y) && In(clip, x, y) ? 255 : 100)
                    << int(a) << ": " << x << "," << y;
    }
}

TEST(DrawMask, TilesStartAtTheTopLeftAndTheLastIsCut) {
    // A 30-pixel-wide mask marks its columns 0, 9 and 10; over 100 columns tiles start at 0,
    // 30, 60 and 90, and the last is cut to 10 columns, so its column 10 falls away.
    TChannel m(true);
    MakeMask(m, 30, 4,
             [](int x, int y) { return (x == 0 || x == 9 || x == 10) && y == 0 ? 255 : 0; });
    TRGBChannel t;
    Fill(t, 110, 10, 0);
    t.DrawMask(Edges{0, 0, 110, 10}, Edges{0, 1, 100, 10}, clWhite, &m, aTile);
    const std::set<int> marked{0, 9, 10, 30, 39, 40, 60, 69, 70, 90, 99};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 110; ++x) {
            const bool tileRow = y == 1 || y == 5 || y == 9; // rows 1, 1 + 4, 1 + 8
            ASSERT_EQ(Get(t, x, y)[0], tileRow && marked.count(x) ? 255 : 0) << x << "," << y;
        }
}

TEST(DrawMask, TilesFromAPlaceLeftOfTheBuffer) {
    TChannel m(true);
    MakeMask(m, 5, 2, [](int x, int y) { return x == 0 && y == 0 ? 255 : 0; });
    // Every value from aTile on tiles, over its aligned place: aTile and aStretch the whole
    // rectangle, aScale the rectangle scaled to the mask's proportions, (−3, −1, 15, 6).
    for (TAligns a : {aTile, aScale, aStretch}) {
        const QRect d = Edges{-7, -1, 20, 6};
        const QRect place = AlignRect(d, {5, 2}, a);
        ASSERT_EQ(place, (a == aScale ? Edges{-3, -1, 15, 6} : d));
        TRGBChannel t;
        Fill(t, 20, 6, 0);
        t.DrawMask(Edges{0, 0, 20, 6}, d, clWhite, &m, a);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool mark =
                    In(place, x, y) && (x - place.left()) % 5 == 0 && (y - place.top()) % 2 == 0;
                ASSERT_EQ(Get(t, x, y)[1], mark ? 255 : 0) << int(a) << ": " << x << "," << y;
            }
    }
}

TEST(DrawMask, TilingAHugeRectangleVisitsOnlyTheBuffer) {
    // A 1 × 1 mask over a rectangle of 4·10^18 places: only the tiles that meet the buffer are
    // drawn, so this returns at once.
    TChannel m(true);
    MakeMask(m, 1, 1, [](int, int) { return 255; });
    TRGBChannel t;
    Fill(t, 8, 8, 0);
    t.DrawMask(Edges{0, 0, 8, 8}, Edges{-2000000000, -2000000000, 2000000000, 2000000000}, clWhite,
               &m, aTile);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Get(t, x, y), (Px{255, 255, 255}));
}

TEST(DrawMask, FrameSmallerThanTheMaskOrOutsideDrawsNothing) {
    TChannel m(true);
    MakeMask(m, 9, 9, [](int, int) { return 0; });
    TRGBChannel t;
    Fill(t, 70, 40, 100);
    t.DrawMask(Edges{0, 0, 70, 40}, Edges{0, 0, 60, 8}, clNone, &m, aFrame);
    t.DrawMask(Edges{0, 0, 70, 40}, Edges{80, 0, 160, 40}, clNone, &m, aFrame);
    t.DrawMask(Edges{0, 0, 0, 0}, Edges{0, 0, 60, 30}, clNone, &m, aFrame);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(Get(t, x, y)[0], 100);
    // A frame over the whole buffer shades all of it, the colour unused.
    t.DrawMask(Edges{0, 0, 70, 40}, Edges{0, 0, 70, 40}, clRed, &m, aFrame);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(Get(t, x, y), (Px{0, 0, 0}));
}
