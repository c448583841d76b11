// The blending operations of the RGB buffer: every 8-bit rule against a plain formula for all
// the combinations it admits, the worked values, clipping, preconditions and the frame stretch.
#include "RectEdges.h"
#include "kit/Channels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Px = std::array<int, 3>; // blue, green, red

// --- the rules, written plainly ---------------------------------------------------------------

int LightRef(int c, int m) {
    if (m < 127) return c * m / 128;
    if (m <= 128) return c;
    return c + (255 - c) * (m - 128) / 128;
}
int ChannelRef(int c, int e, int L) {
    return (e * L + c * (256 - L)) / 256;
}
int MaskedRef(int c, int e, int m, int L) {
    if (m == 255 && L == 255) return e;
    return int((int64_t(e) * m * L + int64_t(c) * (65536 - m * L)) / 65536);
}
int ColorRef(int c, int k, int m, int L) {
    if (m == 255) return k;
    return int((int64_t(k) * m * L + int64_t(c) * (65536 - m * L)) / 65536);
}

// --- fixtures ---------------------------------------------------------------------------------

// Image pixel (x, y), y from the top.
Px Get(const TRGBChannel& t, int x, int y) {
    const uint8_t* p = t.PixelAddress(x, y + 1);
    return {p[0], p[1], p[2]};
}
void Set(TRGBChannel& t, int x, int y, Px v) {
    uint8_t* p = t.PixelAddress(x, y + 1);
    for (int i = 0; i < 3; ++i) p[i] = uint8_t(v[size_t(i)]);
}

void MakeTarget(TRGBChannel& t, int w, int h, const std::function<Px(int, int)>& f) {
    t.SetSize(w, h);
    t.SetAllocated(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(t, x, y, f(x, y));
}

void MakeMask(TChannel& m, int w, int h, const std::function<int(int, int)>& f) {
    m.SetSize(w, h);
    m.SetAllocated(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *m.PixelAddress(x, y + 1) = uint8_t(f(x, y));
}

void SetEntry(TChannel& g, int i, Px v) {
    for (int j = 0; j < 3; ++j) g.Palette()[i * 4 + j] = uint8_t(v[size_t(j)]);
}

// The exhaustive tests' target: in every column x each of the three bytes takes a different
// one of all 256 values, so every byte meets every value of the other input.
Px Ramp(int x) {
    return {x, 255 - x, x ^ 0xA5};
}
// A palette entry whose three bytes are again three permutations of 0..255.
Px Entry(int i) {
    return {i, (i * 5 + 1) & 255, i ^ 0x5A};
}

std::vector<uint8_t> Snapshot(const TRGBChannel& t) {
    return {t.Bits(), t.Bits() + t.DataSize()};
}
void Restore(TRGBChannel& t, const std::vector<uint8_t>& s) {
    std::memcpy(t.Bits(), s.data(), s.size());
}

// Counts target bytes that differ from expect(x, y, byte index, current-before value).
template <class F>
int64_t Mismatches(const TRGBChannel& t, const std::vector<uint8_t>& before, F expect,
                   std::string* first) {
    int64_t bad = 0;
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) {
            const uint8_t* p = t.PixelAddress(x, y + 1);
            const uint8_t* b = before.data() + (p - t.Bits());
            for (int j = 0; j < 3; ++j) {
                const int want = expect(x, y, j, int(b[j]));
                if (p[j] != want) {
                    if (bad++ == 0 && first)
                        *first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " byte " +
                                 std::to_string(j) + ": got " + std::to_string(p[j]) + " want " +
                                 std::to_string(want) + " over " + std::to_string(b[j]);
                }
            }
        }
    return bad;
}

const QRect kAll = Edges{-100000, -100000, 100000, 100000};

} // namespace

// --- exhaustive rules -------------------------------------------------------------------------

TEST(Blend, LightMapEveryLevelOverEveryColour) {
    TRGBChannel t;
    MakeTarget(t, 256, 256, [](int x, int) { return Ramp(x); });
    TChannel mask(true);
    MakeMask(mask, 256, 256, [](int, int y) { return y; });
    const auto before = Snapshot(t);
    t.DrawShadeMask(kAll, Edges{0, 0, 0, 0}, &mask);
    std::string first;
    EXPECT_EQ(Mismatches(
                  t, before, [](int, int y, int, int c) { return LightRef(c, y); }, &first),
              0)
        << first;
}

TEST(Blend, PaletteWithLevelEveryColourEntryAndLevel) {
    TRGBChannel t;
    MakeTarget(t, 256, 256, [](int x, int) { return Ramp(x); });
    TChannel glyph(false);
    MakeMask(glyph, 256, 256, [](int, int y) { return y; });
    for (int i = 0; i < 256; ++i) SetEntry(glyph, i, Entry(i));
    const auto before = Snapshot(t);
    for (int L = 0; L < 256; ++L) {
        Restore(t, before);
        t.DrawChannel(kAll, Edges{0, 0, 0, 0}, &glyph, uint8_t(L));
        std::string first;
        ASSERT_EQ(
            Mismatches(
                t, before,
                [L](int, int y, int j, int c) { return ChannelRef(c, Entry(y)[size_t(j)], L); },
                &first),
            0)
            << "level " << L << ": " << first;
    }
}

namespace {

// One masked-glyph draw over the ramp: glyph index = row, mask value from maskOf(x, y).
void CheckMasked(const std::function<int(int, int)>& maskOf, int L, const char* what) {
    static TRGBChannel t;
    static TChannel glyph(false);
    static std::vector<uint8_t> before;
    if (!t.Allocated()) {
        MakeTarget(t, 256, 256, [](int x, int) { return Ramp(x); });
        MakeMask(glyph, 256, 256, [](int, int y) { return y; });
        for (int i = 0; i < 256; ++i) SetEntry(glyph, i, Entry(i));
        before = Snapshot(t);
    }
    TChannel mask(true);
    MakeMask(mask, 256, 256, maskOf);
    Restore(t, before);
    t.DrawMaskedChannel(kAll, Edges{0, 0, 0, 0}, &glyph, &mask, uint8_t(L));
    std::string first;
    ASSERT_EQ(Mismatches(
                  t, before,
                  [&](int x, int y, int j, int c) {
                      return MaskedRef(c, Entry(y)[size_t(j)], maskOf(x, y), L);
                  },
                  &first),
              0)
        << what << " level " << L << ": " << first;
}

} // namespace

TEST(Blend, PaletteThroughMaskEveryColourEntryAndMaskAtFullLevel) {
    for (int m = 0; m < 256; ++m) {
        SCOPED_TRACE(m);
        CheckMasked([m](int, int) { return m; }, 255, "mask");
        if (HasFatalFailure()) return;
    }
}

TEST(Blend, PaletteThroughMaskEveryColourEntryAndLevelAtFullMask) {
    for (int L = 0; L < 256; ++L) {
        CheckMasked([](int, int) { return 255; }, L, "full mask");
        if (HasFatalFailure()) return;
    }
}

TEST(Blend, PaletteThroughMaskEveryColourMaskAndLevelForSomeEntries) {
    // Mask value = column, so (c, m) pairs are not all met in one draw; instead the target is
    // uniform per draw: a fresh draw for each colour c with entry rows and mask columns.
    TChannel glyph(false), mask(true);
    MakeMask(glyph, 256, 256, [](int, int y) { return y; });
    for (int i = 0; i < 256; ++i) SetEntry(glyph, i, Entry(i));
    MakeMask(mask, 256, 256, [](int x, int) { return x; });
    for (int L : {1, 64, 128, 254}) {
        TRGBChannel t;
        for (int c = 0; c < 256; c += 17) {
            MakeTarget(t, 256, 256, [c](int, int) { return Px{c, 255 - c, c ^ 0xA5}; });
            const auto before = Snapshot(t);
            t.DrawMaskedChannel(kAll, Edges{0, 0, 0, 0}, &glyph, &mask, uint8_t(L));
            std::string first;
            ASSERT_EQ(Mismatches(
                          t, before,
                          [L](int x, int y, int j, int cc) {
                              return MaskedRef(cc, Entry(y)[size_t(j)], x, L);
                          },
                          &first),
                      0)
                << "level " << L << " c " << c << ": " << first;
        }
    }
}

TEST(Blend, ColourThroughMaskEveryColourValueAndMaskAtFullLevel) {
    TRGBChannel t;
    MakeTarget(t, 256, 256, [](int x, int) { return Ramp(x); });
    TChannel mask(true);
    MakeMask(mask, 256, 256, [](int, int y) { return y; });
    const auto before = Snapshot(t);
    for (int k = 0; k < 256; ++k) {
        // Red, green and blue bytes of the colour differ, and land on red, green, blue.
        const Px kp = {k, (k * 3 + 7) & 255, 255 - k}; // blue, green, red
        const TColor color = RGBColor(uint8_t(kp[2]), uint8_t(kp[1]), uint8_t(kp[0]));
        Restore(t, before);
        t.DrawColorMask(kAll, Edges{0, 0, 0, 0}, color, &mask, 255);
        std::string first;
        ASSERT_EQ(Mismatches(
                      t, before,
                      [&](int, int y, int j, int c) { return ColorRef(c, kp[size_t(j)], y, 255); },
                      &first),
                  0)
            << "k " << k << ": " << first;
    }
}

TEST(Blend, ColourThroughMaskEveryColourMaskAndLevel) {
    TRGBChannel t;
    MakeTarget(t, 256, 256, [](int x, int) { return Ramp(x); });
    TChannel mask(true);
    MakeMask(mask, 256, 256, [](int, int y) { return y; });
    const auto before = Snapshot(t);
    const Px kp = {99, 13, 200};
    for (int L = 0; L < 256; ++L) {
        Restore(t, before);
        t.DrawColorMask(kAll, Edges{0, 0, 0, 0}, RGBColor(200, 13, 99), &mask, uint8_t(L));
        std::string first;
        ASSERT_EQ(Mismatches(
                      t, before,
                      [&](int, int y, int j, int c) { return ColorRef(c, kp[size_t(j)], y, L); },
                      &first),
                  0)
            << "level " << L << ": " << first;
    }
}

// --- worked values ----------------------------------------------------------------------------

TEST(Blend, WorkedValues) {
    enum Op { Shade, Channel, Masked, Colour };
    struct Case {
        Op op;
        int c, e, m, L, want;
    };
    const Case cases[] = {
        {Shade, 200, 0, 64, 0, 100},       {Shade, 100, 0, 192, 0, 177},
        {Shade, 0, 0, 255, 0, 253},        {Shade, 77, 0, 127, 0, 77},
        {Shade, 77, 0, 128, 0, 77},        {Shade, 123, 0, 0, 0, 0},
        {Channel, 100, 200, 0, 128, 150},  {Channel, 100, 200, 0, 0, 100},
        {Channel, 0, 255, 0, 255, 254},    {Masked, 100, 200, 128, 255, 149},
        {Masked, 100, 200, 255, 255, 200}, {Masked, 100, 200, 255, 128, 149},
        {Masked, 100, 200, 0, 255, 100},   {Colour, 100, 200, 254, 255, 198},
        {Colour, 100, 200, 255, 255, 200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "op " << k.op << " c " << k.c << " e " << k.e << " m "
                                        << k.m << " L " << k.L);
        TRGBChannel t;
        MakeTarget(t, 3, 2, [&](int, int) { return Px{k.c, k.c, k.c}; });
        TChannel mask(true), glyph(false);
        MakeMask(mask, 3, 2, [&](int, int) { return k.m; });
        MakeMask(glyph, 3, 2, [](int, int) { return 7; });
        SetEntry(glyph, 7, {k.e, k.e, k.e});
        switch (k.op) {
        case Shade:
            t.DrawShadeMask(kAll, {}, &mask);
            break;
        case Channel:
            t.DrawChannel(kAll, {}, &glyph, uint8_t(k.L));
            break;
        case Masked:
            t.DrawMaskedChannel(kAll, {}, &glyph, &mask, uint8_t(k.L));
            break;
        case Colour:
            t.DrawColorMask(kAll, {}, RGBColor(uint8_t(k.e), uint8_t(k.e), uint8_t(k.e)), &mask,
                            uint8_t(k.L));
            break;
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(t, x, y), (Px{k.want, k.want, k.want}));
    }
}

TEST(Blend, ColourMaskConvertsSystemColours) {
    TRGBChannel t;
    MakeTarget(t, 2, 2, [](int, int) { return Px{0, 0, 0}; });
    TChannel mask(true);
    MakeMask(mask, 2, 2, [](int, int) { return 255; });
    t.DrawColorMask(kAll, {}, clBtnFace, &mask, 255);
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(Get(t, 1, 1), (Px{GetBValue(face), GetGValue(face), GetRValue(face)}));
    // A palette-relative colour draws its red, green and blue.
    t.DrawColorMask(kAll, {}, PaletteRGB(74, 110, 138), &mask, 255);
    EXPECT_EQ(Get(t, 0, 0), (Px{138, 110, 74}));
}

// --- clipping and placement -------------------------------------------------------------------

TEST(Blend, SourcePixelsLandAtTheirPlaceInsideTargetAndClip) {
    // A 4 × 3 glyph whose index names its own pixel (row-major from the top, 1-based) and an
    // identity palette; with a full mask at full level the index itself lands in the target.
    TChannel glyph(false), mask(true);
    MakeMask(glyph, 4, 3, [](int x, int y) { return 1 + y * 4 + x; });
    for (int i = 0; i < 256; ++i) SetEntry(glyph, i, {i, i, i});
    MakeMask(mask, 4, 3, [](int, int) { return 255; });
    struct Case {
        Edges clip;
        int px, py;
        Edges drawn; // where the three areas overlap
    };
    const Case cases[] = {
        {{0, 0, 8, 6}, 2, 1, {2, 1, 6, 4}},     // wholly inside
        {{0, 0, 8, 6}, -2, -1, {0, 0, 2, 2}},   // off the top-left corner
        {{0, 0, 8, 6}, 6, 4, {6, 4, 8, 6}},     // off the bottom-right corner
        {{3, 2, 5, 9}, 2, 1, {3, 2, 5, 4}},     // cut by the clip
        {{-5, -5, 50, 50}, 5, 3, {5, 3, 8, 6}}, // clip larger than the target
        {{0, 0, 8, 6}, 8, 0, {}},               // just right of the target
        {{0, 0, 2, 2}, 3, 3, {}},               // outside the clip
        {{4, 4, 2, 2}, 0, 0, {}},               // an inverted clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        TRGBChannel t;
        MakeTarget(t, 8, 6, [](int, int) { return Px{0, 0, 0}; });
        t.DrawMaskedChannel(c.clip, Edges{c.px, c.py, -999, -999}, &glyph, &mask, 255);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= c.drawn.Left && x < c.drawn.Right && y >= c.drawn.Top &&
                                y < c.drawn.Bottom;
                const int v = in ? 1 + (y - c.py) * 4 + (x - c.px) : 0;
                ASSERT_EQ(Get(t, x, y), (Px{v, v, v})) << x << "," << y;
            }
    }
}

TEST(Blend, EveryWalkTouchesOnlyTheOverlap) {
    TChannel glyph(false), mask(true), darkMask(true);
    MakeMask(glyph, 5, 4, [](int, int) { return 1; });
    SetEntry(glyph, 1, {255, 255, 255});
    MakeMask(mask, 5, 4, [](int, int) { return 255; });
    MakeMask(darkMask, 5, 4, [](int, int) { return 0; });
    const std::function<void(TRGBChannel&, const QRect&, const QRect&)> ops[] = {
        [&](TRGBChannel& t, const QRect& c, const QRect& p) { t.DrawChannel(c, p, &glyph, 255); },
        [&](TRGBChannel& t, const QRect& c, const QRect& p) {
            t.DrawMaskedChannel(c, p, &glyph, &mask, 255);
        },
        [&](TRGBChannel& t, const QRect& c, const QRect& p) {
            t.DrawColorMask(c, p, clWhite, &mask, 255);
        },
        [&](TRGBChannel& t, const QRect& c, const QRect& p) { t.DrawShadeMask(c, p, &darkMask); },
    };
    int i = 0;
    for (const auto& op : ops) {
        SCOPED_TRACE(i++);
        TRGBChannel t;
        MakeTarget(t, 7, 5, [](int, int) { return Px{100, 100, 100}; });
        // Placed at (4, -2): columns 4..6 of the target (the rest off its right edge), rows
        // 0..1; the clip takes off column 4.
        op(t, Edges{5, 0, 20, 20}, Edges{4, -2, 0, 0});
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool in = x >= 5 && y <= 1;
                ASSERT_EQ(Get(t, x, y)[0] != 100, in) << x << "," << y;
            }
    }
}

TEST(Blend, FailedPreconditionsDrawNothing) {
    TRGBChannel t, emptyTarget;
    MakeTarget(t, 6, 6, [](int x, int y) { return Px{x * 10, y * 10, 50}; });
    TChannel glyph(false), mask(true), emptyGlyph(false), emptyMask(true), wideMask(true);
    MakeMask(glyph, 4, 4, [](int, int) { return 3; });
    SetEntry(glyph, 3, {255, 255, 255});
    MakeMask(mask, 4, 4, [](int, int) { return 255; });
    MakeMask(wideMask, 5, 4, [](int, int) { return 255; });
    TChannel maskAsGlyph(false), glyphAsMask(true);
    MakeMask(maskAsGlyph, 4, 4, [](int, int) { return 255; });
    glyphAsMask.Assign(&glyph);
    const auto before = Snapshot(t);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const QRect p = Edges{1, 1, 0, 0};
    const Case cases[] = {
        {"channel: no source", [&] { t.DrawChannel(kAll, p, nullptr, 255); }},
        {"channel: empty source", [&] { t.DrawChannel(kAll, p, &emptyGlyph, 255); }},
        {"channel: a mask as source", [&] { t.DrawChannel(kAll, p, &glyphAsMask, 255); }},
        {"masked: wrong mask size", [&] { t.DrawMaskedChannel(kAll, p, &glyph, &wideMask, 255); }},
        {"masked: mask is a palette image",
         [&] { t.DrawMaskedChannel(kAll, p, &glyph, &maskAsGlyph, 255); }},
        {"masked: source is a mask",
         [&] { t.DrawMaskedChannel(kAll, p, &glyphAsMask, &mask, 255); }},
        {"masked: empty mask", [&] { t.DrawMaskedChannel(kAll, p, &glyph, &emptyMask, 255); }},
        {"masked: no mask", [&] { t.DrawMaskedChannel(kAll, p, &glyph, nullptr, 255); }},
        {"colour: palette image", [&] { t.DrawColorMask(kAll, p, clRed, &maskAsGlyph, 255); }},
        {"colour: empty mask", [&] { t.DrawColorMask(kAll, p, clRed, &emptyMask, 255); }},
        {"shade: palette image", [&] { t.DrawShadeMask(kAll, p, &maskAsGlyph); }},
        {"shade: no mask", [&] { t.DrawShadeMask(kAll, p, nullptr); }},
        {"frame: palette image", [&] { t.DrawShadeFrame(kAll, t.BoundsRect(), &maskAsGlyph); }},
        {"mask: palette image",
         [&] { t.DrawMask(kAll, t.BoundsRect(), clRed, &maskAsGlyph, aCenter); }},
        {"mask: empty", [&] { t.DrawMask(kAll, t.BoundsRect(), clRed, &emptyMask, aTile); }},
        {"colour: level 0 over a part mask",
         [&] {
             TChannel half(true);
             MakeMask(half, 4, 4, [](int, int) { return 254; });
             t.DrawColorMask(kAll, p, clRed, &half, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw();
        ASSERT_EQ(Snapshot(t), before);
    }
    // An empty target ignores everything.
    emptyTarget.DrawChannel(kAll, p, &glyph, 255);
    emptyTarget.DrawMask(kAll, Edges{0, 0, 9, 9}, clRed, &mask, aTile);
    EXPECT_FALSE(emptyTarget.Allocated());
}

// --- the frame stretch ------------------------------------------------------------------------

namespace {

// Which mask column (row) a frame rectangle's column (row) i of n takes, for a mask of size s.
int FrameIndex(int i, int n, int s) {
    const int half = s / 2;
    if (i < half) return i;
    if (i >= n - half) return s - (n - i);
    return half;
}

// A mask whose every pixel darkens 255 to its own value: v = 1 + row × W + column (< 127).
void NumberedMask(TChannel& m, int w, int h) {
    MakeMask(m, w, h, [w](int x, int y) { return 1 + y * w + x; });
}

// Checks the target (all 255 before) against the frame of mask m over d; pixels outside d and
// outside the target stay 255.
void CheckFrame(const TRGBChannel& t, const TChannel& m, const QRect& d) {
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) {
            int want = 255;
            if (x >= d.left() && x <= d.right() && y >= d.top() && y <= d.bottom()) {
                const int mc = FrameIndex(x - d.left(), d.width(), m.Width());
                const int mr = FrameIndex(y - d.top(), d.height(), m.Height());
                want = LightRef(255, *m.PixelAddress(mc, mr + 1));
            }
            ASSERT_EQ(Get(t, x, y)[1], want) << x << "," << y;
        }
}

} // namespace

TEST(ShadeFrame, NineByNineOverSixtyByThirty) {
    TChannel m(true);
    NumberedMask(m, 9, 9);
    TRGBChannel t;
    MakeTarget(t, 70, 40, [](int, int) { return Px{255, 255, 255}; });
    const QRect d = Edges{3, 2, 63, 32};
    // ClipRect is not consulted: the whole rectangle is shaded.
    t.DrawShadeFrame(Edges{0, 0, 1, 1}, d, &m);
    CheckFrame(t, m, d);
    auto value = [&](int mx, int my) { return LightRef(255, 1 + my * 9 + mx); };
    // Corners from the mask's corners, the centre column across the middle 52 columns, the
    // centre row over the middle 22 rows.
    EXPECT_EQ(Get(t, 3, 2)[0], value(0, 0));
    EXPECT_EQ(Get(t, 6, 5)[0], value(3, 3));
    EXPECT_EQ(Get(t, 62, 31)[0], value(8, 8));
    EXPECT_EQ(Get(t, 59, 28)[0], value(5, 5));
    EXPECT_EQ(Get(t, 7, 2)[0], value(4, 0));
    EXPECT_EQ(Get(t, 58, 2)[0], value(4, 0));
    EXPECT_EQ(Get(t, 59, 2)[0], value(5, 0));
    EXPECT_EQ(Get(t, 3, 6)[0], value(0, 4));
    EXPECT_EQ(Get(t, 3, 27)[0], value(0, 4));
    EXPECT_EQ(Get(t, 3, 28)[0], value(0, 5));
    EXPECT_EQ(Get(t, 30, 15)[0], value(4, 4));
}

TEST(ShadeFrame, RectangleSmallerThanTheMaskDrawsNothing) {
    TChannel m(true);
    NumberedMask(m, 9, 9);
    TRGBChannel t;
    MakeTarget(t, 70, 40, [](int, int) { return Px{255, 255, 255}; });
    const auto before = Snapshot(t);
    t.DrawShadeFrame(kAll, Edges{0, 0, 60, 8}, &m);
    t.DrawShadeFrame(kAll, Edges{0, 0, 8, 30}, &m);
    EXPECT_EQ(Snapshot(t), before);
}

TEST(ShadeFrame, SizesAndShapes) {
    struct Case {
        int mw, mh;
        Edges d;
    };
    const Case cases[] = {
        {9, 9, {0, 0, 9, 9}},   // same size: one to one
        {9, 9, {1, 1, 10, 30}}, // rows one to one, columns too
        {9, 5, {2, 1, 40, 6}},  // h = H
        {1, 1, {0, 0, 13, 7}},  // a single value everywhere
        {3, 7, {4, 3, 30, 20}},
        {8, 6, {1, 2, 21, 12}}, // even: the far part takes the mask's last half
        {8, 6, {5, 5, 13, 11}}, // even, same size: one to one
        {2, 2, {0, 0, 5, 5}},
        {9, 9, {-4, -3, 30, 20}}, // reaching outside the target: clipped to it
        {5, 5, {20, 10, 45, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mw << "x" << c.mh << " over " << c.d.Left << ","
                                        << c.d.Top << "," << c.d.Right << "," << c.d.Bottom);
        TChannel m(true);
        NumberedMask(m, c.mw, c.mh);
        TRGBChannel t;
        MakeTarget(t, 40, 25, [](int, int) { return Px{255, 255, 255}; });
        t.DrawShadeFrame(kAll, c.d, &m);
        CheckFrame(t, m, c.d);
        if (HasFatalFailure()) return;
    }
}

TEST(ShadeFrame, SameSizeMapsOneToOneEvenForEvenMasks) {
    for (TPoint s : {TPoint{9, 9}, TPoint{8, 6}, TPoint{4, 7}}) {
        TChannel m(true);
        NumberedMask(m, s.X, s.Y);
        TRGBChannel t;
        MakeTarget(t, s.X, s.Y, [](int, int) { return Px{255, 255, 255}; });
        t.DrawShadeFrame(kAll, t.BoundsRect(), &m);
        for (int y = 0; y < s.Y; ++y)
            for (int x = 0; x < s.X; ++x)
                ASSERT_EQ(Get(t, x, y)[2], LightRef(255, 1 + y * s.X + x));
    }
}

TEST(ShadeFrame, RectangleWiderThanAnIntSpans) {
    // Reaching far beyond the target on every side: every target pixel lies in the middle and
    // takes the mask's centre value.
    TChannel m(true);
    NumberedMask(m, 9, 9);
    TRGBChannel t;
    MakeTarget(t, 12, 7, [](int, int) { return Px{255, 255, 255}; });
    const QRect huge = Edges{-2000000000, -2000000000, 2000000000, 2000000000};
    t.DrawMask(kAll, huge, clNone, &m, aFrame);
    const int centre = LightRef(255, 1 + 4 * 9 + 4);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(Get(t, x, y), (Px{centre, centre, centre}));
}
