// Conversions the engine's motion and drawing share: truncation of extended floats toward zero
// as the mirror step and the wedge test need it, saturating instead of overflowing. Plain
// functions; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace enginemath {

// Truncation toward zero to a 64-bit integer; values beyond its range saturate, NaN gives 0.
inline int64_t TruncToInt64(long double v) {
    if (std::isnan(v)) return 0;
    constexpr long double kLimit = 9223372036854775807.0L;
    if (v >= kLimit) return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

inline int32_t TruncToInt32(long double v) {
    return static_cast<int32_t>(TruncToInt64(v));
}

} // namespace enginemath
