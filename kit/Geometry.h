// The kit's geometry in the program's own terms: integer pixels, y down (TPoint, and QRect for
// rectangles), and the placement of an object in a rectangle (TAligns and its subranges,
// AlignRect). The kit's rules are written with the exclusive right and bottom edges (one past
// the last column and row), which RightEdge and BottomEdge give; QRect's right() and bottom()
// are the last column and row themselves. Plain values; any thread.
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

// The edges past the last column and row, in 64 bits: a rectangle may reach further than an
// int's range from its left or top edge.
inline int64_t RightEdge(const QRect& R) {
    return int64_t(R.right()) + 1;
}
inline int64_t BottomEdge(const QRect& R) {
    return int64_t(R.bottom()) + 1;
}

// The rectangle with these edges (Right and Bottom exclusive), each brought into int's range;
// an empty one stays empty.
QRect RectFromEdges(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom);

// R := A ∩ B; false (and R the null rectangle) when they do not meet. An empty A or B meets
// nothing (QRect's own & would first turn a rectangle of negative size around).
bool IntersectRect(QRect& R, const QRect& A, const QRect& B);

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
void AlignRect(const QRect& Dest, TPoint Size, TAligns Align, QRect& R);
QRect AlignRect(const QRect& Dest, TPoint Size, TAligns Align);

// v brought into int's range (coordinates computed in 64 bits).
inline int ClampToInt(int64_t v) {
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
