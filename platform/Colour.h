// Windows colour values as the program stores and passes them: a 32-bit value with red in the
// low byte, then green, then blue, and a flag byte on top. A negative value (top bit set) names
// a system colour by its index in the low byte; the flag 02 in the top byte marks a
// palette-relative colour, which on a true-colour surface is simply its red, green and blue.
// clNone and clDefault are markers, not colours. System colours are read from the
// application palette each time they are converted. User-interface thread only.
#pragma once

#include <QColor>

#include <cstdint>

using TColor = int32_t;

// Flag bytes and markers.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clPaletteRelative = 0x02000000;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: clSystemColor or the index of the system colour.
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// Fixed colours.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBColor(uint8_t R, uint8_t G, uint8_t B) {
    return static_cast<TColor>(uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16));
}
constexpr TColor PaletteRGB(uint8_t R, uint8_t G, uint8_t B) {
    return clPaletteRelative | RGBColor(R, G, B);
}
constexpr uint8_t GetRValue(TColor C) {
    return static_cast<uint8_t>(uint32_t(C) & 0xFF);
}
constexpr uint8_t GetGValue(TColor C) {
    return static_cast<uint8_t>((uint32_t(C) >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor C) {
    return static_cast<uint8_t>((uint32_t(C) >> 16) & 0xFF);
}

// The RGB value of a system colour (index 0..30) from the application palette; 0 (black) for
// an index that names no system colour.
TColor GetSysColor(int Index);

// A system colour becomes its current RGB value (top byte 0); every other value, the markers
// and the palette-relative flag included, is returned unchanged.
TColor ColorToRGB(TColor Color);

// For drawing with Qt: ColorToRGB, then its red, green and blue bytes (the flag byte is
// ignored). clNone and clDefault give an invalid QColor, so a caller that forgot to test for
// them draws nothing rather than a made-up colour.
QColor ToQColor(TColor Color);

// The colour value (top byte 0) of a QColor's red, green and blue.
TColor FromQColor(const QColor& Color);
