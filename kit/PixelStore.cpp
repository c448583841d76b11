/*
 * Tracks the size and allocation state of a pixel rectangle, leaving the memory itself to the
 * derived class's AllocData and FreeData.
 */
#include "kit/PixelStore.h"

PixelStore::PixelStore(uint8_t ABytesPerPixel) : FBytesPerPixel(ABytesPerPixel) {}

PixelStore::~PixelStore() = default;

int PixelStore::RowBytes() const {
    return ClampToInt(RowBytesFor(FWidth, FBytesPerPixel));
}

int PixelStore::DataSize() const {
    return ClampToInt(RowBytesFor(FWidth, FBytesPerPixel) * int64_t(FHeight));
}

uint8_t* PixelStore::PixelAddress(int X, int Y) {
    if (!FBits) return nullptr;
    // With FHeight 4, Y = 4 gives row offset 0, the bottom row, and Y = 1 gives three rows
    // further, the top one.
    return FBits + ptrdiff_t(FHeight - Y) * RowBytes() + ptrdiff_t(X) * FBytesPerPixel;
}

const uint8_t* PixelStore::PixelAddress(int X, int Y) const {
    if (!FBits) return nullptr;
    return FBits + ptrdiff_t(FHeight - Y) * RowBytes() + ptrdiff_t(X) * FBytesPerPixel;
}

void PixelStore::SetSize(TPoint Size) {
    if (Size.X == FWidth && Size.Y == FHeight) return;
    const bool was = FAllocated;
    // Freed under the old size, allocated under the new; if AllocData throws, the new size remains
    // with an empty store.
    SetAllocated(false);
    FWidth = Size.X;
    FHeight = Size.Y;
    SetAllocated(was);
}

void PixelStore::SetAllocated(bool Value) {
    if (Value == FAllocated) return;
    if (Value)
        AllocData();
    else
        FreeData();
    FAllocated = Value;
}
