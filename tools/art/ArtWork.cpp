/*
 * Paints the pictures into QImages in memory and builds the icon's drawing a second time as SVG
 * text. Petal makes an outline along the x axis, and PetalRing turns it around the painter's
 * origin, so the caller must first move that origin to the middle of the rosette. The two icon
 * functions share the petal table and ellipse constants, but each spells out the tile, opacity and
 * centre dot itself, so a change to those belongs in both. Later shapes cover earlier ones, which
 * makes the drawing order part of each picture.
 */
#include "tools/art/ArtWork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One petal along the positive x axis from radius r0 to r1, widest (w) between, mirrored
// about the axis.
QPainterPath Petal(double r0, double r1, double w) {
    // The control points sit at 30% and 75% of the length. Because w is their offset, the curve
    // itself reaches only three quarters of it: for {40, 92, 15} they lie at x = 55.6 and 79, and
    // the petal is 11.25 wide on each side of the axis.
    const double a = r0 + (r1 - r0) * 0.3, b = r0 + (r1 - r0) * 0.75;
    QPainterPath p(QPointF(r0, 0));
    p.cubicTo(QPointF(a, w), QPointF(b, w), QPointF(r1, 0));
    p.cubicTo(QPointF(b, -w), QPointF(a, -w), QPointF(r0, 0));
    return p;
}

struct PetalShape {
    double r0, r1, w;
};

// Twelve petals around the painter's origin, the first turned by turn degrees, each shaded
// from inner to outer along its length.
void PetalRing(QPainter& p, double turn, PetalShape shape, const QColor& inner, const QColor& outer,
               const QPen& pen) {
    for (int k = 0; k < 12; ++k) {
        // Each angle is counted from the caller's orientation, so the rotation must be undone
        // before the next petal or the turns would add up. The gradient is set in the turned
        // coordinates and therefore follows the petal.
        p.save();
        p.rotate(k * 30.0 + turn);
        QLinearGradient g(shape.r0, 0, shape.r1, 0);
        g.setColorAt(0, inner);
        g.setColorAt(1, outer);
        p.setBrush(g);
        p.setPen(pen);
        p.drawPath(Petal(shape.r0, shape.r1, shape.w));
        p.restore();
    }
}

// The icon's petals: six of them around the centre of a 256-unit tile.
struct IconPetal {
    // Both fields hold the same colour, as text for the SVG and as a QColor for the painter;
    // change them together.
    const char* colour;
    QColor qcolour;
};
const IconPetal kIconPetals[6] = {
    {"#ff4d6d", QColor(0xff, 0x4d, 0x6d)}, {"#ffb627", QColor(0xff, 0xb6, 0x27)},
    {"#c7f464", QColor(0xc7, 0xf4, 0x64)}, {"#2ee6d6", QColor(0x2e, 0xe6, 0xd6)},
    {"#4d8dff", QColor(0x4d, 0x8d, 0xff)}, {"#c86bff", QColor(0xc8, 0x6b, 0xff)},
};
// Before turning, a petal spans y from -106 to 6 around the tile's centre, so its inner end passes
// the centre and neighbouring petals overlap there.
constexpr double kIconPetalCx = 0, kIconPetalCy = -50, kIconPetalRx = 30, kIconPetalRy = 56;

} // namespace

QImage AboutPicture() {
    constexpr int W = 350, H = 263;
    const QPointF c(175, 106);
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255)); // the form's blue: the OK button blends over it
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // A darker halo behind the rosette, fading into the blue before the button.
    QRadialGradient halo(c, 125);
    halo.setColorAt(0, QColor(10, 10, 120));
    halo.setColorAt(0.75, QColor(0, 0, 200));
    // The last stop equals the fill colour and continues beyond the radius, so everything from y =
    // 231 (106 + 125) down stays plain blue.
    halo.setColorAt(1, QColor(0, 0, 255));
    p.fillRect(QRectF(0, 0, W, H), halo);

    // Only after the halo, whose rectangle and centre are in image coordinates; everything below
    // is relative to c.
    p.translate(c);
    // Outer ring of twelve petals, then twelve shorter ones between them.
    PetalRing(p, 0.0, {40, 92, 15}, QColor(0, 230, 255, 220), QColor(150, 90, 255, 170),
              QPen(QColor(255, 255, 255, 170), 1.2));
    PetalRing(p, 15.0, {45, 78, 9}, QColor(120, 200, 255, 200), QColor(40, 60, 230, 120),
              QPen(QColor(200, 230, 255, 140), 1.0));
    // Sparks on two rings, mirrored like the petals.
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 24; ++k) {
        // Petal axes lie at multiples of 15 degrees, so the extra 7.5 puts each spark midway
        // between two of them.
        const double a = (k * 15.0 + 7.5) * kPi / 180.0;
        const double r = k % 2 ? 94.0 : 86.0;
        p.setBrush(QColor(220, 240, 255, k % 2 ? 150 : 220));
        p.drawEllipse(QPointF(r * std::cos(a), r * std::sin(a)), 1.8, 1.8);
    }
    // The pale centre that carries the name and the version label.
    QRadialGradient disc(QPointF(0, 8), 62);
    disc.setColorAt(0, QColor(255, 255, 255));
    disc.setColorAt(0.7, QColor(190, 225, 255));
    disc.setColorAt(0.9, QColor(120, 180, 255, 200));
    // Same colour as the stop before but with no opacity, so the disc melts into the petals
    // without an edge.
    disc.setColorAt(1, QColor(120, 180, 255, 0));
    p.setBrush(disc);
    p.drawEllipse(QPointF(0, 8), 62, 62);

    QFont f(QStringLiteral("Liberation Sans"));
    // Pixels rather than points keep the text size independent of the image's resolution.
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(10, 20, 120));
    p.drawText(QRectF(-70, -14, 140, 30), Qt::AlignCenter, QStringLiteral("Lumitone"));
    p.end();
    return img.convertToFormat(QImage::Format_RGB888);
}

QImage ConfigPicture() {
    constexpr int W = 32, H = 22;
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, H);
    g.setColorAt(0, QColor(246, 250, 255));
    g.setColorAt(0.45, QColor(214, 230, 252));
    g.setColorAt(0.55, QColor(196, 216, 248));
    g.setColorAt(1, QColor(228, 238, 255));
    // A new QImage has undefined pixels; this fill covers them all, so no separate clearing is
    // needed.
    p.fillRect(QRect(0, 0, W, H), g);
    p.setPen(QColor(150, 175, 225));
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.end();
    return img.convertToFormat(QImage::Format_RGB888);
}

QImage OkGlyph() {
    QImage img(16, 16, QImage::Format_ARGB32);
    // Clears the undefined pixels of the new image, so that whatever the strokes leave uncovered
    // is transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 140, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[3] = {{3, 8.5}, {6.5, 12}, {13, 4}};
    p.drawPolyline(tick, 3);
    return img;
}

QImage CancelGlyph() {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 20, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The round caps add half the pen width, so the cross spans 2.8 to 13.2 of the 16 pixels.
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return img;
}

QImage IconPicture(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in 256ths of the icon's side: at size 32 the 240-unit tile
    // becomes 30 pixels wide.
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x1c, 0x6b));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    p.translate(128, 128);
    for (int k = 0; k < 6; ++k) {
        p.save();
        p.rotate(k * 60.0);
        QColor c = kIconPetals[k].qcolour;
        c.setAlphaF(0.85f);
        p.setBrush(c);
        p.drawEllipse(QPointF(kIconPetalCx, kIconPetalCy), kIconPetalRx, kIconPetalRy);
        p.restore();
    }
    // Drawn last, to cover the place where the inner ends of the petals meet.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 16, 16);
    return img;
}

QString IconSvg() {
    QString s =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                       "viewBox=\"0 0 256 256\">\n"
                       "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"48\" ry=\"48\" "
                       "fill=\"#121c6b\"/>\n"
                       "  <g transform=\"translate(128 128)\">\n");
    // Each arg call fills the lowest-numbered marker left, so the calls must keep the order of %1
    // to %6.
    for (int k = 0; k < 6; ++k)
        s += QStringLiteral("    <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" "
                            "fill-opacity=\"0.85\" transform=\"rotate(%6)\"/>\n")
                 .arg(kIconPetalCx)
                 .arg(kIconPetalCy)
                 .arg(kIconPetalRx)
                 .arg(kIconPetalRy)
                 .arg(QLatin1String(kIconPetals[k].colour))
                 .arg(k * 60);
    s += QStringLiteral("    <circle cx=\"0\" cy=\"0\" r=\"16\" fill=\"#ffffff\"/>\n"
                        "  </g>\n"
                        "</svg>\n");
    return s;
}

std::vector<int> IconSizes() {
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

} // namespace art
