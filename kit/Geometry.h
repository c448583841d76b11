// The kit's geometry in the program's own terms: integer pixels, y down, Right and Bottom
// exclusive (TPoint, TRect), and the placement of an object in a rectangle (TAligns and its
// subranges, AlignRect). Plain values; any thread.
#pragma once

#include <QObject>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <limits>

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

// v brought into int's range (coordinates computed in 64 bits).
inline int ClampToInt(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
