// Failures where Qt calls the kit (a form's property writes, paints, mouse handlers) and where
// the kit's signals call their listeners (whose slots run their work through
// CatchAtQtBoundary): nothing is thrown back into Qt, and each failure is shown as one error
// message once the event loop runs, never from inside the paint.
#include "LayerTestSupport.h"
#include "kit/PlainTrackBar.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace layertest;

namespace {

const QString kDir = QStringLiteral(LUMITONE_BINARY_DIR "/qt-boundary");

QString WriteFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(kDir);
    QFile f(kDir + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

// A "Data" stream with a header size of 108: "Invalid stream format!".
QByteArray DamagedStream() {
    return QByteArray("\x6C\0\0\0", 4) + QByteArray(200, '\0');
}

// A 40-byte header of a 24-bit picture: "Channels support 256-colors bitmaps only!".
QByteArray TrueColourStream() {
    QByteArray d(40, '\0');
    d[0] = 40;
    d[4] = 4;
    d[8] = 4;
    d[14] = 24;
    return d;
}

// Paints w through its paint event, as a repaint of the window would.
void Paint(QWidget& w) {
    QImage img(20, 20, QImage::Format_RGB32);
    w.render(&img, QPoint(), QRegion(0, 0, 20, 20));
}

TEST(QtBoundary, EachFailureIsOneMessageAfterTheEventLoop) {
    struct Case {
        const char* what;
        // Does what Qt would do, twice where a repeat must not show the failure again.
        std::function<void()> run;
        QString message; // the start of the one message shown
        // The test's own mouse events run the event loop (after the handler has thrown).
        bool pumps = false;
    };
    const QString damaged = WriteFile("damaged.dat", DamagedStream());
    const QString trueColour = WriteFile("truecolour.dat", TrueColourStream());
    const QString missing = kDir + "/missing.dat";
    const Case cases[] = {
        {"a form sets MaskResource to a damaged stream",
         [&] {
             TLayer l;
             EXPECT_TRUE(l.setProperty("MaskResource", damaged));
             EXPECT_FALSE(l.Mask()->Allocated());
         },
         "Invalid stream format!"},
        {"a form sets GlyphUpResource to a missing file",
         [&] {
             TButtonLayer b;
             EXPECT_TRUE(b.setProperty("GlyphUpResource", missing));
         },
         "Unable to open channel data!"},
        {"a form sets GlyphDnResource to a 24-bit picture",
         [&] {
             TButtonLayer b;
             EXPECT_TRUE(b.setProperty("GlyphDnResource", trueColour));
         },
         "Channels support 256-colors bitmaps only!"},
        {"a buffered layer whose buffer cannot be made is painted twice",
         [&] {
             TLayer l;
             auto m = FlatMask(4, 4, 0);
             l.SetMask(m.get());
             l.resize(40000, 20000); // more than a buffer may hold
             Paint(l);
             Paint(l);
         },
         "Unable to Create DIB Section!"},
        {"an image layer with a JPEG that cannot be decoded is painted twice",
         [&] {
             TImageLayer l;
             l.resize(80, 80);
             TPicture pic;
             ASSERT_TRUE(pic.SetJPEGData(DamagedJpeg()));
             l.SetImage(pic);
             Paint(l);
             Paint(l);
         },
         "JPEG error"},
        {"a click listener throws; the release goes on to mouseUp and the next listener",
         [&] {
             Form form;
             TButtonLayer b(&form);
             b.move(10, 10);
             auto up = FlatGlyph(40, 40, 200, 0, 0), dn = FlatGlyph(40, 40, 0, 200, 0);
             b.SetGlyphDn(dn.get());
             b.SetGlyphUp(up.get());
             QStringList heard;
             QObject::connect(&b, &TLayer::clicked, [] {
                 CatchAtQtBoundary([] { throw EChannelError("Invalid stream format!"); });
             });
             QObject::connect(&b, &TLayer::clicked, [&] { heard << "clicked"; });
             QObject::connect(&b, &TLayer::mouseUp, [&] { heard << "mouseUp"; });
             ASSERT_TRUE(form.ShowAndWait());
             QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
             EXPECT_EQ(heard.join(", "), "clicked, mouseUp");
             EXPECT_EQ(b.CurrentGlyph(), b.GlyphUp()) << "the release was handled to its end";
         },
         "Invalid stream format!", true},
        {"an enter listener throws",
         [&] {
             Form form;
             TLayer l(&form);
             l.setGeometry(10, 10, 50, 50);
             QObject::connect(&l, &TLayer::mouseEnter, [] {
                 CatchAtQtBoundary([] { throw EChannelError("Unable to open channel data!"); });
             });
             ASSERT_TRUE(form.ShowAndWait());
             QTest::mouseMove(form.windowHandle(), QPoint(150, 100));
             QTest::mouseMove(form.windowHandle(), QPoint(30, 30));
         },
         "Unable to open channel data!", true},
        {"a trackbar's change listener throws",
         [&] {
             PlainTrackBar bar;
             bar.SetMin(1);
             bar.SetMax(7);
             bar.SetPosition(1);
             QObject::connect(&bar, &QSlider::valueChanged, [] {
                 CatchAtQtBoundary([] { throw EChannelError("Invalid stream format!"); });
             });
             QTest::keyClick(&bar, Qt::Key_Right);
             EXPECT_EQ(bar.Position(), 2);
         },
         "Invalid stream format!"},
        {"a listener throws something that is not an exception class",
         [&] {
             TChannel ch(true);
             QObject::connect(&ch, &TChannel::changed, [] { CatchAtQtBoundary([] { throw 7; }); });
             ch.SetSize(2, 2);
             ch.SetAllocated(true);
             ch.SetAllocated(false);
         },
         "Unexpected error"},
    };
    for (const Case& c : cases) {
        testsupport::MessageBoxCatcher boxes;
        EXPECT_NO_THROW(c.run()) << c.what;
        if (!c.pumps) {
            EXPECT_TRUE(boxes.texts().isEmpty()) << c.what << ": shown only after the event";
        }
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !boxes.texts().isEmpty(); }, 2000))
            << c.what;
        // Whatever else is queued has run by now.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(boxes.texts().size(), 1)
            << c.what << ": " << boxes.texts().join("; ").toStdString();
        EXPECT_TRUE(boxes.texts()[0].startsWith(c.message))
            << c.what << ": " << boxes.texts()[0].toStdString();
        EXPECT_EQ(boxes.shown()[0].kind, MessageKind::Error) << c.what;
    }
}

TEST(QtBoundary, DirectCallsStillThrow) {
    const QString damaged = WriteFile("damaged.dat", DamagedStream());
    testsupport::MessageBoxCatcher boxes;
    TLayer l;
    EXPECT_THROW(l.SetMaskResource(damaged), EChannelError);
    TButtonLayer b;
    EXPECT_THROW(b.SetGlyphUpResource(damaged), EChannelError);
    EXPECT_THROW(b.SetGlyphDnResource(damaged), EChannelError);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().isEmpty()) << "the caller handles what it is thrown";
}

TEST(QtBoundary, AMendedPaintFailureIsShownAgainWhenItReturns) {
    testsupport::MessageBoxCatcher boxes;
    TLayer l;
    auto m = FlatMask(4, 4, 0);
    l.SetMask(m.get());
    l.resize(40000, 20000);
    Paint(l);
    l.resize(30, 30);
    Paint(l); // succeeds
    l.resize(40000, 20000);
    Paint(l);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return boxes.texts().size() >= 2; }, 2000));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts().size(), 2);
}

} // namespace
