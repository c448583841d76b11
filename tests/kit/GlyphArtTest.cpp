// The committed glyph streams are exactly what the generator draws, and they read back as
// palette pictures of the forms' sizes.
#include "tools/glyphs/GlyphArt.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(GlyphArt, CommittedStreamsMatchTheGenerator) {
    const auto glyphs = glyphart::Glyphs();
    ASSERT_EQ(glyphs.size(), 26u) << "4 plain balls, 6 figure kinds, 3 signs; up and down";
    for (const glyphart::GlyphEntry& g : glyphs) {
        QFile file(QStringLiteral(":/glyphs/") + QString::fromStdString(g.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << g.name;
        const QByteArray committed = file.readAll();
        EXPECT_EQ(committed, glyphart::MakeGlyph(g.width, g.height, g.down, g.picture)->WriteData())
            << g.name << ": run lumitone-glyphs from the source root to regenerate";
        TChannel c(false);
        c.ReadData(committed);
        EXPECT_EQ(c.Width(), g.width);
        EXPECT_EQ(c.Height(), g.height);
    }
}

TEST(GlyphArt, UpIsLitFromAboveDownFromBelow) {
    // Mean lightness of the top and bottom thirds of the face: a raised button is lighter at
    // the top, a pressed one at the bottom; the corners are the panel grey.
    for (bool down : {false, true}) {
        auto c = glyphart::MakeGlyph(41, 41, down);
        auto light = [&](int x, int y) {
            const uint8_t* e = c->Palette() + *c->PixelAddress(x, y + 1) * 4;
            return e[0] + e[1] + e[2];
        };
        int top = 0, bottom = 0;
        for (int x = 14; x < 27; ++x) {
            top += light(x, 10);
            bottom += light(x, 30);
        }
        if (down)
            EXPECT_LT(top, bottom);
        else
            EXPECT_GT(top, bottom);
        EXPECT_EQ(light(0, 0), 600) << "corner is the panel grey 200, 200, 200";
    }
}

// The pictogram is paint: every pixel keeps the plain ball's coverage (the palette's row), so
// the shape the panel cuts and hit-tests is the ball's; the ink is dark on both faces; the down
// glyph carries the same picture one pixel lower right; no two pictures look alike.
TEST(GlyphArt, PictogramsArePaintOnTheBall) {
    using glyphart::Picture;
    const struct {
        Picture picture;
        int size;
    } cases[] = {{Picture::Lines, 41},     {Picture::BrokenLines, 41}, {Picture::Curves, 41},
                 {Picture::Triangles, 41}, {Picture::Rectangles, 41},  {Picture::Ellipses, 41},
                 {Picture::Minus, 18},     {Picture::Plus, 18},        {Picture::DropDown, 18}};
    // Pixels much darker than the plain ball's at the same place.
    auto inkOf = [](const TChannel& ball, const TChannel& art) {
        std::vector<bool> ink(size_t(ball.Width() * ball.Height()));
        auto light = [](const TChannel& c, int x, int y) {
            const uint8_t* e = c.Palette() + *c.PixelAddress(x, y + 1) * 4;
            return e[0] + e[1] + e[2];
        };
        for (int y = 0; y < ball.Height(); ++y)
            for (int x = 0; x < ball.Width(); ++x)
                ink[size_t(y * ball.Width() + x)] = light(art, x, y) < light(ball, x, y) - 120;
        return ink;
    };
    std::vector<std::vector<bool>> seen;
    for (const auto& c : cases) {
        std::vector<bool> inks[2];
        for (bool down : {false, true}) {
            const auto ball = glyphart::MakeGlyph(c.size, c.size, down);
            const auto art = glyphart::MakeGlyph(c.size, c.size, down, c.picture);
            int dark = 0;
            for (int y = 0; y < c.size; ++y)
                for (int x = 0; x < c.size; ++x) {
                    const int a = *art->PixelAddress(x, y + 1), b = *ball->PixelAddress(x, y + 1);
                    ASSERT_EQ(a / 32, b / 32) << "coverage at " << x << "," << y;
                    if (a % 32 < 4) ++dark;
                }
            EXPECT_GE(dark, c.size == 41 ? 40 : 12) << int(c.picture) << (down ? " down" : " up");
            inks[down] = inkOf(*ball, *art);
        }
        // The same picture, moved by one pixel right and down: it matches the up ink there
        // better than in place.
        int moved = 0, inPlace = 0, total = 0;
        for (int y = 0; y + 1 < c.size; ++y)
            for (int x = 0; x + 1 < c.size; ++x) {
                if (!inks[0][size_t(y * c.size + x)]) continue;
                ++total;
                moved += inks[1][size_t((y + 1) * c.size + x + 1)];
                inPlace += inks[1][size_t(y * c.size + x)];
            }
        EXPECT_GT(moved * 10, total * 8) << int(c.picture);
        EXPECT_GT(moved, inPlace) << int(c.picture);
        for (const auto& other : seen)
            if (other.size() == inks[0].size()) {
                EXPECT_NE(other, inks[0]) << int(c.picture);
            }
        seen.push_back(inks[0]);
    }
}

// The art for two device pixels a point: committed beside each glyph, twice its size, its
// palette the body colours unmixed (row a equals the fully covered row) and its mask the
// coverage, which agrees with the 1 × glyph's coverage row over each 2 × 2 block (the 1 × row is
// the share of 4 × 4 samples rounded to sevenths: within 7/8 + 1/2 of a step of any finer count)
// and has an antialiased rim: corners 0, middle 255, values between on the edge.
TEST(GlyphArt, ScaledArtIsCommittedAndCarriesTheCoverage) {
    for (const glyphart::GlyphEntry& g : glyphart::Glyphs()) {
        const std::string names[2] = {glyphart::ScaledName(g.name, 2, false),
                                      glyphart::ScaledName(g.name, 2, true)};
        const std::unique_ptr<TChannel> made[2] = {
            glyphart::MakeGlyph(g.width, g.height, g.down, g.picture, 2),
            glyphart::MakeMask(g.width, g.height, 2)};
        for (int i = 0; i < 2; ++i) {
            QFile file(QStringLiteral(":/glyphs/") + QString::fromStdString(names[i]));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << names[i];
            EXPECT_EQ(file.readAll(), made[i]->WriteData())
                << names[i] << ": run lumitone-glyphs from the source root to regenerate";
            EXPECT_EQ(made[i]->Width(), 2 * g.width);
            EXPECT_EQ(made[i]->Height(), 2 * g.height);
            EXPECT_EQ(made[i]->IsMask(), i == 1);
        }
        const TChannel& glyph = *made[0];
        const TChannel& mask = *made[1];
        for (int e = 0; e < 256; ++e)
            ASSERT_EQ(
                std::memcmp(glyph.Palette() + e * 4, glyph.Palette() + (7 * 32 + e % 32) * 4, 3), 0)
                << g.name << " palette entry " << e;
        const auto one = glyphart::MakeGlyph(g.width, g.height, g.down, g.picture);
        int rim = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int sum = 0;
                for (int d = 0; d < 4; ++d) {
                    const int v = *mask.PixelAddress(2 * x + d % 2, 2 * y + d / 2 + 1);
                    sum += v;
                    rim += v > 0 && v < 255;
                }
                const int row = *one->PixelAddress(x, y + 1) / 32;
                EXPECT_NEAR(sum * 7.0 / (4 * 255), row, 1.5) << g.name << " at " << x << "," << y;
            }
        EXPECT_EQ(*mask.PixelAddress(0, 1), 0) << g.name;
        EXPECT_EQ(*mask.PixelAddress(g.width, g.height + 1), 255) << g.name;
        EXPECT_GE(rim, 2 * (g.width + g.height)) << g.name << ": the rim is antialiased";
    }
    EXPECT_EQ(glyphart::ScaledName("round41_up.dat", 2, false), "round41_up@2x.dat");
    EXPECT_EQ(glyphart::ScaledName("round41_up.dat", 2, true), "round41_up_mask@2x.dat");
}

} // namespace
