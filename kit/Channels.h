// The pixel stores of the skinned controls and the operations that mix them.
//
// A channel is a rectangle of pixels laid out like the rows of a device-independent bitmap:
// bottom row first, every row padded to a multiple of 4 bytes, the store 4-byte aligned.
// TChannel has one byte a pixel and is either a grey mask (levels 0..255) or a palette image
// (indexes into its own 256-entry table); it is kept in forms as the "Data" byte stream.
// TRGBChannel has three bytes a pixel (blue, green, red) and carries a canvas (a QPainter over
// an upside-down QImage view of the store) so that Qt drawing and the blending operations
// below both write the same pixels. Every channel owns its store, palette and canvas and frees
// them when it is emptied or destroyed. User-interface thread only; nothing is locked.
#pragma once

#include "platform/Colour.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;

// ---------------------------------------------------------------------------------------------
// Geometry in the program's own terms: integer pixels, y down, Right and Bottom exclusive.

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TRect Offset(int DX, int DY) const { return {Left + DX, Top + DY, Right + DX, Bottom + DY}; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& R) {
        return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// R := A ∩ B; false (and R all zero) when they do not meet.
bool IntersectRect(TRect& R, const TRect& A, const TRect& B);

// ---------------------------------------------------------------------------------------------
// Placement of an object in a rectangle. The enumeration lives in a meta-object namespace so
// that forms can name the values by key; the names are brought to the global scope.

namespace Channels {
Q_NAMESPACE

enum TAligns : int {
    aFrame,
    aFrameLeft,
    aFrameTop,
    aFrameRight,
    aFrameBottom,
    aCenter,
    aLeft,
    aUp,
    aRight,
    aDown,
    aLeftUp,
    aLeftDown,
    aRightUp,
    aRightDown,
    aTile,
    aScale,
    aStretch
};
Q_ENUM_NS(TAligns)

} // namespace Channels

using Channels::TAligns;
using enum Channels::TAligns;

// The subranges: masks and glyphs (aFrame..aTile), pictures (aCenter..aStretch), captions
// (aCenter..aRightDown). They share TAligns' values; a setter keeps a value inside its range
// with the In... tests.
using TChannelAlign = TAligns;
using TImageAlign = TAligns;
using TTextAlign = TAligns;
constexpr bool InChannelAlign(int A) {
    return A >= aFrame && A <= aTile;
}
constexpr bool InImageAlign(int A) {
    return A >= aCenter && A <= aStretch;
}
constexpr bool InTextAlign(int A) {
    return A >= aCenter && A <= aRightDown;
}

// The rectangle that an object of Size.X × Size.Y pixels occupies when placed in Dest by Align.
// aScale with a zero or negative object size gives the empty rectangle at Dest's top-left.
void AlignRect(const TRect& Dest, TPoint Size, TAligns Align, TRect& R);
TRect AlignRect(const TRect& Dest, TPoint Size, TAligns Align);

// ---------------------------------------------------------------------------------------------
// Errors of this unit. The messages are fixed; tests and callers compare them.

inline constexpr const char* SInvalidStreamFormat = "Invalid stream format!";
inline constexpr const char* SOnly256Colors = "Channels support 256-colors bitmaps only!";
inline constexpr const char* SUnableToCreateDIB = "Unable to Create DIB Section!";
inline constexpr const char* SUnableToAllocChannel = "Unable to allocate channel data!";

class EChannelError : public std::runtime_error {
public:
    explicit EChannelError(const char* Msg) : std::runtime_error(Msg) {}
    QString Message() const { return QString::fromLatin1(what()); }
};

// The largest pixel store a "Data" stream may ask for (16 MiB: a 4096 × 4096 mask). Form
// pictures are glyphs and masks of a control's size; a larger header is damaged or hostile and
// is rejected before anything is allocated.
inline constexpr int64_t kMaxStreamDataSize = int64_t(16) * 1024 * 1024;

// ---------------------------------------------------------------------------------------------

class TChannel;

// The common part of both channel kinds.
class TProChannel {
public:
    explicit TProChannel(uint8_t ABytesPerPixel);
    // The derived destructors free the store (a base destructor cannot reach FreeData).
    virtual ~TProChannel();
    TProChannel(const TProChannel&) = delete;
    TProChannel& operator=(const TProChannel&) = delete;

    bool Allocated() const { return FAllocated; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    uint8_t BytesPerPixel() const { return FBytesPerPixel; }
    // First byte of the store: the start of the bottom image row. Valid while Allocated.
    uint8_t* Bits() { return FBits; }
    const uint8_t* Bits() const { return FBits; }

    TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }
    TPoint Size() const { return {FWidth, FHeight}; }
    // Width × BytesPerPixel rounded up to a multiple of 4.
    int RowBytes() const;
    // RowBytes × Height.
    int DataSize() const;

    // Pixel X of image row Y − 1 (image rows counted from 0 at the top): called with an area's
    // bottom edge it gives the first pixel of the area's lowest row. nullptr while empty.
    uint8_t* PixelAddress(int X, int Y);
    const uint8_t* PixelAddress(int X, int Y) const;

    // A new size frees the store and, if it was allocated, allocates a fresh one.
    void SetSize(TPoint Size);
    void SetSize(int AWidth, int AHeight) { SetSize(TPoint{AWidth, AHeight}); }
    // Allocates (AllocData) or frees (FreeData) the store; if AllocData throws, stays empty.
    void SetAllocated(bool Value);

protected:
    virtual void AllocData() = 0;
    virtual void FreeData() = 0;

    uint8_t* FBits = nullptr;

private:
    bool FAllocated = false;
    int FWidth = 0;
    int FHeight = 0;
    uint8_t FBytesPerPixel;
};

// The form machinery's side of a byte-stream property: a reader or writer of a form declares
// each such property with the functions that read and write it and whether it must be written.
class TFiler {
public:
    virtual ~TFiler() = default;
    // The object this property's value is compared with when writing an inherited form, or
    // nullptr when there is none.
    virtual const TProChannel* Ancestor() const = 0;
    virtual void DefineBinaryProperty(const QString& Name,
                                      const std::function<void(QIODevice&)>& ReadData,
                                      const std::function<void(QIODevice&)>& WriteData,
                                      bool HasData) = 0;
};

// One byte a pixel: a grey mask or a palette image.
class TChannel : public TProChannel {
public:
    explicit TChannel(bool AIsMask);
    ~TChannel() override;

    bool IsMask() const { return FIsMask; }
    // 256 entries of blue, green, red, 0. Exists while Allocated.
    uint8_t* Palette() { return FPalette; }
    const uint8_t* Palette() const { return FPalette; }

    // Raised with this channel after ReadData and Assign have filled it and when the store is
    // freed (then Allocated is still true and the size is the old one; do not read the
    // pixels). Not raised by the destructor: the owner is being destroyed.
    std::function<void(TChannel* Sender)> OnChange;

    // Copies an allocated TChannel's size, palette and pixels (not IsMask). nullptr or any
    // other kind of channel leaves this channel empty, without an error.
    void Assign(const TProChannel* Source);

    // The "Data" stream: an 8-bit packed device-independent bitmap (see Channels.cpp).
    // Damaged streams raise EChannelError and leave the channel empty.
    void ReadData(QIODevice& Stream);
    void ReadData(const QByteArray& Data);
    void WriteData(QIODevice& Stream) const;
    QByteArray WriteData() const;
    // Whether "Data" is written: always when allocated unless Ancestor is a TChannel; then only
    // when this channel differs from it.
    bool HasData(const TProChannel* Ancestor) const;
    // Declares "Data" to a form reader or writer.
    void DefineProperties(TFiler& Filer);

protected:
    void AllocData() override;
    void FreeData() override;

private:
    void Changed();

    uint8_t* FPalette = nullptr;
    bool FIsMask;
};

class TRGBCanvas;

// Three bytes a pixel (blue, green, red) with a canvas; the kit's off-screen buffer and the
// target of the blending operations.
class TRGBChannel : public TProChannel {
public:
    TRGBChannel();
    ~TRGBChannel() override;

    // Unique for each allocation of the store, 0 while not allocated: a changed handle means
    // the buffer was recreated.
    uintptr_t BitmapHandle() const { return FBitmapHandle; }
    // The canvas over the store, nullptr while not allocated. Draw upright with it.
    TRGBCanvas* Canvas() const { return FCanvas.get(); }
    // The store seen as a QImage: memory order, so the picture is upside down. Never copy it
    // while the canvas lives (a shared QImage would detach from the store).
    const QImage* Image() const { return FImage.get(); }

    // Copies the area Source of this buffer upright to (X, Y) of Target, like BitBlt SRCCOPY.
    void BitBlt(QPainter& Target, int X, int Y, const TRect& Source) const;

    // The blending operations. Pos: only Left and Top are used, the place of the source's
    // top-left pixel. Each does nothing when a precondition fails (see Channels.cpp).
    void DrawChannel(const TRect& ClipRect, const TRect& Pos, const TChannel* Source,
                     uint8_t Level);
    void DrawMaskedChannel(const TRect& ClipRect, const TRect& Pos, const TChannel* Source,
                           const TChannel* Mask, uint8_t Level);
    void DrawColorMask(const TRect& ClipRect, const TRect& Pos, TColor Color, const TChannel* Mask,
                       uint8_t Level);
    void DrawShadeMask(const TRect& ClipRect, const TRect& Pos, const TChannel* Mask);
    void DrawShadeFrame(const TRect& ClipRect, const TRect& DestRect, const TChannel* Mask);
    void DrawMask(const TRect& ClipRect, const TRect& DestRect, TColor Color, const TChannel* Mask,
                  TAligns Align);

protected:
    void AllocData() override;
    void FreeData() override;

private:
    std::unique_ptr<QImage> FImage;
    std::unique_ptr<TRGBCanvas> FCanvas;
    uintptr_t FBitmapHandle = 0;
    mutable QImage FScratch; // BitBlt's upright copy; grows, never shrinks
};

// A painter over a TRGBChannel's store. Its base transform turns the bottom-up store upright:
// fills, pictures and text land where they are drawn. Compose with translate(), save() and
// restore(); setTransform() must start from BaseTransform(). Aliased 1-pixel strokes land one
// row high under the flip; offset them by half a pixel.
class TRGBCanvas : public QPainter {
public:
    explicit TRGBCanvas(QImage* Bitmap);
    ~TRGBCanvas();

    // QTransform(1, 0, 0, −1, 0, H).
    const QTransform& BaseTransform() const { return FBase; }

private:
    QTransform FBase;
};
