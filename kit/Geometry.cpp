#include "kit/Geometry.h"

#include <cmath>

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
    R = TRect{ClampToInt(nl), ClampToInt(nt), ClampToInt(nr), ClampToInt(nb)};
}

TRect AlignRect(const TRect& Dest, TPoint Size, TAligns Align) {
    TRect r;
    AlignRect(Dest, Size, Align, r);
    return r;
}
