#include "kit/RGBChannel.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The light map: up to 126 darkens, 127 and 128 keep, from 129 on lightens.
inline uint32_t Light(uint32_t c, uint32_t m) {
    if (m <= 126) return (c * m) >> 7;
    if (m <= 128) return c;
    return c + (((255 - c) * (m - 128)) >> 7);
}

// Applies the light map with one mask value to n target pixels.
inline void LightRun(uint8_t* t, int n, uint32_t m) {
    if (m == 127 || m == 128) return;
    for (int i = 0; i < n; ++i, t += 3) {
        t[0] = uint8_t(Light(t[0], m));
        t[1] = uint8_t(Light(t[1], m));
        t[2] = uint8_t(Light(t[2], m));
    }
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

uintptr_t gNextBitmapHandle = 0; // user-interface thread only

} // namespace

// --- TRGBChannel -----------------------------------------------------------------------------

TRGBChannel::TRGBChannel() : PixelStore(3) {}

TRGBChannel::~TRGBChannel() {
    SetAllocated(false);
}

void TRGBChannel::AllocData() {
    const int64_t size = RowBytesFor(Width(), 3) * int64_t(Height());
    if (Width() <= 0 || Height() <= 0 || size > std::numeric_limits<int>::max())
        throw EChannelError(SUnableToCreateDIB);
    std::unique_ptr<uint8_t, FreeDeleter> bits(static_cast<uint8_t*>(std::calloc(size_t(size), 1)));
    if (!bits) throw EChannelError(SUnableToCreateDIB);
    // Positive stride over the bottom-up rows: the image is the picture upside down; the
    // canvas's transform turns it upright.
    auto image = std::make_unique<QImage>(bits.get(), Width(), Height(), qsizetype(RowBytes()),
                                          QImage::Format_BGR888);
    auto canvas = std::make_unique<TRGBCanvas>(image.get());
    FBits = bits.release();
    FImage = std::move(image);
    FCanvas = std::move(canvas);
    FBitmapHandle = ++gNextBitmapHandle;
}

void TRGBChannel::FreeData() {
    FCanvas.reset();
    FImage.reset();
    std::free(FBits);
    FBits = nullptr;
    FBitmapHandle = 0;
}

void TRGBChannel::BitBlt(QPainter& Target, int X, int Y, const QRect& Source) const {
    QRect s;
    if (!Allocated() || !IntersectRect(s, Source, BoundsRect())) return;
    X += s.left() - Source.left();
    Y += s.top() - Source.top();
    const int w = s.width(), h = s.height();
    Target.save();
    Target.setCompositionMode(QPainter::CompositionMode_Source);
    if (Target.transform().type() <= QTransform::TxTranslate) {
        // An upright target (a window): turned upright into a 32-bit scratch picture first, so
        // Qt copies it straight instead of taking its slow path for a flipped 24-bit picture.
        if (FScratch.width() < w || FScratch.height() < h)
            FScratch = QImage(std::max(w, FScratch.width()), std::max(h, FScratch.height()),
                              QImage::Format_RGB32);
        for (int row = 0; row < h; ++row) {
            const uchar* p = FImage->constScanLine(Height() - 1 - (s.top() + row)) + 3 * s.left();
            auto* out = reinterpret_cast<QRgb*>(FScratch.scanLine(row));
            for (int i = 0; i < w; ++i, p += 3)
                out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        Target.drawImage(QPoint(X, Y), FScratch, QRect(0, 0, w, h));
    } else {
        // Another bottom-up canvas: its flip and ours cancel, and the rows go across as they are.
        const QRect inImage(s.left(), Height() - 1 - s.bottom(), w, h);
        Target.translate(X, Y + h);
        Target.scale(1, -1);
        Target.drawImage(QPoint(0, 0), *FImage, inImage);
    }
    Target.restore();
}

// --- blending --------------------------------------------------------------------------------
//
// Every walk starts at the bottom row of the area and goes up, keeping one pointer per channel:
// after the covered pixels of a row it skips the rest of the store row (the 4-byte padding
// included) to the same column of the row above. Each target pixel is written from its own
// inputs only, so the order is invisible.

namespace {

// B := (the source's size at Pos's top-left corner) ∩ bounds ∩ clip; false when empty.
bool PlaceSource(QRect& B, const QRect& Bounds, const QRect& Clip, const QRect& Pos, int SW,
                 int SH) {
    QRect a;
    if (!IntersectRect(a, Bounds, Clip)) return false;
    const QRect src =
        RectFromEdges(Pos.left(), Pos.top(), int64_t(Pos.left()) + SW, int64_t(Pos.top()) + SH);
    return IntersectRect(B, src, a);
}

} // namespace

void TRGBChannel::DrawChannel(const QRect& ClipRect, const QRect& Pos, const TChannel* Source,
                              uint8_t Level) {
    if (!Allocated() || !Source || !Source->Allocated() || Source->IsMask()) return;
    QRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Source->Width(), Source->Height())) return;
    if (Level == 0) return; // (c × 256) shr 8 = c
    const uint32_t L = Level, inv = 256 - L;
    const uint8_t* pal = Source->Palette();
    const int w = b.width();
    uint8_t* t = PixelAddress(b.left(), b.bottom() + 1);
    const uint8_t* s = Source->PixelAddress(b.left() - Pos.left(), b.bottom() + 1 - Pos.top());
    const ptrdiff_t tSkip = RowBytes() - w * 3, sSkip = Source->RowBytes() - w;
    for (int y = b.height(); y > 0; --y, t += tSkip, s += sSkip) {
        for (int x = w; x > 0; --x, t += 3, ++s) {
            const uint8_t* e = pal + (size_t(*s) << 2);
            t[0] = uint8_t((e[0] * L + t[0] * inv) >> 8);
            t[1] = uint8_t((e[1] * L + t[1] * inv) >> 8);
            t[2] = uint8_t((e[2] * L + t[2] * inv) >> 8);
        }
    }
}

void TRGBChannel::DrawMaskedChannel(const QRect& ClipRect, const QRect& Pos, const TChannel* Source,
                                    const TChannel* Mask, uint8_t Level) {
    if (!Allocated() || !Source || !Source->Allocated() || Source->IsMask() || !Mask ||
        !Mask->Allocated() || !Mask->IsMask() || Mask->Width() != Source->Width() ||
        Mask->Height() != Source->Height())
        return;
    QRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Source->Width(), Source->Height())) return;
    const uint32_t L = Level;
    const uint8_t* pal = Source->Palette();
    const int w = b.width();
    uint8_t* t = PixelAddress(b.left(), b.bottom() + 1);
    const uint8_t* s = Source->PixelAddress(b.left() - Pos.left(), b.bottom() + 1 - Pos.top());
    const uint8_t* m = Mask->PixelAddress(b.left() - Pos.left(), b.bottom() + 1 - Pos.top());
    const ptrdiff_t tSkip = RowBytes() - w * 3, sSkip = Source->RowBytes() - w;
    for (int y = b.height(); y > 0; --y, t += tSkip, s += sSkip, m += sSkip) {
        for (int x = w; x > 0; --x, t += 3, ++s, ++m) {
            const uint32_t ml = *m * L;
            if (ml == 0) continue;
            const uint8_t* e = pal + (size_t(*s) << 2);
            if (ml == 255 * 255) { // the exact case: the glyph's own colour
                t[0] = e[0];
                t[1] = e[1];
                t[2] = e[2];
                continue;
            }
            const uint32_t inv = 65536 - ml;
            t[0] = uint8_t((e[0] * ml + t[0] * inv) >> 16);
            t[1] = uint8_t((e[1] * ml + t[1] * inv) >> 16);
            t[2] = uint8_t((e[2] * ml + t[2] * inv) >> 16);
        }
    }
}

void TRGBChannel::DrawColorMask(const QRect& ClipRect, const QRect& Pos, TColor Color,
                                const TChannel* Mask, uint8_t Level) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    QRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Mask->Width(), Mask->Height())) return;
    const TColor rgb = ColorToRGB(Color);
    const uint32_t kb = GetBValue(rgb), kg = GetGValue(rgb), kr = GetRValue(rgb);
    const uint32_t L = Level;
    const int w = b.width();
    uint8_t* t = PixelAddress(b.left(), b.bottom() + 1);
    const uint8_t* m = Mask->PixelAddress(b.left() - Pos.left(), b.bottom() + 1 - Pos.top());
    const ptrdiff_t tSkip = RowBytes() - w * 3, mSkip = Mask->RowBytes() - w;
    for (int y = b.height(); y > 0; --y, t += tSkip, m += mSkip) {
        for (int x = w; x > 0; --x, t += 3, ++m) {
            if (*m == 255) { // the exact case, whatever the level
                t[0] = uint8_t(kb);
                t[1] = uint8_t(kg);
                t[2] = uint8_t(kr);
                continue;
            }
            const uint32_t ml = *m * L, inv = 65536 - ml;
            t[0] = uint8_t((kb * ml + t[0] * inv) >> 16);
            t[1] = uint8_t((kg * ml + t[1] * inv) >> 16);
            t[2] = uint8_t((kr * ml + t[2] * inv) >> 16);
        }
    }
}

void TRGBChannel::DrawShadeMask(const QRect& ClipRect, const QRect& Pos, const TChannel* Mask) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    QRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Mask->Width(), Mask->Height())) return;
    const int w = b.width();
    uint8_t* t = PixelAddress(b.left(), b.bottom() + 1);
    const uint8_t* m = Mask->PixelAddress(b.left() - Pos.left(), b.bottom() + 1 - Pos.top());
    const ptrdiff_t tSkip = RowBytes() - w * 3, mSkip = Mask->RowBytes() - w;
    for (int y = b.height(); y > 0; --y, t += tSkip, m += mSkip) {
        for (int x = w; x > 0; --x, t += 3, ++m) {
            const uint32_t v = *m;
            if (v == 127 || v == 128) continue;
            t[0] = uint8_t(Light(t[0], v));
            t[1] = uint8_t(Light(t[1], v));
            t[2] = uint8_t(Light(t[2], v));
        }
    }
}

// A nine-part stretch: corners one to one, edges stretched from the mask's centre row and
// column, the middle from the centre pixel. For an even size the far part takes the last
// W div 2 (H div 2) columns (rows) of the mask, so the centre column doubles as the first of
// them and the mapping is still one to one when the rectangle has the mask's size. Pixels of
// DestRect outside the target are left out.
void TRGBChannel::DrawShadeFrame(const QRect& /*ClipRect*/, const QRect& DestRect,
                                 const TChannel* Mask) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    const int W = Mask->Width(), H = Mask->Height();
    if (W < 1 || H < 1) return;
    // 64-bit: a rectangle may span more than an int's range.
    const int64_t L = DestRect.left(), T = DestRect.top(), R = RightEdge(DestRect),
                  B = BottomEdge(DestRect);
    if (R - L < W || B - T < H) return;
    QRect d;
    if (!IntersectRect(d, DestRect, BoundsRect())) return;
    const int hw = W / 2, hh = H / 2;
    // Column segments of DestRect: [L, L+hw) near part, [L+hw, R-hw) centre, [R-hw, R) far.
    const int nearEnd = ClampToInt(L + hw), farStart = ClampToInt(R - hw);
    for (int y = d.top(); y <= d.bottom(); ++y) {
        const int64_t fromTop = y - T, fromBottom = B - 1 - y;
        const int mrow = fromTop < hh      ? int(fromTop)
                         : fromBottom < hh ? H - 1 - int(fromBottom)
                                           : hh;
        const uint8_t* mr = Mask->PixelAddress(0, mrow + 1);
        uint8_t* trow = PixelAddress(0, y + 1);
        // Near part: mask column x − Left.
        for (int x = d.left(), e = std::min(d.right() + 1, nearEnd); x < e; ++x)
            LightRun(trow + x * 3, 1, mr[x - L]);
        // Centre: the centre column's value.
        {
            const int x0 = std::max(d.left(), nearEnd), x1 = std::min(d.right() + 1, farStart);
            if (x1 > x0) LightRun(trow + x0 * 3, x1 - x0, mr[hw]);
        }
        // Far part: mask column W − (Right − x).
        for (int x = std::max(d.left(), farStart); x <= d.right(); ++x)
            LightRun(trow + x * 3, 1, mr[W - (R - x)]);
    }
}

void TRGBChannel::DrawMask(const QRect& ClipRect, const QRect& DestRect, TColor Color,
                           const TChannel* Mask, TAligns Align) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    const int W = Mask->Width(), H = Mask->Height();
    const QRect R = AlignRect(DestRect, {W, H}, Align);
    QRect a, C;
    if (!IntersectRect(a, BoundsRect(), ClipRect) || !IntersectRect(C, a, R)) return;
    if (Align <= aFrameBottom) {
        DrawShadeFrame(C, R, Mask); // always a light map; Color is not used
        return;
    }
    auto drawOne = [&](int x, int y) {
        const QRect pos = RectFromEdges(x, y, int64_t(x) + W, int64_t(y) + H);
        if (Color == clNone)
            DrawShadeMask(C, pos, Mask);
        else
            DrawColorMask(C, pos, Color, Mask, 255);
    };
    if (Align <= aRightDown) {
        drawOne(R.left(), R.top());
        return;
    }
    // aTile and above: tiles from R's top-left corner; only those that meet C are visited.
    if (W < 1 || H < 1) return;
    const int64_t firstCol = (int64_t(C.left()) - R.left()) / W;
    const int64_t firstRow = (int64_t(C.top()) - R.top()) / H;
    for (int64_t y = R.top() + firstRow * H; y < BottomEdge(C); y += H)
        for (int64_t x = R.left() + firstCol * W; x < RightEdge(C); x += W) drawOne(int(x), int(y));
}

// --- TRGBCanvas ------------------------------------------------------------------------------

TRGBCanvas::TRGBCanvas(QImage* Bitmap) : QPainter(Bitmap), FBase(1, 0, 0, -1, 0, Bitmap->height()) {
    setTransform(FBase);
}

TRGBCanvas::~TRGBCanvas() {
    if (isActive()) end();
}
