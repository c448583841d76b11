// What both kinds of channel share: a rectangle of pixels laid out like the rows of a
// device-independent bitmap (bottom row first, every row padded to a multiple of 4 bytes, the
// store 4-byte aligned), its size, and the kit's errors. The derived channel owns the store and
// frees it when it is emptied or destroyed. User-interface thread only; nothing is locked.
#pragma once

#include "kit/Geometry.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

// Errors of the channels. The messages are fixed; tests and callers compare them.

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

// The common part of both channel kinds: the size and the store of rows.
class PixelStore {
public:
    explicit PixelStore(uint8_t ABytesPerPixel);
    // The derived destructors free the store (a base destructor cannot reach FreeData).
    virtual ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    bool Allocated() const { return FAllocated; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    uint8_t BytesPerPixel() const { return FBytesPerPixel; }
    // First byte of the store: the start of the bottom image row. Valid while Allocated.
    uint8_t* Bits() { return FBits; }
    const uint8_t* Bits() const { return FBits; }

    QRect BoundsRect() const { return QRect(0, 0, FWidth, FHeight); }
    TPoint Size() const { return {FWidth, FHeight}; }
    // Width × BytesPerPixel rounded up to a multiple of 4.
    int RowBytes() const;
    static int64_t RowBytesFor(int64_t Width, int64_t BytesPerPixel) {
        return (Width * BytesPerPixel + 3) & ~int64_t(3);
    }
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
