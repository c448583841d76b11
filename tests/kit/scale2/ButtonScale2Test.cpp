// Buttons on a screen of two device pixels a point: a glyph with its art for that scale beside
// it is painted from that art, so its rim is smooth at device pixels and it fades at its level;
// art of the wrong size or without its mask is not used, art that cannot be read is told.
#include "LayerTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace layertest;

namespace {

// Read when the application starts, which the test entry does after this.
const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

const QColor kGround(60, 90, 40);

// 2 × 2 blocks of device pixels within a logical rectangle whose pixels are not all alike:
// a picture painted at one pixel a point and doubled has none.
int MixedBlocks(const QImage& shot, const QRect& logical) {
    int mixed = 0;
    for (int y = logical.top(); y <= logical.bottom(); ++y)
        for (int x = logical.left(); x <= logical.right(); ++x) {
            const QRgb a = shot.pixel(2 * x, 2 * y);
            mixed += a != shot.pixel(2 * x + 1, 2 * y) || a != shot.pixel(2 * x, 2 * y + 1) ||
                     a != shot.pixel(2 * x + 1, 2 * y + 1);
        }
    return mixed;
}

// The colour the scaled art shows at device pixel (x, y) of the button over the ground.
QColor ArtOver(const TChannel& glyph, const TChannel& mask, int x, int y, int level) {
    const uint8_t* e = glyph.Palette() + *glyph.PixelAddress(x, y + 1) * 4;
    const double a = *mask.PixelAddress(x, y + 1) / 255.0 * level / 255.0;
    auto mix = [a](int c, int g) { return int(c * a + g * (1 - a) + 0.5); };
    return QColor(mix(e[2], kGround.red()), mix(e[1], kGround.green()), mix(e[0], kGround.blue()));
}

void ExpectNear(QColor shown, QColor expected, int tolerance, const char* what) {
    EXPECT_NEAR(shown.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(shown.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(shown.blue(), expected.blue(), tolerance) << what;
}

struct Scale2 : ::testing::Test {
    Form form{QSize(200, 120), kGround};
    TButtonLayer art{&form};     // read from the resources, with its art for two pixels a point
    TButtonLayer doubled{&form}; // the same glyph given by value: no art beside it

    void SetUp() override {
        ASSERT_TRUE(kScaled);
        // Round as the panel's buttons are: the region is made for the designed 41 × 41.
        art.setGeometry(10, 10, 41, 41);
        doubled.setGeometry(100, 10, 41, 41);
        for (TButtonLayer* b : {&art, &doubled}) b->SetLayerRegion(lrElliptic);
        art.SetGlyphDnResource(":/glyphs/round41_dn.dat");
        art.SetGlyphUpResource(":/glyphs/round41_up.dat");
        doubled.SetGlyphUp(art.GlyphUp());
        for (TButtonLayer* b : {&art, &doubled}) b->SetGlyphLevel(255);
        ASSERT_TRUE(form.ShowAndWait());
        ASSERT_EQ(form.devicePixelRatioF(), 2.0);
    }
    QImage Shot() {
        const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.size(), QSize(400, 240));
        return shot;
    }
    static std::unique_ptr<TChannel> Load(const char* path, bool isMask) {
        auto c = std::make_unique<TChannel>(isMask);
        LoadChannelData(*c, path);
        return c;
    }
};

TEST_F(Scale2, ScaledArtPaintsASmoothRim) {
    EXPECT_TRUE(art.PaintsScaledGlyph());
    EXPECT_FALSE(doubled.PaintsScaledGlyph());
    const QImage shot = Shot();
    const QRect at(10, 10, 41, 41);
    EXPECT_EQ(MixedBlocks(shot, at.translated(90, 0)), 0) << "the doubled glyph is stepped";
    EXPECT_GE(MixedBlocks(shot, at), 100) << "the rim is drawn at device pixels";

    // Every device pixel of the button shows the art over the ground, the rim included: the
    // region takes in all the art covers.
    const QRegion round(QRect(0, 0, 41, 41), QRegion::Ellipse);
    EXPECT_EQ(doubled.mask(), round);
    EXPECT_TRUE(art.mask().contains(round.boundingRect().adjusted(1, 20, -1, -20)));
    EXPECT_NE(art.mask(), round);
    const auto glyph = Load(":/glyphs/round41_up@2x.dat", false);
    const auto mask = Load(":/glyphs/round41_up_mask@2x.dat", true);
    int wrong = 0, between = 0;
    for (int y = 0; y < 82; ++y)
        for (int x = 0; x < 82; ++x) {
            const QColor shown = shot.pixelColor(20 + x, 20 + y);
            const QColor expected = ArtOver(*glyph, *mask, x, y, 255);
            const int off = std::max({std::abs(shown.red() - expected.red()),
                                      std::abs(shown.green() - expected.green()),
                                      std::abs(shown.blue() - expected.blue())});
            wrong += off > 3;
            const int m = *mask->PixelAddress(x, y + 1);
            between += m > 40 && m < 215 && off <= 3;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(between, 80) << "partly covered rim pixels blend with the ground";
}

TEST_F(Scale2, ScaledArtFollowsTheLevelAndTheState) {
    const auto up = Load(":/glyphs/round41_up@2x.dat", false);
    const auto upMask = Load(":/glyphs/round41_up_mask@2x.dat", true);
    const auto dn = Load(":/glyphs/round41_dn@2x.dat", false);
    const auto dnMask = Load(":/glyphs/round41_dn_mask@2x.dat", true);
    // A lit spot of the raised face (upper left) and the middle.
    const QPoint spots[] = {{26, 24}, {41, 41}};
    for (int level : {255, 164, 64}) {
        art.SetGlyphLevel(uint8_t(level));
        const QImage shot = Shot();
        for (QPoint p : spots)
            ExpectNear(shot.pixelColor(20 + p.x(), 20 + p.y()),
                       ArtOver(*up, *upMask, p.x(), p.y(), level), 3, "up");
    }
    art.SetGlyphLevel(255);
    art.SetDown(true);
    EXPECT_TRUE(art.PaintsScaledGlyph());
    const QImage shot = Shot();
    for (QPoint p : spots)
        ExpectNear(shot.pixelColor(20 + p.x(), 20 + p.y()),
                   ArtOver(*dn, *dnMask, p.x(), p.y(), 255), 3, "down");
}

TEST_F(Scale2, ArtThatDoesNotFitIsNotUsedDamagedArtIsTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        WriteFileIn(QDir(dir.path()), name, bytes);
    };
    const QByteArray glyph = FlatGlyph(20, 20, 200, 0, 0)->WriteData();
    const QByteArray glyph2x = FlatGlyph(40, 40, 0, 0, 200)->WriteData();
    const QByteArray mask2x = FlatMask(40, 40, 255)->WriteData();
    struct Case {
        const char* name;
        QByteArray scaled, mask; // empty: no file
        bool used;
    };
    const Case cases[] = {{"fits", glyph2x, mask2x, true},
                          {"nomask", glyph2x, {}, false},
                          {"small", FlatGlyph(30, 30, 0, 0, 200)->WriteData(), mask2x, false}};
    for (const Case& c : cases) {
        const QString stem = QString::fromLatin1(c.name);
        write(stem + ".dat", glyph);
        if (!c.scaled.isEmpty()) write(stem + "@2x.dat", c.scaled);
        if (!c.mask.isEmpty()) write(stem + "_mask@2x.dat", c.mask);
        TButtonLayer b(&form);
        b.SetGlyphUpResource(dir.filePath(stem + ".dat"));
        b.show();
        EXPECT_EQ(b.PaintsScaledGlyph(), c.used) << c.name;
        EXPECT_EQ(b.size(), QSize(20, 20)) << c.name;
    }
    // A glyph given by value drops the art read before.
    TButtonLayer b(&form);
    b.SetGlyphUpResource(dir.filePath("fits.dat"));
    b.show();
    EXPECT_TRUE(b.PaintsScaledGlyph());
    b.SetGlyphUp(FlatGlyph(20, 20, 0, 200, 0).get());
    EXPECT_FALSE(b.PaintsScaledGlyph());
    // A round button's region joins what its art covers, and is given back without the art.
    TButtonLayer r(&form);
    r.setGeometry(0, 0, 20, 20);
    r.SetLayerRegion(lrElliptic);
    const QRegion given = r.mask();
    r.SetGlyphUpResource(dir.filePath("fits.dat"));
    r.show();
    EXPECT_EQ(r.mask(), QRegion(0, 0, 20, 20)) << "the flat art covers its square";
    r.SetGlyphUp(FlatGlyph(20, 20, 0, 200, 0).get());
    EXPECT_EQ(r.mask(), given);

    write("damaged.dat", glyph);
    write("damaged@2x.dat", QByteArray("\x07\0\0\0no header of seven bytes", 28));
    write("damaged_mask@2x.dat", mask2x);
    TButtonLayer d(&form);
    EXPECT_THROW(d.SetGlyphUpResource(dir.filePath("damaged.dat")), EChannelError);
    EXPECT_FALSE(d.PaintsScaledGlyph());
}

} // namespace
