// A panel-like arrangement of the skinned controls, written as panel.png into the build folder
// for a person to look at: section layers with frame masks and embossed captions, glyph buttons
// up, down and hovered, an image layer with a rounded region and a label, and a trackbar.
#include "LayerTestSupport.h"
#include "kit/PlainTrackBar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QTest>
#include <gtest/gtest.h>

using namespace layertest;

namespace {

// A bevel light map: light top and left edges, dark bottom and right, neutral inside.
std::unique_ptr<TChannel> BevelMask() {
    return MakeMask(9, 9, [](int x, int y) {
        if (x == 0 || y == 0) return 230;
        if (x == 8 || y == 8) return 40;
        if (x == 1 || y == 1) return 180;
        if (x == 7 || y == 7) return 80;
        return 128;
    });
}

void LoadGlyphs(TButtonLayer& b, const char* stem) {
    b.SetGlyphDnResource(QString(":/glyphs/%1_dn.dat").arg(stem));
    b.SetGlyphUpResource(QString(":/glyphs/%1_up.dat").arg(stem));
}

// The panel's button settings.
void PanelButton(TButtonLayer& b, const char* stem, const QString& caption, int shift) {
    LoadGlyphs(b, stem);
    b.SetLayerRegion(lrElliptic);
    b.SetGlyphInactive(164);
    b.SetPressShiftsCaption(true);
    b.SetCaptionShiftX(shift);
    b.SetCaptionShiftY(shift);
    b.SetCaption(caption);
    b.SetFontColor(clWhite);
    b.SetCaptionFX(tfxShadow);
    QFont f = b.font();
    f.setBold(true);
    f.setPointSize(9);
    b.setFont(f);
}

TEST(PanelPicture, WritesAPanelLikeArrangement) {
    Form form(QSize(420, 230), QColor(212, 208, 200));
    auto bevel = BevelMask();

    TLayer section(&form);
    section.setGeometry(10, 10, 250, 120);
    section.SetColor(RGBColor(200, 196, 188));
    section.SetMask(bevel.get());
    TLayer heading(&section);
    heading.setGeometry(8, 4, 234, 18);
    heading.SetColor(clNone);
    heading.SetCaption(QString::fromUtf8("СИММЕТРИЯ"));
    heading.SetCaptionFX(tfxEmboss);
    heading.SetFontColor(RGBColor(90, 90, 110));
    QFont hf = heading.font();
    hf.setBold(true);
    heading.setFont(hf);

    const char* names[] = {"I", "II", "IV", "VI", "VIII"};
    std::vector<std::unique_ptr<TButtonLayer>> round;
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_unique<TButtonLayer>(&section);
        b->move(10 + i * 46, 28);
        PanelButton(*b, "round41", names[i], 2);
        b->SetRadioButton(true);
        round.push_back(std::move(b));
    }
    round[1]->SetDown(true); // the chosen one of the group

    TButtonLayer start(&section);
    start.move(10, 74);
    PanelButton(start, "oval110x41", "Start", 2);
    TButtonLayer small(&section);
    small.move(130, 82);
    PanelButton(small, "oval77x25", "Add", 2);
    TButtonLayer tiny(&section);
    tiny.move(215, 86);
    PanelButton(tiny, "round18", "", 0);

    TLayer section2(&form);
    section2.setGeometry(270, 10, 140, 120);
    section2.SetColor(RGBColor(200, 196, 188));
    section2.SetMask(bevel.get());
    TImageLayer combo(&section2);
    combo.setGeometry(1, 10, 138, 22);
    QImage stripe(138, 21, QImage::Format_RGB32);
    {
        QPainter p(&stripe);
        QLinearGradient g(0, 0, 0, 21);
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(150, 165, 190));
        p.fillRect(stripe.rect(), g);
    }
    TPicture pic;
    pic.SetBitmap(stripe);
    combo.SetImage(pic);
    combo.SetImageAlign(aStretch);
    combo.SetRRectRgn(22);
    combo.SetLayerRegion(lrRoundRect);
    QLabel name(QString::fromUtf8("Исходная"), &combo);
    name.setGeometry(10, 2, 110, 18);
    TButtonLayer drop(&section2);
    drop.move(118, 12);
    PanelButton(drop, "round18", "", 0);
    TButtonLayer ok(&section2);
    ok.move(20, 50);
    PanelButton(ok, "round41", "OK", 2);
    TButtonLayer pressed(&section2);
    pressed.move(75, 50);
    PanelButton(pressed, "round41", "X", 2);

    TLayer section3(&form);
    section3.setGeometry(10, 140, 400, 80);
    section3.SetColor(RGBColor(200, 196, 188));
    section3.SetMask(bevel.get());
    TLayer caption3(&section3);
    caption3.setGeometry(8, 4, 384, 18);
    caption3.SetColor(clNone);
    caption3.SetCaption(QString::fromUtf8("ЧУВСТВИТЕЛЬНОСТЬ"));
    caption3.SetCaptionFX(tfxEmboss);
    caption3.SetFontColor(RGBColor(90, 90, 110));
    caption3.setFont(hf);
    PlainTrackBar bar(&section3);
    bar.setGeometry(10, 26, 380, 40);
    bar.SetMin(1);
    bar.SetMax(7);
    bar.SetPosition(5);
    bar.SetFrequency(1);
    bar.SetTickMarks(tmTopLeft);

    ASSERT_TRUE(form.ShowAndWait());
    QWindow* win = form.windowHandle();
    // Hover the third round button; press the "X" button and keep it pressed.
    QTest::mouseMove(win, QPoint(5, 5));
    QTest::mouseMove(win, round[2]->mapTo(&form, QPoint(20, 30)));
    ASSERT_EQ(round[2]->GlyphLevel(), 255);
    QTest::mousePress(win, Qt::LeftButton, {}, pressed.mapTo(&form, QPoint(20, 20)));
    ASSERT_EQ(pressed.CurrentGlyph(), pressed.GlyphDn());

    const QImage shot = form.Picture();
    const QString path = QStringLiteral(LUMITONE_BINARY_DIR "/panel.png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();

    // The hovered button is drawn more opaque than its neighbours: its face is further from
    // the section's colour beneath.
    auto distance = [&](TButtonLayer& b) {
        const QColor c = shot.pixelColor(b.mapTo(&form, QPoint(20, 8)));
        return std::abs(c.red() - 200) + std::abs(c.green() - 196) + std::abs(c.blue() - 188);
    };
    EXPECT_GT(distance(*round[2]), distance(*round[0]));
    // Corners outside the elliptic region show the section beneath.
    EXPECT_EQ(shot.pixelColor(round[0]->mapTo(&form, QPoint(1, 1))), QColor(200, 196, 188));
    QTest::mouseRelease(win, Qt::LeftButton, {}, pressed.mapTo(&form, QPoint(20, 20)));
}

} // namespace
