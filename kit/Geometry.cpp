#include "kit/Geometry.h"

#include <cmath>

namespace {

// One pair of edges (the second exclusive) brought into int's range, as QRect's first and last
// column (or row): a span of negative size keeps it. Only an end at int's minimum has no column
// before it; the span is then the empty one there.
void ClampSpan(int64_t from, int64_t to, int& first, int& last) {
    constexpr int kMin = std::numeric_limits<int>::min();
    first = ClampToInt(from);
    const int end = ClampToInt(to);
    if (end > kMin) {
        last = end - 1;
    } else {
        last = kMin;
        if (first == kMin) first = kMin + 1;
    }
}

} // namespace

QRect RectFromEdges(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom) {
    int l, r, t, b;
    ClampSpan(Left, Right, l, r);
    ClampSpan(Top, Bottom, t, b);
    return QRect(QPoint(l, t), QPoint(r, b));
}

bool IntersectRect(QRect& R, const QRect& A, const QRect& B) {
    if (A.isEmpty() || B.isEmpty()) {
        R = QRect();
        return false;
    }
    const QRect r(QPoint(std::max(A.left(), B.left()), std::max(A.top(), B.top())),
                  QPoint(std::min(A.right(), B.right()), std::min(A.bottom(), B.bottom())));
    if (r.isEmpty()) {
        R = QRect();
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

void AlignRect(const QRect& Dest, TPoint Size, TAligns Align, QRect& R) {
    const int64_t W = Size.X, H = Size.Y;
    const int64_t l = Dest.left(), t = Dest.top(), r = RightEdge(Dest), b = BottomEdge(Dest);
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
    R = RectFromEdges(nl, nt, nr, nb);
}

QRect AlignRect(const QRect& Dest, TPoint Size, TAligns Align) {
    QRect r;
    AlignRect(Dest, Size, Align, r);
    return r;
}
