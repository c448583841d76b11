#include "platform/Yuv420.h"

namespace {

// BT.709's weights of red and blue in luma.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
// Limited range: luma spans 219 steps, chroma 224.
constexpr double kLumaScale = 219.0 / 255, kChromaScale = 224.0 / 255;

// Fixed point with 16 fraction bits. 32-bit sums hold every case: a pixel's luma stays below
// 2^24, and a block's chroma (four pixels summed, so 18 fraction bits) between 0 and 2^26.
constexpr int kShift = 16;
constexpr int Fixed(double c) {
    return static_cast<int>(c * (1 << kShift) + (c < 0 ? -0.5 : 0.5));
}

constexpr int kYr = Fixed(kLumaScale * kKr), kYb = Fixed(kLumaScale * kKb);
// Green takes what is left of the whole (rounded down), so that white comes out as 235.
constexpr int kYg = static_cast<int>(219.0 * (1 << kShift) / 255) - kYr - kYb;
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));

// Cb = (B - Y) / (2 (1 - Kb)) and Cr = (R - Y) / (2 (1 - Kr)), scaled. Green takes what is left
// of zero, so that every grey comes out as 128.
constexpr int kUb = Fixed(kChromaScale / 2), kUr = Fixed(-kChromaScale * kKr / (2 * (1 - kKb)));
constexpr int kUg = -kUb - kUr;
constexpr int kVr = Fixed(kChromaScale / 2), kVb = Fixed(-kChromaScale * kKb / (2 * (1 - kKr)));
constexpr int kVg = -kVr - kVb;
constexpr int kChromaOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

static_assert(kYg - Fixed(kLumaScale * kKg) >= -1 && kYg - Fixed(kLumaScale * kKg) <= 1);
static_assert(kUg < 0 && kVg < 0);
static_assert(255 * (kYr + kYg + kYb) + kLumaOffset < (1 << 24));
static_assert(kChromaOffset - 1020 * kUb >= 0 && kChromaOffset + 1020 * kUb < (1 << 27));

inline int Red(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int Green(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int Blue(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// Two rows of pixels a and b (width even) into their two luma rows and one row of each chroma
// plane. Written as plain loops over 32-bit lanes for the compiler to vectorise.
[[gnu::always_inline]] inline void ConvertRows(const uint32_t* __restrict a,
                                               const uint32_t* __restrict b, int width,
                                               uint8_t* __restrict ya, uint8_t* __restrict yb,
                                               uint8_t* __restrict u, uint8_t* __restrict v) {
    for (int x = 0; x < width; ++x)
        ya[x] = static_cast<uint8_t>(
            (kYr * Red(a[x]) + kYg * Green(a[x]) + kYb * Blue(a[x]) + kLumaOffset) >> kShift);
    for (int x = 0; x < width; ++x)
        yb[x] = static_cast<uint8_t>(
            (kYr * Red(b[x]) + kYg * Green(b[x]) + kYb * Blue(b[x]) + kLumaOffset) >> kShift);
    for (int i = 0; i < width / 2; ++i) {
        const uint32_t p0 = a[2 * i], p1 = a[2 * i + 1], q0 = b[2 * i], q1 = b[2 * i + 1];
        const int r = Red(p0) + Red(p1) + Red(q0) + Red(q1);
        const int g = Green(p0) + Green(p1) + Green(q0) + Green(q1);
        const int bl = Blue(p0) + Blue(p1) + Blue(q0) + Blue(q1);
        u[i] = static_cast<uint8_t>((kUr * r + kUg * g + kUb * bl + kChromaOffset) >> (kShift + 2));
        v[i] = static_cast<uint8_t>((kVr * r + kVg * g + kVb * bl + kChromaOffset) >> (kShift + 2));
    }
}

using RowsFunction = void (*)(const uint32_t*, const uint32_t*, int, uint8_t*, uint8_t*, uint8_t*,
                              uint8_t*);

void RowsPlain(const uint32_t* a, const uint32_t* b, int width, uint8_t* ya, uint8_t* yb,
               uint8_t* u, uint8_t* v) {
    ConvertRows(a, b, width, ya, yb, u, v);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loops with 256-bit vectors, on the processors that have them (the build's baseline
// has 128-bit ones only); the result is the same.
[[gnu::target("avx2")]] void RowsAvx2(const uint32_t* a, const uint32_t* b, int width, uint8_t* ya,
                                      uint8_t* yb, uint8_t* u, uint8_t* v) {
    ConvertRows(a, b, width, ya, yb, u, v);
}

RowsFunction ChooseRows() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? RowsAvx2 : RowsPlain;
}
#else
RowsFunction ChooseRows() {
    return RowsPlain;
}
#endif

} // namespace

void ConvertToYuv420(const uint8_t* picture, ptrdiff_t stride, int left, int top, int width,
                     int height, const Yuv420Planes& out) {
    static const RowsFunction rows = ChooseRows();
    for (int y = top; y < top + height; y += 2) {
        const auto* a = reinterpret_cast<const uint32_t*>(picture + y * stride) + left;
        const auto* b = reinterpret_cast<const uint32_t*>(picture + (y + 1) * stride) + left;
        rows(a, b, width, out.y + y * out.yStride + left, out.y + (y + 1) * out.yStride + left,
             out.u + (y / 2) * out.uStride + left / 2, out.v + (y / 2) * out.vStride + left / 2);
    }
}
