// The committed pictures and icons are what the art generator draws, in the formats the forms
// and the desktop expect, and they look as they are meant to where the forms rely on it.
#include "tools/art/ArtWork.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The largest difference of one colour channel or alpha between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            for (int shift : {0, 8, 16, 24})
                worst =
                    std::max(worst, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
        }
    return worst;
}

TEST(ArtWork, CommittedPicturesMatchTheGenerator) {
    struct Entry {
        QString path;
        QImage drawn;
        QByteArray format;
        int depth; // bits per pixel in the file
    };
    std::vector<Entry> entries = {
        {QStringLiteral(":/pictures/about.bmp"), art::AboutPicture(), "bmp", 24},
        {QStringLiteral(":/pictures/config.bmp"), art::ConfigPicture(), "bmp", 24},
        {QStringLiteral(":/pictures/ok.png"), art::OkGlyph(), "png", 32},
        {QStringLiteral(":/pictures/cancel.png"), art::CancelGlyph(), "png", 32},
    };
    for (int size : art::IconSizes())
        entries.push_back({QStringLiteral(":/icons/hicolor/%1x%1/apps/lumitone.png").arg(size),
                           art::IconPicture(size), "png", 32});
    for (const Entry& e : entries) {
        QImageReader reader(e.path);
        EXPECT_EQ(reader.format(), e.format) << e.path.toStdString();
        const QImage committed = reader.read();
        ASSERT_FALSE(committed.isNull()) << e.path.toStdString();
        ASSERT_EQ(committed.size(), e.drawn.size()) << e.path.toStdString();
        EXPECT_EQ(committed.hasAlphaChannel(), e.depth == 32) << e.path.toStdString();
        // Antialiased edges may differ by a rounding step between builds; a changed drawing
        // differs by far more.
        EXPECT_LE(MaxDifference(committed, e.drawn), 2)
            << e.path.toStdString() << ": run lumitone-art from the source root to regenerate";
    }
    QFile bmp(QStringLiteral(":/pictures/about.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray header = bmp.read(30);
    EXPECT_EQ(header.left(2), QByteArray("BM"));
    EXPECT_EQ(header[28], 24) << "a 24-bit picture";
}

TEST(ArtWork, AboutPictureLeavesRoomForTheLabelAndTheButton) {
    const QImage img = art::AboutPicture();
    EXPECT_EQ(img.size(), QSize(350, 263));
    // Black text at 144, 132 needs a light ground: every pixel under the label is light.
    for (int y = 132; y < 146; ++y)
        for (int x = 144; x < 206; ++x) EXPECT_GT(qGray(img.pixel(x, y)), 150) << x << "," << y;
    // The OK button's oval blends over the form's blue: the picture is that blue under it.
    for (int y = 205; y < 246; ++y)
        for (int x = 127; x < 237; ++x) {
            const QRgb p = img.pixel(x, y);
            EXPECT_LE(qRed(p) + qGreen(p), 30) << x << "," << y;
            EXPECT_GE(qBlue(p), 200) << x << "," << y;
        }
}

TEST(ArtWork, ConfigPictureChangesOnlyDownward) {
    const QImage img = art::ConfigPicture();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width(); ++x) EXPECT_EQ(img.pixel(x, y), img.pixel(0, y));
}

TEST(ArtWork, IconSvgIsTheSameDrawing) {
    QFile f(QStringLiteral(":/icons/hicolor/scalable/apps/lumitone.svg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    EXPECT_EQ(svg, art::IconSvg().toUtf8());
    QXmlStreamReader xml(svg);
    int ellipses = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"ellipse")
            ++ellipses;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(ellipses, 6);
    // The corners of the tile are see-through, its middle is not.
    const QImage big = art::IconPicture(256);
    EXPECT_EQ(qAlpha(big.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(big.pixel(128, 128)), 255);
}

} // namespace
