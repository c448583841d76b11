#include "kit/Channels.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int ClampInt(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int64_t RowBytesOf(int64_t width, int64_t bytesPerPixel) {
    return (width * bytesPerPixel + 3) & ~int64_t(3);
}

// Reads up to n bytes, as many as the device still has; the rest of buf is left as it is.
void ReadSome(QIODevice& stream, void* buf, qint64 n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        qint64 got = stream.read(p, n);
        if (got <= 0) break;
        p += got;
        n -= got;
    }
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Whether a stream's width and height describe a store this unit is willing to allocate. Only
// the store is capped: a long thin picture of any side its field can hold is fine.
bool StreamSizeAcceptable(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    return RowBytesOf(width, 1) * height <= kMaxStreamDataSize;
}

// Applies a stream's size: first the depth, whose refusal names the real reason whatever the
// size (an acceptable size is applied before it, as callers may look at it); then sizes that
// could not be allocated, refused before anything is sized or allocated.
void ApplyStreamSize(TChannel& ch, int64_t width, int64_t height, int bpp) {
    const bool acceptable = StreamSizeAcceptable(width, height);
    if (acceptable) ch.SetSize(int(width), int(height));
    if (bpp != 8) throw EChannelError(SOnly256Colors);
    if (!acceptable) throw EChannelError(SInvalidStreamFormat);
}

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

// --- geometry --------------------------------------------------------------------------------

bool IntersectRect(TRect& R, const TRect& A, const TRect& B) {
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (r.IsEmpty()) {
        R = TRect{};
        return false;
    }
    R = r;
    return true;
}

namespace {

// Rounds to the nearest integer, halves to the even neighbour, whatever the FPU's mode.
int64_t RoundHalfEven(double x) {
    double f = std::floor(x);
    double d = x - f;
    auto i = int64_t(f);
    if (d > 0.5 || (d == 0.5 && (i & 1) != 0)) ++i;
    return i;
}

} // namespace

void AlignRect(const TRect& Dest, TPoint Size, TAligns Align, TRect& R) {
    const int64_t W = Size.X, H = Size.Y;
    const int64_t l = Dest.Left, t = Dest.Top, r = Dest.Right, b = Dest.Bottom;
    // Centred coordinates: division by 2 truncating toward zero.
    const int64_t cx = (l + r - W) / 2, cy = (t + b - H) / 2;
    int64_t nl = l, nt = t, nr = r, nb = b;
    auto spot = [&](int64_t x, int64_t y) {
        nl = x;
        nt = y;
        nr = x + W;
        nb = y + H;
    };
    switch (Align) {
    case aFrameLeft:
        nr = l + W;
        break;
    case aFrameTop:
        nb = t + H;
        break;
    case aFrameRight:
        nl = r - W;
        break;
    case aFrameBottom:
        nt = b - H;
        break;
    case aCenter:
        spot(cx, cy);
        break;
    case aLeft:
        spot(l, cy);
        break;
    case aUp:
        spot(cx, t);
        break;
    case aRight:
        spot(r - W, cy);
        break;
    case aDown:
        spot(cx, b - H);
        break;
    case aLeftUp:
        spot(l, t);
        break;
    case aLeftDown:
        spot(l, b - H);
        break;
    case aRightUp:
        spot(r - W, t);
        break;
    case aRightDown:
        spot(r - W, b - H);
        break;
    case aScale: {
        if (W <= 0 || H <= 0) {
            nr = l;
            nb = t;
            break;
        }
        const int64_t dw = r - l, dh = b - t;
        const double sx = double(dw) / double(W), sy = double(dh) / double(H);
        if (sx > sy) {
            nr = l + RoundHalfEven(double(W) * sy);
            const int64_t shift = (dw - (nr - l)) / 2;
            nl += shift;
            nr += shift;
        } else {
            nb = t + RoundHalfEven(double(H) * sx);
            const int64_t shift = (dh - (nb - t)) / 2;
            nt += shift;
            nb += shift;
        }
        break;
    }
    default:
        break; // aFrame, aTile, aStretch: the whole of Dest
    }
    R = TRect{ClampInt(nl), ClampInt(nt), ClampInt(nr), ClampInt(nb)};
}

TRect AlignRect(const TRect& Dest, TPoint Size, TAligns Align) {
    TRect r;
    AlignRect(Dest, Size, Align, r);
    return r;
}

// --- TProChannel -----------------------------------------------------------------------------

TProChannel::TProChannel(uint8_t ABytesPerPixel) : FBytesPerPixel(ABytesPerPixel) {}

TProChannel::~TProChannel() = default;

int TProChannel::RowBytes() const {
    return ClampInt(RowBytesOf(FWidth, FBytesPerPixel));
}

int TProChannel::DataSize() const {
    return ClampInt(RowBytesOf(FWidth, FBytesPerPixel) * int64_t(FHeight));
}

uint8_t* TProChannel::PixelAddress(int X, int Y) {
    if (!FBits) return nullptr;
    return FBits + ptrdiff_t(FHeight - Y) * RowBytes() + ptrdiff_t(X) * FBytesPerPixel;
}

const uint8_t* TProChannel::PixelAddress(int X, int Y) const {
    if (!FBits) return nullptr;
    return FBits + ptrdiff_t(FHeight - Y) * RowBytes() + ptrdiff_t(X) * FBytesPerPixel;
}

void TProChannel::SetSize(TPoint Size) {
    if (Size.X == FWidth && Size.Y == FHeight) return;
    const bool was = FAllocated;
    SetAllocated(false);
    FWidth = Size.X;
    FHeight = Size.Y;
    SetAllocated(was);
}

void TProChannel::SetAllocated(bool Value) {
    if (Value == FAllocated) return;
    if (Value)
        AllocData();
    else
        FreeData();
    FAllocated = Value;
}

// --- TChannel --------------------------------------------------------------------------------

TChannel::TChannel(bool AIsMask) : TProChannel(1), FIsMask(AIsMask) {}

TChannel::~TChannel() {
    OnChange = nullptr;
    SetAllocated(false);
}

void TChannel::AllocData() {
    const int64_t size = RowBytesOf(Width(), 1) * int64_t(Height());
    if (Width() < 0 || Height() < 0 || size > std::numeric_limits<int>::max())
        throw EChannelError(SUnableToAllocChannel);
    // calloc's blocks are aligned for any type, so 4-byte aligned; never ask for 0 bytes, so
    // that Bits is a real address even for an empty picture.
    auto* bits = static_cast<uint8_t*>(std::calloc(size_t(std::max<int64_t>(size, 4)), 1));
    auto* palette = static_cast<uint8_t*>(std::calloc(1024, 1));
    if (!bits || !palette) {
        std::free(bits);
        std::free(palette);
        throw EChannelError(SUnableToAllocChannel);
    }
    FBits = bits;
    FPalette = palette;
}

void TChannel::FreeData() {
    std::free(FBits);
    std::free(FPalette);
    FBits = nullptr;
    FPalette = nullptr;
    Changed();
}

void TChannel::Changed() {
    if (OnChange) OnChange(this);
}

void TChannel::Assign(const TProChannel* Source) {
    if (Source == this) return; // emptying first would lose the very pixels to copy
    SetAllocated(false);
    const auto* src = dynamic_cast<const TChannel*>(Source);
    if (!src || !src->Allocated()) return;
    SetSize(src->Size());
    SetAllocated(true);
    std::memcpy(FPalette, src->Palette(), 1024);
    std::memcpy(FBits, src->Bits(), size_t(DataSize()));
    Changed();
}

// The "Data" stream is an 8-bit packed device-independent bitmap: a header of 40 bytes (or the
// older 12), the palette, then the rows bottom-up with their fill bytes. An empty channel is
// one 32-bit zero. Planes, compression, image size, resolutions and colours important are
// ignored on reading; the pixels are always taken as uncompressed rows.
void TChannel::ReadData(QIODevice& Stream) {
    SetAllocated(false);
    uint8_t sizeBytes[4] = {};
    ReadSome(Stream, sizeBytes, 4);
    const uint32_t headerSize = Le32(sizeBytes);
    if (headerSize == 0) return;

    uint8_t stored[1024] = {}; // the palette as stored: 3 or 4 bytes an entry
    int entries = 0, entryBytes = 4;
    if (headerSize == 12) {
        uint8_t h[8] = {};
        ReadSome(Stream, h, 8);
        ApplyStreamSize(*this, Le16(h), Le16(h + 2), Le16(h + 6));
        entries = 256;
        entryBytes = 3;
        ReadSome(Stream, stored, 768);
    } else if (headerSize == 40) {
        uint8_t h[36] = {};
        ReadSome(Stream, h, 36);
        const auto width = int32_t(Le32(h)), height = int32_t(Le32(h + 4));
        const int bpp = Le16(h + 10);
        const uint32_t used = Le32(h + 28);
        // Negative sizes (top-down bitmaps) and stores beyond any form picture are refused.
        ApplyStreamSize(*this, width, height, bpp);
        if (used > 256) throw EChannelError(SInvalidStreamFormat);
        entries = used == 0 ? 256 : int(used);
        ReadSome(Stream, stored, qint64(entries) * 4);
    } else {
        throw EChannelError(SInvalidStreamFormat);
    }

    SetAllocated(true);
    if (!IsMask()) {
        for (int i = 0; i < entries; ++i) {
            std::memcpy(FPalette + i * 4, stored + i * entryBytes, 3);
            FPalette[i * 4 + 3] = 0;
        }
    }
    ReadSome(Stream, FBits, DataSize());
    Changed();
}

void TChannel::ReadData(const QByteArray& Data) {
    QBuffer buf;
    buf.setData(Data);
    buf.open(QIODevice::ReadOnly);
    ReadData(buf);
}

void TChannel::WriteData(QIODevice& Stream) const {
    if (!Allocated()) {
        const uint8_t zero[4] = {};
        Stream.write(reinterpret_cast<const char*>(zero), 4);
        return;
    }
    uint8_t head[40 + 1024] = {};
    PutLe32(head + 0, 40);
    PutLe32(head + 4, uint32_t(Width()));
    PutLe32(head + 8, uint32_t(Height()));
    head[14] = 8;                 // bits per pixel; planes stay 0
    PutLe32(head + 32, 256);      // colours used
    for (int i = 0; i < 256; ++i) // blue, green, red, 0
        std::memcpy(head + 40 + i * 4, FPalette + i * 4, 3);
    Stream.write(reinterpret_cast<const char*>(head), sizeof head);
    Stream.write(reinterpret_cast<const char*>(FBits), DataSize());
}

QByteArray TChannel::WriteData() const {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    WriteData(buf);
    return out;
}

bool TChannel::HasData(const TProChannel* Ancestor) const {
    const auto* a = dynamic_cast<const TChannel*>(Ancestor);
    if (!a) return Allocated();
    if (Allocated() != a->Allocated() || Width() != a->Width() || Height() != a->Height() ||
        IsMask() != a->IsMask())
        return true;
    if (!Allocated()) return false;
    if (!IsMask() && std::memcmp(FPalette, a->Palette(), 1024) != 0) return true;
    return std::memcmp(FBits, a->Bits(), size_t(DataSize())) != 0;
}

void TChannel::DefineProperties(TFiler& Filer) {
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"), [this](QIODevice& s) { ReadData(s); },
        [this](QIODevice& s) { WriteData(s); }, HasData(Filer.Ancestor()));
}

// --- TRGBChannel -----------------------------------------------------------------------------

TRGBChannel::TRGBChannel() : TProChannel(3) {}

TRGBChannel::~TRGBChannel() {
    SetAllocated(false);
}

void TRGBChannel::AllocData() {
    const int64_t size = RowBytesOf(Width(), 3) * int64_t(Height());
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

void TRGBChannel::BitBlt(QPainter& Target, int X, int Y, const TRect& Source) const {
    TRect s;
    if (!Allocated() || !IntersectRect(s, Source, BoundsRect())) return;
    X += s.Left - Source.Left;
    Y += s.Top - Source.Top;
    const int w = s.Width(), h = s.Height();
    Target.save();
    Target.setCompositionMode(QPainter::CompositionMode_Source);
    if (Target.transform().type() <= QTransform::TxTranslate) {
        // An upright target (a window): turned upright into a 32-bit scratch picture first, so
        // Qt copies it straight instead of taking its slow path for a flipped 24-bit picture.
        if (FScratch.width() < w || FScratch.height() < h)
            FScratch = QImage(std::max(w, FScratch.width()), std::max(h, FScratch.height()),
                              QImage::Format_RGB32);
        for (int row = 0; row < h; ++row) {
            const uchar* p = FImage->constScanLine(Height() - 1 - (s.Top + row)) + 3 * s.Left;
            auto* out = reinterpret_cast<QRgb*>(FScratch.scanLine(row));
            for (int i = 0; i < w; ++i, p += 3)
                out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        Target.drawImage(QPoint(X, Y), FScratch, QRect(0, 0, w, h));
    } else {
        // Another bottom-up canvas: its flip and ours cancel, and the rows go across as they are.
        const QRect inImage(s.Left, Height() - s.Bottom, w, h);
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

// B := (Pos.Left, Pos.Top, + source size) ∩ bounds ∩ clip; false when empty.
bool PlaceSource(TRect& B, const TRect& Bounds, const TRect& Clip, const TRect& Pos, int SW,
                 int SH) {
    TRect a;
    if (!IntersectRect(a, Bounds, Clip)) return false;
    const TRect src{Pos.Left, Pos.Top, ClampInt(int64_t(Pos.Left) + SW),
                    ClampInt(int64_t(Pos.Top) + SH)};
    return IntersectRect(B, src, a);
}

} // namespace

void TRGBChannel::DrawChannel(const TRect& ClipRect, const TRect& Pos, const TChannel* Source,
                              uint8_t Level) {
    if (!Allocated() || !Source || !Source->Allocated() || Source->IsMask()) return;
    TRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Source->Width(), Source->Height())) return;
    if (Level == 0) return; // (c × 256) shr 8 = c
    const uint32_t L = Level, inv = 256 - L;
    const uint8_t* pal = Source->Palette();
    const int w = b.Width();
    uint8_t* t = PixelAddress(b.Left, b.Bottom);
    const uint8_t* s = Source->PixelAddress(b.Left - Pos.Left, b.Bottom - Pos.Top);
    const ptrdiff_t tSkip = RowBytes() - w * 3, sSkip = Source->RowBytes() - w;
    for (int y = b.Height(); y > 0; --y, t += tSkip, s += sSkip) {
        for (int x = w; x > 0; --x, t += 3, ++s) {
            const uint8_t* e = pal + (size_t(*s) << 2);
            t[0] = uint8_t((e[0] * L + t[0] * inv) >> 8);
            t[1] = uint8_t((e[1] * L + t[1] * inv) >> 8);
            t[2] = uint8_t((e[2] * L + t[2] * inv) >> 8);
        }
    }
}

void TRGBChannel::DrawMaskedChannel(const TRect& ClipRect, const TRect& Pos, const TChannel* Source,
                                    const TChannel* Mask, uint8_t Level) {
    if (!Allocated() || !Source || !Source->Allocated() || Source->IsMask() || !Mask ||
        !Mask->Allocated() || !Mask->IsMask() || Mask->Width() != Source->Width() ||
        Mask->Height() != Source->Height())
        return;
    TRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Source->Width(), Source->Height())) return;
    const uint32_t L = Level;
    const uint8_t* pal = Source->Palette();
    const int w = b.Width();
    uint8_t* t = PixelAddress(b.Left, b.Bottom);
    const uint8_t* s = Source->PixelAddress(b.Left - Pos.Left, b.Bottom - Pos.Top);
    const uint8_t* m = Mask->PixelAddress(b.Left - Pos.Left, b.Bottom - Pos.Top);
    const ptrdiff_t tSkip = RowBytes() - w * 3, sSkip = Source->RowBytes() - w;
    for (int y = b.Height(); y > 0; --y, t += tSkip, s += sSkip, m += sSkip) {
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

void TRGBChannel::DrawColorMask(const TRect& ClipRect, const TRect& Pos, TColor Color,
                                const TChannel* Mask, uint8_t Level) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    TRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Mask->Width(), Mask->Height())) return;
    const TColor rgb = ColorToRGB(Color);
    const uint32_t kb = GetBValue(rgb), kg = GetGValue(rgb), kr = GetRValue(rgb);
    const uint32_t L = Level;
    const int w = b.Width();
    uint8_t* t = PixelAddress(b.Left, b.Bottom);
    const uint8_t* m = Mask->PixelAddress(b.Left - Pos.Left, b.Bottom - Pos.Top);
    const ptrdiff_t tSkip = RowBytes() - w * 3, mSkip = Mask->RowBytes() - w;
    for (int y = b.Height(); y > 0; --y, t += tSkip, m += mSkip) {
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

void TRGBChannel::DrawShadeMask(const TRect& ClipRect, const TRect& Pos, const TChannel* Mask) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    TRect b;
    if (!PlaceSource(b, BoundsRect(), ClipRect, Pos, Mask->Width(), Mask->Height())) return;
    const int w = b.Width();
    uint8_t* t = PixelAddress(b.Left, b.Bottom);
    const uint8_t* m = Mask->PixelAddress(b.Left - Pos.Left, b.Bottom - Pos.Top);
    const ptrdiff_t tSkip = RowBytes() - w * 3, mSkip = Mask->RowBytes() - w;
    for (int y = b.Height(); y > 0; --y, t += tSkip, m += mSkip) {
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
void TRGBChannel::DrawShadeFrame(const TRect& /*ClipRect*/, const TRect& DestRect,
                                 const TChannel* Mask) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    const int W = Mask->Width(), H = Mask->Height();
    if (W < 1 || H < 1) return;
    // 64-bit: a rectangle may span more than an int's range.
    const int64_t L = DestRect.Left, T = DestRect.Top, R = DestRect.Right, B = DestRect.Bottom;
    if (R - L < W || B - T < H) return;
    TRect d;
    if (!IntersectRect(d, DestRect, BoundsRect())) return;
    const int hw = W / 2, hh = H / 2;
    // Column segments of DestRect: [L, L+hw) near part, [L+hw, R-hw) centre, [R-hw, R) far.
    const int nearEnd = ClampInt(L + hw), farStart = ClampInt(R - hw);
    for (int y = d.Top; y < d.Bottom; ++y) {
        const int64_t fromTop = y - T, fromBottom = B - 1 - y;
        const int mrow = fromTop < hh      ? int(fromTop)
                         : fromBottom < hh ? H - 1 - int(fromBottom)
                                           : hh;
        const uint8_t* mr = Mask->PixelAddress(0, mrow + 1);
        uint8_t* trow = PixelAddress(0, y + 1);
        // Near part: mask column x − Left.
        for (int x = d.Left, e = std::min(d.Right, nearEnd); x < e; ++x)
            LightRun(trow + x * 3, 1, mr[x - L]);
        // Centre: the centre column's value.
        {
            const int x0 = std::max(d.Left, nearEnd), x1 = std::min(d.Right, farStart);
            if (x1 > x0) LightRun(trow + x0 * 3, x1 - x0, mr[hw]);
        }
        // Far part: mask column W − (Right − x).
        for (int x = std::max(d.Left, farStart); x < d.Right; ++x)
            LightRun(trow + x * 3, 1, mr[W - (R - x)]);
    }
}

void TRGBChannel::DrawMask(const TRect& ClipRect, const TRect& DestRect, TColor Color,
                           const TChannel* Mask, TAligns Align) {
    if (!Allocated() || !Mask || !Mask->Allocated() || !Mask->IsMask()) return;
    const int W = Mask->Width(), H = Mask->Height();
    const TRect R = AlignRect(DestRect, {W, H}, Align);
    TRect a, C;
    if (!IntersectRect(a, BoundsRect(), ClipRect) || !IntersectRect(C, a, R)) return;
    if (Align <= aFrameBottom) {
        DrawShadeFrame(C, R, Mask); // always a light map; Color is not used
        return;
    }
    auto drawOne = [&](int x, int y) {
        const TRect pos{x, y, ClampInt(int64_t(x) + W), ClampInt(int64_t(y) + H)};
        if (Color == clNone)
            DrawShadeMask(C, pos, Mask);
        else
            DrawColorMask(C, pos, Color, Mask, 255);
    };
    if (Align <= aRightDown) {
        drawOne(R.Left, R.Top);
        return;
    }
    // aTile and above: tiles from R's top-left corner; only those that meet C are visited.
    if (W < 1 || H < 1) return;
    const int64_t firstCol = (int64_t(C.Left) - R.Left) / W;
    const int64_t firstRow = (int64_t(C.Top) - R.Top) / H;
    for (int64_t y = R.Top + firstRow * H; y < C.Bottom; y += H)
        for (int64_t x = R.Left + firstCol * W; x < C.Right; x += W) drawOne(int(x), int(y));
}

// --- TRGBCanvas ------------------------------------------------------------------------------

TRGBCanvas::TRGBCanvas(QImage* Bitmap) : QPainter(Bitmap), FBase(1, 0, 0, -1, 0, Bitmap->height()) {
    setTransform(FBase);
}

TRGBCanvas::~TRGBCanvas() {
    if (isActive()) end();
}
