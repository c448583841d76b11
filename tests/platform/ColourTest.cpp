// Colour values: byte order, the markers, palette-relative colours and system colours taken
// from the application palette.
#include "platform/Colour.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

TEST(Colour, ByteOrderAndMarkers) {
    // Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
    // 0x11, 0x22, 0x33 make 0x332211.
    EXPECT_EQ(RGBColor(0x11, 0x22, 0x33), 0x332211);
    EXPECT_EQ(GetRValue(0x332211), 0x11);
    EXPECT_EQ(GetGValue(0x332211), 0x22);
    EXPECT_EQ(GetBValue(0x332211), 0x33);
    // The engine's first colour: blue 138, green 110, red 74 with the palette-relative flag.
    EXPECT_EQ(PaletteRGB(74, 110, 138), 0x028A6E4A);
    EXPECT_EQ(clNone, 0x1FFFFFFF);
    EXPECT_EQ(clRed, 0x0000FF);
    EXPECT_EQ(clBlue, 0xFF0000);
    EXPECT_EQ(clGray, 0x808080);
    EXPECT_EQ(clWhite, 0xFFFFFF);
    // A system colour has the top bit set, which makes the signed value negative; its low byte is
    // the index, 15 here.
    EXPECT_LT(clBtnFace, 0);
    EXPECT_EQ(clBtnFace & 0xFF, 15);
}

TEST(Colour, ColorToRGBKeepsEverythingButSystemColours) {
    // PaletteRGB(1, 2, 3) must keep its flag in the top byte, and the markers must stay
    // recognisable after the call.
    for (TColor c :
         {clBlack, clWhite, clRed, TColor(0x123456), PaletteRGB(1, 2, 3), clNone, clDefault})
        EXPECT_EQ(ColorToRGB(c), c) << std::hex << c;
}

TEST(Colour, SystemColoursFollowTheApplicationPalette) {
    // The palette belongs to the whole application, so it is put back below. The checks in between
    // are EXPECT, not ASSERT, so that a failure still reaches the restoring line.
    const QPalette saved = QApplication::palette();
    QPalette p = saved;
    // Only the Active group is changed, so the results also show which group is read.
    p.setColor(QPalette::Active, QPalette::Button, QColor(12, 34, 56));
    p.setColor(QPalette::Active, QPalette::Base, QColor(200, 201, 202));
    p.setColor(QPalette::Active, QPalette::Highlight, QColor(1, 2, 250));
    p.setColor(QPalette::Active, QPalette::Text, QColor(9, 8, 7));
    QApplication::setPalette(p);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(12, 34, 56));
    // The names do not match Qt's: clWindow is the Base role, not Window, and clWindowText is
    // Text.
    EXPECT_EQ(ColorToRGB(clWindow), RGBColor(200, 201, 202));
    EXPECT_EQ(ColorToRGB(clHighlight), RGBColor(1, 2, 250));
    EXPECT_EQ(ColorToRGB(clWindowText), RGBColor(9, 8, 7));
    EXPECT_EQ(ToQColor(clBtnFace), QColor(12, 34, 56));
    QApplication::setPalette(saved);
    // The old colour is back at once, so no looked-up value may be kept across a palette change.
    EXPECT_EQ(ColorToRGB(clBtnFace), FromQColor(saved.color(QPalette::Active, QPalette::Button)));
    // An index that names no system colour is black; the top byte never survives.
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), 0);
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(ColorToRGB(clSystemColor | i) >> 24, 0) << i;
}

TEST(Colour, QtColours) {
    EXPECT_EQ(ToQColor(RGBColor(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(ToQColor(PaletteRGB(74, 110, 138)), QColor(74, 110, 138));
    // The markers stand for no colour and give an invalid QColor, which a caller has to test for
    // before painting.
    EXPECT_FALSE(ToQColor(clNone).isValid());
    EXPECT_FALSE(ToQColor(clDefault).isValid());
    EXPECT_EQ(FromQColor(QColor(250, 128, 5)), RGBColor(250, 128, 5));
    // A QColor held as HSV is converted too: hue 0 at full saturation and value is pure red.
    EXPECT_EQ(FromQColor(QColor::fromHsv(0, 255, 255)), clRed);
}
