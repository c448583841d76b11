// The picture container: JPEG pictures at the four decoding scales, bitmaps, and damaged JPEG
// data that must fail clearly without crashing.
#include "platform/Picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QByteArray MakeJpeg(int w, int h, QColor colour = QColor(200, 40, 90)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, "JPEG", 95));
    return data;
}

TEST(Picture, JpegSizeFollowsScale) {
    struct Case {
        TJPEGScale scale;
        int w, h;
    };
    // libjpeg rounds the scaled size up: 100 x 50 at 1/8 is 13 x 7.
    const Case cases[] = {
        {jsFullSize, 100, 50}, {jsHalf, 50, 25}, {jsQuarter, 25, 13}, {jsEighth, 13, 7}};
    TPicture pic;
    ASSERT_TRUE(pic.SetJPEGData(MakeJpeg(100, 50)));
    ASSERT_EQ(pic.GraphicKind(), TPicture::pkJPEG);
    for (const Case& c : cases) {
        pic.JPEG()->SetScale(c.scale);
        EXPECT_EQ(pic.Width(), c.w) << c.scale;
        EXPECT_EQ(pic.Height(), c.h) << c.scale;
        ASSERT_TRUE(pic.JPEG()->DIBNeeded());
        const QImage& b = pic.JPEG()->Bitmap();
        EXPECT_EQ(b.size(), QSize(c.w, c.h)) << c.scale;
        const QColor px = b.pixelColor(b.width() / 2, b.height() / 2);
        EXPECT_NEAR(px.red(), 200, 6);
        EXPECT_NEAR(px.green(), 40, 6);
        EXPECT_NEAR(px.blue(), 90, 6);
    }
}

TEST(Picture, BitmapDrawAndStretch) {
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&] { ++changes; };
    QImage src(4, 2, QImage::Format_RGB32);
    src.fill(Qt::blue);
    pic.SetBitmap(src);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pic.Width(), 4);
    EXPECT_EQ(pic.Height(), 2);
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        pic.Draw(p, QPoint(1, 1));
        pic.StretchDraw(p, QRect(0, 5, 10, 5));
    }
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(4, 2), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(5, 1), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(9, 9), QColor(Qt::blue));

    TPicture copy;
    copy.Assign(pic);
    EXPECT_EQ(copy.Width(), 4);
    pic.Clear();
    EXPECT_FALSE(pic.HasGraphic());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(copy.Width(), 4) << "the copy owns its graphic";
}

TEST(Picture, DamagedJpegFailsClearly) {
    // A busy picture, so that the scan data is much longer than the header.
    QImage busy(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            busy.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    QByteArray good;
    QBuffer buf(&good);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(busy.save(&buf, "JPEG", 95));
    TPicture pic;
    QString error;
    EXPECT_FALSE(pic.SetJPEGData(QByteArray("\xFF\xD8garbage", 9), &error));
    EXPECT_TRUE(error.startsWith("JPEG error")) << error.toStdString();
    EXPECT_FALSE(pic.HasGraphic()) << "a rejected stream leaves the picture as it was";
    EXPECT_FALSE(pic.SetJPEGData(QByteArray(), &error));

    // Header intact, scan data cut off or overwritten: decoding does not crash; it either
    // fails with a message or yields a picture of the header's size.
    for (int cut : {good.size() / 2, good.size() - 10}) {
        TPicture p;
        ASSERT_TRUE(p.SetJPEGData(good.left(cut)));
        if (p.JPEG()->DIBNeeded()) {
            EXPECT_EQ(p.JPEG()->Bitmap().size(), QSize(64, 48));
        } else {
            EXPECT_FALSE(p.JPEG()->LastError().isEmpty());
        }
    }
    QByteArray broken = good;
    for (int i = 200; i < broken.size() - 2; i += 7) broken[i] = char(0xFF);
    TPicture p;
    if (p.SetJPEGData(broken) && !p.JPEG()->DIBNeeded()) {
        EXPECT_FALSE(p.JPEG()->LastError().isEmpty());
    }
    QImage target(10, 10, QImage::Format_RGB32);
    QPainter painter(&target);
    p.Draw(painter, QPoint(0, 0)); // draws what there is, or nothing
}

TEST(Picture, HugeDeclaredSizeIsRefused) {
    // A valid header that claims 60000 x 60000 pixels.
    QByteArray data = MakeJpeg(8, 8);
    const int sof = data.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    data[sof + 5] = char(0xEA);
    data[sof + 6] = char(0x60);
    data[sof + 7] = char(0xEA);
    data[sof + 8] = char(0x60);
    TPicture pic;
    QString error;
    EXPECT_FALSE(pic.SetJPEGData(data, &error));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}

} // namespace
