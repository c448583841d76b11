// The about box: its form as designed (borderless, blue, an ellipse over the whole form, the
// picture, the version, the OK button layer fitted to its oval glyph), centred on its owner,
// and closed with mrOk by a release on the button wherever the press began on it.
#include "app/AboutBox.h"
#include "tests/app/ModalRun.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The form is never shown here, so all these values have to be in place once the constructor
// returns.
TEST(AboutBox, FormAsDesigned) {
    AboutBox form;
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.size(), QSize(351, 263));
    EXPECT_EQ(form.maximumSize(), QSize(395, 290));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0, 0, 255));
    // The window's shape is the ellipse over the whole form.
    const QRegion ellipse(0, 0, 351, 263, QRegion::Ellipse);
    EXPECT_EQ(form.mask(), ellipse);
    EXPECT_EQ(form.ellipse(), ellipse);
    // (175, 131) is the middle of 351 x 263. (2, 2) lies within the bounding rectangle but outside
    // the ellipse, so a plain rectangular mask would fail.
    EXPECT_TRUE(form.mask().contains(QPoint(175, 131)));
    EXPECT_FALSE(form.mask().contains(QPoint(2, 2)));

    // The label and its pixmap differ in size, 349 x 265 against 350 x 263, so each is checked on
    // its own.
    EXPECT_EQ(form.picture->geometry(), QRect(0, 0, 349, 265));
    EXPECT_EQ(form.picture->pixmap().size(), QSize(350, 263));
    EXPECT_EQ(form.versionLabel->text(), QStringLiteral("Версия 1.2"));
    EXPECT_EQ(form.versionLabel->pos(), QPoint(144, 132));
    EXPECT_EQ(form.versionLabel->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(form.versionLabel->font().pixelSize(), 12);
    EXPECT_TRUE(form.versionLabel->font().bold());
    EXPECT_EQ(form.versionLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_FALSE(form.versionLabel->autoFillBackground());

    TButtonLayer* b = form.okButton;
    EXPECT_EQ(b->geometry(), QRect(127, 205, 110, 41));
    EXPECT_EQ(b->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(b->CaptionFX(), tfxEmboss);
    EXPECT_EQ(b->CaptionShiftX(), 4);
    EXPECT_EQ(b->CaptionShiftY(), 4);
    EXPECT_EQ(b->LayerRegion(), lrElliptic);
    EXPECT_EQ(b->mask(), QRegion(0, 0, 110, 41, QRegion::Ellipse));
    // Fatal checks, because the size checks below mean nothing without loaded glyphs. Glyph,
    // button and elliptic mask must all agree on 110 x 41.
    ASSERT_TRUE(b->GlyphUp()->Allocated());
    ASSERT_TRUE(b->GlyphDn()->Allocated());
    EXPECT_EQ(b->GlyphUp()->Width(), 110);
    EXPECT_EQ(b->GlyphUp()->Height(), 41);
    EXPECT_EQ(b->CurrentGlyph(), b->GlyphUp());
}

TEST(AboutBox, CentredOnItsOwnerAndClosedByTheButton) {
    QWidget owner;
    owner.setGeometry(100, 80, 604, 441);
    owner.show();
    // The owner has to be on screen first, so that its frame geometry is settled when the form is
    // centred on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    AboutBox form(&owner);
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint release; // in the button's coordinates
        int result;
    };
    const Case cases[] = {
        {"left click in the middle", Qt::LeftButton, {55, 20}, mrOk},
        {"right click", Qt::RightButton, {55, 20}, mrOk},
        {"released outside the button", Qt::LeftButton, {55, -60}, mrOk},
    };
    // One form serves all the cases, so it must also open, centre and close correctly when run
    // again.
    for (const Case& c : cases) {
        QPoint centreOffset;
        bool stuck = false;
        const int result = modalrun::Run(
            form,
            [&] {
                // Measured while the form is up, since its placement belongs to the run, and
                // compared after it has closed.
                centreOffset = form.frameGeometry().center() - owner.frameGeometry().center();
                QWindow* w = form.windowHandle();
                // The events go to the window, so the button's points are mapped to the form. With
                // the button at (127, 205), the press (55, 20) lands on (182, 225), and the
                // outside release (55, -60) on (182, 145), well above the button's top edge.
                const QPoint press = form.okButton->mapTo(&form, QPoint(55, 20));
                const QPoint release = form.okButton->mapTo(&form, c.release);
                QTest::mousePress(w, c.button, {}, press);
                QTest::mouseRelease(w, c.button, {}, release);
            },
            &stuck);
        EXPECT_FALSE(stuck) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // One pixel of slack is needed: the widths 604 and 351 differ by 253, an odd number, so
        // the centres cannot match exactly.
        EXPECT_LE(std::abs(centreOffset.x()), 1) << c.what;
        EXPECT_LE(std::abs(centreOffset.y()), 1) << c.what;
    }
}

// Leaving by the keyboard must give a result distinct from the button's mrOk.
TEST(AboutBox, EscapeClosesWithCancel) {
    AboutBox form;
    const int result =
        modalrun::Run(form, [&] { QTest::keyClick(form.windowHandle(), Qt::Key_Escape); });
    EXPECT_EQ(result, mrCancel);
}

} // namespace
