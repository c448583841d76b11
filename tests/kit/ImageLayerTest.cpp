// TImageLayer: placement, tiling and stretching, the colour fill around the picture, AutoSize,
// JPEG Scale, ImageClient and dragging with AutoScroll.
#include "LayerTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

using namespace layertest;

namespace {

// Encodes a plain green picture to JPEG bytes in memory. QBuffer writes through its pointer into
// data, so data is declared before buf and outlives it. The tests that use these bytes look at
// sizes and at the kind of picture, not at pixels.
QByteArray Jpeg(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 160, 60));
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 95);
    return data;
}

// A bitmap whose left half is one colour and right half another.
QImage TwoTone(int w, int h, QColor left, QColor right) {
    // RGB32 has no alpha, so colours read back exactly as set. w / 2 is an integer division: with
    // an odd width the middle column belongs to the right half.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x, y, x < w / 2 ? left : right);
    return img;
}

// SetAutoSize(true) computes the size at the moment of the call: width 100 + 2 + 4 = 106, height
// 50 + 3 + 5 = 58. The position (7, 9) is left alone. Offsets and picture are in place before the
// call for that reason.
TEST(ImageLayer, AutoSizeAddsTheOffsets) {
    TImageLayer l;
    l.move(7, 9);
    l.SetOffsetLeft(2);
    l.SetOffsetTop(3);
    l.SetOffsetRight(4);
    l.SetOffsetBottom(5);
    TPicture pic;
    pic.SetBitmap(TwoTone(100, 50, Qt::red, Qt::blue));
    l.SetImage(pic);
    l.SetAutoSize(true);
    EXPECT_EQ(l.geometry(), QRect(7, 9, 106, 58));
    // A new picture does not resize, even with AutoSize on; setting AutoSize again does.
    pic.SetBitmap(TwoTone(30, 20, Qt::red, Qt::blue));
    l.SetImage(pic);
    EXPECT_EQ(l.size(), QSize(106, 58));
    // The value is already true, yet the call must still resize: 30 + 2 + 4 = 36 and 20 + 3 + 5 =
    // 28. An early return on an equal value in the setter would break this.
    l.SetAutoSize(true);
    EXPECT_EQ(l.size(), QSize(36, 28));
}

TEST(ImageLayer, JpegScaleDecodesAtOnceAndResizes) {
    struct Case {
        TJPEGScale scale;
        QSize size;
    };
    // Sizes are written as decoded picture plus offsets, 2 + 4 across and 3 + 5 down. An eighth of
    // 100 is 12.5 and rounds up to 13, while 80 / 8 is exactly 10. Full size comes last, so the
    // layer has to get back to 100 × 80 after having been reduced to 13 × 10.
    const Case cases[] = {{jsHalf, {50 + 6, 40 + 8}},
                          {jsQuarter, {25 + 6, 20 + 8}},
                          {jsEighth, {13 + 6, 10 + 8}},
                          {jsFullSize, {100 + 6, 80 + 8}}};
    TImageLayer l;
    l.SetOffsetLeft(2);
    l.SetOffsetRight(4);
    l.SetOffsetTop(3);
    l.SetOffsetBottom(5);
    TPicture pic;
    ASSERT_TRUE(pic.SetJPEGData(Jpeg(100, 80)));
    l.SetImage(pic);
    l.SetAutoSize(true);
    EXPECT_EQ(l.size(), QSize(106, 88));
    for (const Case& c : cases) {
        // Unlike SetImage, SetScale resizes the layer by itself while AutoSize is on. No form
        // exists in this test, so the bitmap size read below cannot come from a paint.
        l.SetScale(c.scale);
        EXPECT_EQ(l.size(), c.size) << c.scale;
        EXPECT_EQ(l.Image()->JPEG()->Bitmap().size(), c.size - QSize(6, 8));
        EXPECT_EQ(l.ScrollPos(), (TPoint{0, 0}));
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor is gone again";
    // Scale on a bitmap is only stored, and is not applied to a JPEG picture loaded later.
    TImageLayer b;
    TPicture bmp;
    bmp.SetBitmap(TwoTone(10, 10, Qt::red, Qt::blue));
    b.SetImage(bmp);
    b.SetScale(jsHalf);
    EXPECT_EQ(b.Scale(), jsHalf);
    // b still holds jsHalf at this point; applying it would give a width of 50.
    b.SetImage(pic);
    EXPECT_EQ(b.Image()->Width(), 100);
}

TEST(ImageLayer, DamagedJpegIsReportedNotDrawn) {
    // The catcher has to exist before the first decode so that the message lands in texts().
    // SetScale decodes before the form is shown, so the one message counted below belongs to that
    // decode and not to a paint.
    testsupport::MessageBoxCatcher boxes;
    const QByteArray data = DamagedJpeg();
    Form form;
    TImageLayer l(&form);
    l.setGeometry(0, 0, 40, 40);
    TPicture pic;
    ASSERT_TRUE(pic.SetJPEGData(data));
    l.SetImage(pic);
    l.SetScale(jsHalf); // decodes at once
    ASSERT_FALSE(l.Image()->JPEG()->DIBNeeded());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("JPEG error"));
    ASSERT_TRUE(form.ShowAndWait());
    form.Picture(); // paints whatever there is, without crashing
}

TEST(ImageLayer, PictureFilesFromForms) {
    testsupport::MessageBoxCatcher boxes;
    const QString dir = QStringLiteral(LUMITONE_BINARY_DIR "/imagelayer-files");
    QDir().mkpath(dir);
    QFile good(dir + "/good.jpg");
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(Jpeg(24, 16));
    // Closing flushes the bytes to disk before the layer opens the file by its path.
    good.close();
    TImageLayer l;
    l.setProperty("ImageFile", dir + "/good.jpg");
    EXPECT_EQ(l.Image()->GraphicKind(), TPicture::pkJPEG);
    EXPECT_EQ(l.Image()->Width(), 24);
    EXPECT_TRUE(boxes.texts().isEmpty());

    // texts() keeps growing through the test: the missing file adds entry 0 and the damaged one
    // entry 1, hence the expected counts 1 and then 2.
    l.SetImageFile(dir + "/missing.jpg");
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains("missing.jpg"));
    EXPECT_EQ(l.Image()->Width(), 24) << "a failed load keeps the picture";

    QFile bad(dir + "/bad.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Four marker bytes and eleven characters make 15; the length 16 takes in the closing zero as
    // well. The file starts like a JPEG, so the expected message is the decoder's and not one
    // about opening a file.
    bad.write(QByteArray("\xFF\xD8\xFF\xE0 not really", 16));
    bad.close();
    l.SetImageFile(dir + "/bad.jpg");
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(boxes.texts()[1].startsWith("JPEG error")) << boxes.texts()[1].toStdString();
}

TEST(ImageLayer, ColourFillsOnlyAroundThePicture) {
    struct Case {
        TImageAlign align;
        QPoint fillAt;  // a point that shows the layer's colour (or -1: none)
        QPoint imageAt; // a point that shows the picture
    };
    // The layer is 100 × 60 and the picture 40 × 40. Centred it covers x 30 to 69 and y 10 to 49;
    // at the right bottom, x 60 to 99 and y 20 to 59. aScale enlarges it to 60 × 60 at x 20 to 79,
    // which leaves (10, 30) to the colour. Stretched or tiled it covers the whole layer.
    const Case cases[] = {{aCenter, {2, 2}, {50, 30}},    {aLeftUp, {80, 50}, {5, 5}},
                          {aRightDown, {5, 5}, {95, 55}}, {aStretch, {-1, -1}, {2, 2}},
                          {aTile, {-1, -1}, {95, 55}},    {aScale, {10, 30}, {50, 30}}};
    for (const Case& c : cases) {
        Form form;
        TImageLayer l(&form);
        l.setGeometry(0, 0, 100, 60);
        l.SetColor(RGBColor(250, 250, 0));
        TPicture pic;
        // Both halves have the same blue, so a test point reads the same whichever part of the
        // picture or tile falls on it.
        pic.SetBitmap(TwoTone(40, 40, QColor(0, 0, 200), QColor(0, 0, 200)));
        l.SetImage(pic);
        l.SetImageAlign(c.align);
        ASSERT_TRUE(form.ShowAndWait());
        const QImage shot = form.Picture();
        EXPECT_EQ(shot.pixelColor(c.imageAt), QColor(0, 0, 200)) << c.align;
        if (c.fillAt.x() >= 0) {
            EXPECT_EQ(shot.pixelColor(c.fillAt), QColor(250, 250, 0)) << c.align;
        } else {
            // With no fill point to probe, all 6000 pixels are searched, so even a thin strip of
            // the colour at an edge fails the case.
            int yellow = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 100; ++x)
                    yellow += shot.pixelColor(x, y) == QColor(250, 250, 0);
            EXPECT_EQ(yellow, 0) << c.align;
        }
    }
}

TEST(ImageLayer, APictureThatCannotBeDecodedLeavesTheColour) {
    // The header gives a size, but nothing can be drawn there: the colour fills the place
    // instead of leaving it unpainted.
    testsupport::MessageBoxCatcher boxes;
    // The form is black and the layer yellow, so a place left unpainted would not pass for the
    // fill.
    Form form(QSize(120, 120), QColor(0, 0, 0));
    TImageLayer l(&form);
    l.setGeometry(0, 0, 100, 100);
    l.SetColor(RGBColor(250, 250, 0));
    TPicture pic;
    ASSERT_TRUE(pic.SetJPEGData(DamagedJpeg()));
    l.SetImage(pic);
    // The width still comes out as 64 although the picture cannot be drawn. Centred in 100 pixels
    // it would span x 18 to 81, so the point (50, 50) probed below lies across the picture's place
    // and not in the border.
    ASSERT_EQ(l.Image()->Width(), 64);
    ASSERT_FALSE(l.Image()->JPEG()->DIBNeeded());
    ASSERT_TRUE(form.ShowAndWait());
    EXPECT_EQ(form.Picture().pixelColor(50, 50), QColor(250, 250, 0));
    // The paint tells of the failure once, after it.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !boxes.texts().isEmpty(); }, 2000));
    // A second paint and three rounds of events give a repeated message the chance to arrive
    // before the count is taken.
    form.Picture();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("JPEG error")) << boxes.texts()[0].toStdString();
}

// The 16 × 16 icon is centred in 64 × 64 without stretching: (64 - 16) / 2 = 24, so it covers 24
// to 39 both ways. The probes sit on both sides of each of those limits, and a shift by one pixel
// fails.
TEST(ImageLayer, IconAtItsNaturalSize) {
    Form form;
    TImageLayer l(&form);
    l.setGeometry(0, 0, 64, 64);
    l.SetColor(RGBColor(0, 0, 0));
    QPixmap px(16, 16);
    px.fill(QColor(255, 128, 0));
    TPicture pic;
    pic.SetIcon(QIcon(px), QSize(16, 16));
    ASSERT_EQ(pic.GraphicKind(), TPicture::pkIcon);
    l.SetImage(pic);
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(24, 24), QColor(255, 128, 0));
    EXPECT_EQ(shot.pixelColor(39, 39), QColor(255, 128, 0));
    EXPECT_EQ(shot.pixelColor(40, 40), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(23, 23), QColor(0, 0, 0));
}

// Tiling starts at (5, 5), and each tile is 5 red columns followed by 5 green ones: x 5 to 9 red,
// 10 to 14 green, 15 again red. At x = 99, (99 - 5) % 10 = 4 is the last red column; the tile
// begun at 95 has no room for its green half.
TEST(ImageLayer, TilesStartAtTheContentCornerAndStayInside) {
    Form form;
    TLayer under(&form);
    under.setGeometry(0, 0, 200, 120);
    under.SetColor(RGBColor(0, 0, 0));
    TImageLayer l(&under);
    l.setGeometry(0, 0, 100, 60);
    l.SetOffsetLeft(5);
    l.SetOffsetTop(5);
    TPicture pic;
    pic.SetBitmap(TwoTone(10, 10, QColor(255, 0, 0), QColor(0, 255, 0)));
    l.SetImage(pic);
    l.SetImageAlign(aTile);
    ASSERT_TRUE(form.ShowAndWait());
    const QImage shot = form.Picture();
    EXPECT_EQ(shot.pixelColor(2, 20), QColor(0, 0, 0)) << "the margin shows beneath, not tiles";
    EXPECT_EQ(shot.pixelColor(5, 20), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(10, 20), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(15, 20), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(99, 59), QColor(255, 0, 0)) << "the last tile is cut at the edge";
}

TEST(ImageLayer, ImageAlignWithoutPictureRepaintsNothing) {
    Form form;
    TImageLayer l(&form);
    l.setGeometry(0, 0, 50, 50);
    ASSERT_TRUE(form.ShowAndWait());
    // Painting brings DirtyCount to 0. Nothing is painted after this, so the later changes add up
    // to 1 and 2.
    form.Picture();
    l.SetImageAlign(aStretch);
    EXPECT_EQ(l.DirtyCount(), 0);
    TPicture pic;
    pic.SetBitmap(TwoTone(4, 4, Qt::red, Qt::red));
    l.SetImage(pic);
    EXPECT_EQ(l.DirtyCount(), 1);
    l.SetImageAlign(aCenter);
    EXPECT_EQ(l.DirtyCount(), 2);
}

TEST(ImageLayer, ImageClientAlignsChildrenInThePicture) {
    TImageLayer l;
    l.resize(100, 60);
    TLayer child(&l);
    child.SetAlign(alClient);
    l.SetOuter(2);
    TPicture pic;
    pic.SetBitmap(TwoTone(40, 20, Qt::red, Qt::red));
    l.SetImage(pic);
    // Switching ImageClient on moves the child at once, whereas switching it off waits for
    // Realign. After that the child fills the layer less Outer: 100 - 2 × 2 = 96 by 60 - 2 × 2 =
    // 56.
    l.SetImageClient(true);
    // The picture is centred at (30, 20, 70, 40); less Outer.
    EXPECT_EQ(child.geometry(), QRect(32, 22, 36, 16));
    l.SetImageClient(false);
    EXPECT_EQ(child.geometry(), QRect(32, 22, 36, 16)) << "children stay until realigned";
    l.Realign();
    EXPECT_EQ(child.geometry(), QRect(2, 2, 96, 56));
}

// A 250 × 90 picture in a 100 × 60 layer leaves a scroll range of 150 across and 30 down. The
// picture turns from red to blue at x = 125. Drag takes window points, and the layer sits at (10,
// 10), so a window point is the layer point plus 10 both ways.
struct DragFixture : ::testing::Test {
    Form form{QSize(200, 120)};
    // Declared after form so that it is destroyed first and detaches itself; otherwise the form,
    // as its Qt parent, would delete an object it does not own.
    TImageLayer l{&form};
    void SetUp() override {
        l.setGeometry(10, 10, 100, 60);
        TPicture pic;
        pic.SetBitmap(TwoTone(250, 90, Qt::red, Qt::blue));
        l.SetImage(pic);
        l.SetAutoScroll(true);
        l.SetImageAlign(aLeftUp);
        ASSERT_TRUE(form.ShowAndWait());
    }
    // Drags from one window point to another in steps.
    void Drag(QPoint from, QPoint to) {
        QWindow* w = form.windowHandle();
        QTest::mouseMove(w, from);
        // The wait of a second sets this press apart from the release of a preceding drag, so that
        // it counts as a single press and not as a double click.
        QTest::mousePress(w, Qt::LeftButton, {}, from, 1000);
        for (int i = 1; i <= 4; ++i) {
            const QPoint d = to - from;
            // Multiplying before dividing makes the last step land exactly on the target: for
            // d.y() = -45 the steps are -11, -22, -33 and -45.
            QTest::mouseMove(w, from + QPoint(d.x() * i / 4, d.y() * i / 4));
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
};

TEST_F(DragFixture, DraggingStopsAtThePictureEdges) {
    EXPECT_EQ(l.HitTest(QPoint(50, 30)), TCustomControl::HTCLIENT);
    Drag(QPoint(100, 40), QPoint(60, 30)); // left 40, up 10
    EXPECT_EQ(l.ScrollPos(), (TPoint{40, 10}));
    // 40 + 90 = 130 is within the range of 150, but 10 + 45 = 55 is cut to 30. The next drag would
    // reach 220 and is cut to 150.
    Drag(QPoint(105, 60), QPoint(15, 15)); // left 90 more, up 45: stops at the bottom edge
    EXPECT_EQ(l.ScrollPos(), (TPoint{130, 30}));
    Drag(QPoint(105, 60), QPoint(15, 15)); // and at the right edge
    EXPECT_EQ(l.ScrollPos(), (TPoint{150, 30}));
    // Window (105, 65) is layer (95, 55), and with the scroll position added it is picture point
    // (245, 85), well inside the blue half.
    EXPECT_EQ(form.Picture().pixelColor(105, 65), QColor(Qt::blue)) << "right part shown";
    // The drag ends outside the layer. Qt keeps sending moves to the widget that took the press,
    // so the scroll position goes on falling until it stops at 0.
    Drag(QPoint(15, 15), QPoint(195, 115)); // back: stops at 0
    EXPECT_EQ(l.ScrollPos(), (TPoint{0, 0}));
    EXPECT_EQ(form.Picture().pixelColor(12, 12), QColor(Qt::red));
}

TEST_F(DragFixture, ScrollPosMovesOnlyAPictureAtOneSpot) {
    // Scrolled, then tiled, stretched or scaled: these are drawn without the scroll position,
    // and the colour must not cover them where the scrolled place would have ended.
    Drag(QPoint(100, 40), QPoint(60, 30));
    ASSERT_EQ(l.ScrollPos(), (TPoint{40, 10}));
    l.SetColor(RGBColor(250, 250, 0));
    struct Case {
        TImageAlign align;
        QPoint at;     // a layer point that shows the picture
        QColor colour; // its colour there (red left half, blue right half)
        int yellow;    // pixels of the colour in the layer
    };
    // aScale: 250 × 90 fits as 100 × 36 at (0, 12); the colour fills the 24 rows around it.
    const Case cases[] = {{aTile, {95, 55}, Qt::red, 0},
                          {aStretch, {80, 50}, Qt::blue, 0},
                          {aScale, {80, 40}, Qt::blue, 2400}};
    for (const Case& c : cases) {
        l.SetImageAlign(c.align);
        const QImage shot = form.Picture();
        EXPECT_EQ(shot.pixelColor(l.mapTo(&form, c.at)), c.colour) << c.align;
        int yellow = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                yellow += shot.pixelColor(l.mapTo(&form, QPoint(x, y))) == QColor(250, 250, 0);
        EXPECT_EQ(yellow, c.yellow) << c.align;
    }
    EXPECT_EQ(l.ScrollPos(), (TPoint{40, 10})) << "kept for a return to aLeftUp";
}

TEST_F(DragFixture, TheSecondPressOfADoubleClickDragsToo) {
    // The second press arrives as a double click; it is still the left button going down on
    // the layer, so moving with it held drags.
    QWindow* w = form.windowHandle();
    QTest::mouseMove(w, QPoint(100, 40));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 40));
    // After a release QTest moves its clock on by the double-click interval to keep clicks apart.
    // Taking that back lets the next press count as the second of a double click.
    QTest::lastMouseTimestamp -= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    int doubles = 0;
    QObject::connect(&l, &TLayer::doubleClicked, [&](TLayer*) { ++doubles; });
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 40));
    ASSERT_EQ(doubles, 1);
    QTest::mouseMove(w, QPoint(70, 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(70, 40));
    EXPECT_EQ(l.ScrollPos(), (TPoint{30, 0}));
    // Released: moving no longer drags.
    QTest::mouseMove(w, QPoint(40, 40));
    EXPECT_EQ(l.ScrollPos(), (TPoint{30, 0}));
}

// The centred picture is larger than the layer and covers (1, 1) in both hit tests, so neither the
// picture nor the colour decides the answer: AutoScroll alone does, even where the alignment does
// not let it drag.
TEST_F(DragFixture, OtherAlignmentsDoNotDragButTakeTheMouse) {
    l.SetImageAlign(aCenter);
    Drag(QPoint(100, 40), QPoint(60, 30));
    EXPECT_EQ(l.ScrollPos(), (TPoint{0, 0}));
    l.SetColor(clNone);
    EXPECT_EQ(l.HitTest(QPoint(1, 1)), TCustomControl::HTCLIENT);
    l.SetAutoScroll(false);
    EXPECT_EQ(l.HitTest(QPoint(1, 1)), TCustomControl::HTTRANSPARENT);
}

} // namespace
