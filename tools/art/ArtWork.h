// The program's pictures, drawn with QPainter from plain geometry: the about box's picture (a
// blue kaleidoscope rosette with a pale centre for the version label, plain blue where the OK
// button sits), the background of the configuration name box, the two glyphs of the name
// dialog's buttons, and the program icon (six mirrored petals on a dark-blue tile), the last
// both as SVG text and as pictures of the hicolor sizes. The generator tool writes them under
// resources/; the tools' tests draw them again and compare, so the committed files always
// match this code. Plain functions with no shared state: any thread may call them.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace art {

// 350 x 263, 24-bit.
QImage AboutPicture();
// 32 x 22, 24-bit; only its rows change, so it stretches cleanly to any width.
QImage ConfigPicture();
// 16 x 16 with alpha: a green tick and a red cross.
QImage OkGlyph();
QImage CancelGlyph();

// The icon at size x size pixels with alpha, and the same drawing as SVG (256 x 256 units).
QImage IconPicture(int size);
QString IconSvg();
// The fixed hicolor sizes the icon is shipped in.
std::vector<int> IconSizes();

} // namespace art
