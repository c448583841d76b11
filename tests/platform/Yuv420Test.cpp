// The picture converter against BT.709's own formulas (limited range): known colours, every
// pixel of a picture of random colours, and parts converted alone.
#include "platform/Yuv420.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Yuv {
    double y, u, v;
};

// The exact values of a colour (0..255 a channel, fractions allowed for a mean).
Yuv Exact(double r, double g, double b) {
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / 1.8556 / 255,
            128 + 224 * (r - luma) / 1.5748 / 255};
}

uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// A picture of width x height pixels and planes for it, each row stride (an even count) wide,
// the planes filled with a value no conversion gives, so that what was not written shows.
struct Rig {
    int width, height, stride;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> y, u, v;
    Rig(int w, int h, int s = 0)
        : width(w), height(h), stride(s ? s : w), pixels(static_cast<size_t>(stride) * h),
          y(pixels.size(), 7), u(pixels.size() / 4, 7), v(pixels.size() / 4, 7) {}
    void Convert(int left, int top, int w, int h) {
        ConvertToYuv420(reinterpret_cast<const uint8_t*>(pixels.data()), stride * 4, left, top, w,
                        h, {y.data(), u.data(), v.data(), stride, stride / 2, stride / 2});
    }
    uint32_t& At(int x, int y0) { return pixels[static_cast<size_t>(y0) * stride + x]; }
    uint8_t Y(int x, int y0) const { return y[static_cast<size_t>(y0) * stride + x]; }
    uint8_t U(int x, int y0) const { return u[static_cast<size_t>(y0 / 2) * (stride / 2) + x / 2]; }
    uint8_t V(int x, int y0) const { return v[static_cast<size_t>(y0 / 2) * (stride / 2) + x / 2]; }
};

TEST(Yuv420, KnownColoursGiveTheStandardsValues) {
    // A 2 x 2 block: its four pixels' luma and its chroma.
    const struct {
        const char* name;
        uint32_t pixels[4]; // top left, top right, bottom left, bottom right
        int y[4], u, v;
    } cases[] = {
        {"black",
         {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0)},
         {16, 16, 16, 16},
         128,
         128},
        {"white",
         {Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255)},
         {235, 235, 235, 235},
         128,
         128},
        {"grey",
         {Rgb(128, 128, 128), Rgb(1, 1, 1), Rgb(254, 254, 254), Rgb(77, 77, 77)},
         {126, 17, 234, 82},
         128,
         128},
        {"red",
         {Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(255, 0, 0)},
         {63, 63, 63, 63},
         102,
         240},
        {"green",
         {Rgb(0, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 0)},
         {173, 173, 173, 173},
         42,
         26},
        {"blue",
         {Rgb(0, 0, 255), Rgb(0, 0, 255), Rgb(0, 0, 255), Rgb(0, 0, 255)},
         {32, 32, 32, 32},
         240,
         118},
        // The chroma of a block is its mean colour's: a quarter of red over black.
        {"one red pixel",
         {Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0)},
         {63, 16, 16, 16},
         122,
         156},
        {"one blue pixel",
         {Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 255)},
         {16, 16, 16, 32},
         156,
         125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(2, 2);
        rig.At(0, 0) = c.pixels[0];
        rig.At(1, 0) = c.pixels[1];
        rig.At(0, 1) = c.pixels[2];
        rig.At(1, 1) = c.pixels[3];
        rig.Convert(0, 0, 2, 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.y[i], c.y[i]) << "pixel " << i;
        EXPECT_EQ(rig.u[0], c.u);
        EXPECT_EQ(rig.v[0], c.v);
    }
}

TEST(Yuv420, EveryValueIsTheNearestToTheExactOne) {
    // Wider than any vector the converter works in, with rows longer than the picture.
    Rig rig(1922, 36, 1940);
    std::mt19937 random(3);
    for (uint32_t& p : rig.pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    rig.Convert(0, 0, rig.width, rig.height);
    const auto channel = [](uint32_t p, int shift) {
        return static_cast<double>(p >> shift & 255);
    };
    int off = 0;
    for (int y = 0; y < rig.height; ++y)
        for (int x = 0; x < rig.width; ++x) {
            const uint32_t p = rig.At(x, y);
            const Yuv e = Exact(channel(p, 16), channel(p, 8), channel(p, 0));
            off += std::abs(rig.Y(x, y) - e.y) > 0.51;
        }
    for (int y = 0; y < rig.height; y += 2)
        for (int x = 0; x < rig.width; x += 2) {
            double r = 0, g = 0, b = 0;
            for (const uint32_t p :
                 {rig.At(x, y), rig.At(x + 1, y), rig.At(x, y + 1), rig.At(x + 1, y + 1)}) {
                r += channel(p, 16) / 4;
                g += channel(p, 8) / 4;
                b += channel(p, 0) / 4;
            }
            const Yuv e = Exact(r, g, b);
            off += std::abs(rig.U(x, y) - e.u) > 0.51;
            off += std::abs(rig.V(x, y) - e.v) > 0.51;
        }
    EXPECT_EQ(off, 0);
}

TEST(Yuv420, APartComesOutAsInTheWholeAndNothingElseIsWritten) {
    const struct {
        int left, top, width, height;
    } parts[] = {
        {0, 0, 2, 2}, {46, 0, 2, 2}, {0, 30, 48, 2}, {10, 4, 18, 12}, {32, 16, 16, 16},
    };
    Rig whole(48, 32);
    std::mt19937 random(5);
    for (uint32_t& p : whole.pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    whole.Convert(0, 0, whole.width, whole.height);
    for (const auto& c : parts) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " " << c.width << "x" << c.height);
        Rig part(whole.width, whole.height);
        part.pixels = whole.pixels;
        part.Convert(c.left, c.top, c.width, c.height);
        int wrong = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                const bool inside =
                    x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                wrong += part.Y(x, y) != (inside ? whole.Y(x, y) : 7);
                wrong += part.U(x, y) != (inside ? whole.U(x, y) : 7);
                wrong += part.V(x, y) != (inside ? whole.V(x, y) : 7);
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
