// The committed glyph streams are exactly what the generator draws, and they read back as
// palette pictures of the forms' sizes.
#include "tools/glyphs/GlyphArt.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(GlyphArt, CommittedStreamsMatchTheGenerator) {
    const auto glyphs = glyphart::Glyphs();
    ASSERT_EQ(glyphs.size(), 8u);
    for (const glyphart::GlyphEntry& g : glyphs) {
        QFile file(QStringLiteral(":/glyphs/") + QString::fromStdString(g.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << g.name;
        const QByteArray committed = file.readAll();
        EXPECT_EQ(committed, glyphart::MakeGlyph(g.width, g.height, g.down)->WriteData())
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

} // namespace
