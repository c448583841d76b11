#include "engine/StrokeRasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The C library's header is written in C, whose _Bool clang's C++ does not take.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
#endif

namespace {

// Where a pixel samples the stroke, from its top-left corner.
constexpr double kSample = 0.5;
// How far a mitred join may stand out from the round one, in pixels.
constexpr double kMitreExcess = 1.0 / 16;

// A coordinate on the painter's grid of 1/64 pixel, rounded half away from zero; one too far
// out to matter is kept as it is.
double Snap(double v) {
    const double scaled = v * 64;
    if (!(std::abs(scaled) < 1e15)) return v;
    const auto whole = static_cast<int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
    return static_cast<double>(whole) / 64;
}

// Sets count (at least 1) pixels from p on. The library's fill stores a pixel at a time around
// its vector loop, and the runs here are short (a pen's width or a chord's length), so the
// first and last four pixels are one store each, and whatever lies between goes four at a time.
inline void FillPixels(uint32_t* p, std::ptrdiff_t count, uint32_t value) {
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        uint32_t* const end = p + count;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), four);
        for (p += 4; p + 4 < end; p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        return;
    }
#endif
    std::fill(p, p + count, value);
}

// Whether the count (at least 1) pixels from p on all hold value, read as FillPixels writes.
inline bool AllPixels(const uint32_t* p, std::ptrdiff_t count, uint32_t value) {
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        const uint32_t* const end = p + count;
        __m128i same = _mm_and_si128(
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), four),
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 4)), four));
        for (p += 4; p + 4 < end; p += 4)
            same = _mm_and_si128(
                same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), four));
        return _mm_movemask_epi8(same) == 0xFFFF;
    }
#endif
    return std::all_of(p, p + count, [value](uint32_t v) { return v == value; });
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMITONE_BODY_ROWS_AVX 1
// The bounds of a segment's rectangle along its rows (see addBody): each bound is x - ax =
// offset + slope h for h = yc - ay, and h itself is bounded where a bound does not depend on x.
struct BodyRows {
    double ax, ay, hMin, hMax;
    double alongLo, alongHi, alongSlope;
    double acrossLo, acrossHi, acrossLoSlope, acrossHiSlope;
    int width;
};

// Whether the processor runs 256-bit vectors of doubles (asked once). The C library's answer
// also follows its tunables (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX turns them off), so the two
// rows' way can be run where they are there.
bool HasAvx() {
#if __has_include(<sys/platform/x86.h>)
    static const bool has = CPU_FEATURE_ACTIVE(AVX);
#else
    static const bool has = __builtin_cpu_supports("avx");
#endif
    return has;
}

// addBody's rows four at a time, by the same operations in the same order as one row at a time
// (IEEE operations, no fused multiply-add), so the pixels are the same. take(y, first, last)
// takes each row's pixels.
template <typename Take>
__attribute__((target("avx"))) void BodyRowsFourAtATime(const BodyRows& b, int yFirst, int yLast,
                                                        Take&& take) {
    const __m256d vSample = _mm256_set1_pd(kSample), vOne = _mm256_set1_pd(1.0);
    const __m256d vAy = _mm256_set1_pd(b.ay), vAx = _mm256_set1_pd(b.ax);
    const __m256d vHMin = _mm256_set1_pd(b.hMin), vHMax = _mm256_set1_pd(b.hMax);
    const __m256d vAlongLo = _mm256_set1_pd(b.alongLo), vAlongHi = _mm256_set1_pd(b.alongHi);
    const __m256d vAlongSlope = _mm256_set1_pd(b.alongSlope);
    const __m256d vAcrossLo = _mm256_set1_pd(b.acrossLo), vAcrossHi = _mm256_set1_pd(b.acrossHi);
    const __m256d vAcrossLoSlope = _mm256_set1_pd(b.acrossLoSlope);
    const __m256d vAcrossHiSlope = _mm256_set1_pd(b.acrossHiSlope);
    const __m256d vZero = _mm256_setzero_pd();
    const __m256d vFar = _mm256_set1_pd(static_cast<double>(b.width) + 1);
    for (int y = yFirst; y <= yLast; y += 4) {
        const __m256d h = _mm256_sub_pd(
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(y, y + 1, y + 2, y + 3)), vSample),
            vAy);
        const __m256d inRange =
            _mm256_and_pd(_mm256_cmp_pd(h, vHMin, _CMP_GT_OS), _mm256_cmp_pd(h, vHMax, _CMP_LE_OS));
        const __m256d lo = _mm256_max_pd(_mm256_add_pd(vAcrossLo, _mm256_mul_pd(vAcrossLoSlope, h)),
                                         _mm256_add_pd(vAlongLo, _mm256_mul_pd(vAlongSlope, h)));
        const __m256d hi = _mm256_min_pd(_mm256_add_pd(vAcrossHi, _mm256_mul_pd(vAcrossHiSlope, h)),
                                         _mm256_add_pd(vAlongHi, _mm256_mul_pd(vAlongSlope, h)));
        const __m256d leftPlus =
            _mm256_add_pd(_mm256_sub_pd(_mm256_add_pd(vAx, lo), vSample), vOne);
        const __m256d rightPlus =
            _mm256_add_pd(_mm256_sub_pd(_mm256_add_pd(vAx, hi), vSample), vOne);
        const int drawn = _mm256_movemask_pd(
            _mm256_and_pd(inRange, _mm256_cmp_pd(leftPlus, rightPlus, _CMP_LE_OS)));
        if (drawn == 0) continue;
        alignas(16) int32_t first[4], last[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(first),
                        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(leftPlus, vZero), vFar)));
        _mm_store_si128(reinterpret_cast<__m128i*>(last),
                        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(rightPlus, vZero), vFar)));
        for (int k = 0; k < 4; ++k)
            if ((drawn >> k & 1) && y + k <= yLast)
                take(y + k, first[k], std::min(last[k] - 1, b.width - 1));
    }
}
#endif

// Asks for the cache line of p to be fetched for writing, ahead of the stores to it: the rows
// of a stroke lie a picture's line apart, each in a page of its own, so the processor cannot
// foresee them, and after a frame's pause they are mostly not in the caches. A processor
// without the instruction takes it as no operation.
inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// How many runs ahead of the one being written the next ones are fetched.
constexpr int kPrefetchAhead = 8;

} // namespace

// The kept strokes: their points and widths, and the runs they wrote, in two fixed pools used
// round and round. Positions in the pools only grow; a kept stroke's points and runs lie
// unbroken in their pool, and are still there while the pool's head has not come round to
// them again.
struct StrokeRasteriser::KeptStore {
    struct PackedRun {
        uint16_t y, left, right;
    };
    struct Kept {
        uint64_t pointsAt, runsAt;
        int32_t count, runs;
        double penWidth;
        bool whole; // every run it wrote is in the pool
    };
    // Kept strokes looked through for the one drawn again: those before it were let go of,
    // and a trail erases in the order it drew, so in a steady trail the first one is it.
    static constexpr int kLookAhead = 256;
    static constexpr size_t kKeptMax = 4096;

    // The runs' pool holds a trail of 100 of the heaviest figures (wide curves in 18 copies
    // write about 10 runs a picture row a frame, more while the figure is large) with room to
    // spare: a stroke let go of for want of room is worked out afresh when it is erased.
    KeptStore(int height)
        : pointsCap(std::max<size_t>(4096, 256 * static_cast<size_t>(height))),
          runsCap(std::max<size_t>(4096, 2200 * static_cast<size_t>(height))),
          // A stroke that may not fit in what is left before the pool's end starts at its
          // beginning instead: one whose rows have four runs each always fits.
          runsRoom(4 * static_cast<size_t>(height) + 4), points(new double[2 * pointsCap]),
          runs(new PackedRun[runsCap]), kept(kKeptMax) {}

    static_assert(sizeof(QPointF) == 2 * sizeof(double));
    double* pointsAt(uint64_t position) const { return points.get() + 2 * (position % pointsCap); }

    bool valid(const Kept& k) const {
        return k.whole && pointsHead - k.pointsAt <= pointsCap && runsHead - k.runsAt <= runsCap;
    }

    bool begin(const QPointF* p, int count, double penWidth) {
        if (static_cast<size_t>(count) > pointsCap) return false;
        if (pointsHead % pointsCap + count > pointsCap)
            pointsHead += pointsCap - pointsHead % pointsCap;
        if (runsHead % runsCap + runsRoom > runsCap) runsHead += runsCap - runsHead % runsCap;
        std::memcpy(pointsAt(pointsHead), p, sizeof(QPointF) * static_cast<size_t>(count));
        if (keptHead - keptTail == kKeptMax) ++keptTail;
        current = &kept[keptHead++ % kKeptMax];
        *current = Kept{pointsHead, runsHead, count, 0, penWidth, true};
        pointsHead += static_cast<uint64_t>(count);
        return true;
    }

    void add(int y, int left, int right) {
        if (!current->whole) return;
        const size_t at = runsHead % runsCap;
        if (at == 0 && runsHead != current->runsAt) { // came round to the pool's beginning
            current->whole = false;
            return;
        }
        runs[at] = PackedRun{static_cast<uint16_t>(y), static_cast<uint16_t>(left),
                             static_cast<uint16_t>(right)};
        ++runsHead;
        ++current->runs;
    }

    // The kept stroke through the same points at the same width, which it lets go of with
    // every one kept before it; null when there is none among the first kLookAhead.
    const Kept* take(const QPointF* p, int count, double penWidth) {
        for (uint64_t i = keptTail; i < keptHead && i - keptTail < kLookAhead; ++i) {
            const Kept& k = kept[i % kKeptMax];
            if (!valid(k)) {
                if (i == keptTail) ++keptTail;
                continue;
            }
            if (k.count != count || !(k.penWidth == penWidth) ||
                std::memcmp(pointsAt(k.pointsAt), p,
                            sizeof(QPointF) * static_cast<size_t>(count)) != 0)
                continue;
            keptTail = i + 1;
            return &k;
        }
        return nullptr;
    }

    void clear() { keptTail = keptHead; }

    const size_t pointsCap, runsCap, runsRoom;
    // The points' coordinates, x then y: plain doubles, so that the pool is not written
    // before it is used (a QPointF array would be zeroed when the engine is made).
    std::unique_ptr<double[]> points;
    std::unique_ptr<PackedRun[]> runs;
    std::vector<Kept> kept;
    uint64_t pointsHead = 0, runsHead = 0, keptHead = 0, keptTail = 0;
    Kept* current = nullptr; // the stroke being kept
};

StrokeRasteriser::StrokeRasteriser(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width,
                                   int height, bool keepable)
    : pixels_(pixels), stride_(bytesPerLine / static_cast<std::ptrdiff_t>(sizeof(uint32_t))),
      width_(std::max(width, 0)), height_(std::max(height, 0)), bandFirst_(0),
      bandLast_(height_ - 1), runs_(static_cast<size_t>(height_) * kRunsPerRow),
      runCount_(static_cast<size_t>(height_), 0), pendingFirst_(height_), pendingLast_(-1),
      vertices_(kVerticesMax) {
    takeWritten();
    // A kept run holds its row and columns in 16 bits each.
    if (keepable && width_ > 0 && width_ <= 65535 && height_ <= 65535)
        kept_ = std::make_unique<KeptStore>(height_);
}

StrokeRasteriser::~StrokeRasteriser() = default;

int StrokeRasteriser::rowsAtATime() {
#if defined(LUMITONE_BODY_ROWS_AVX)
    if (HasAvx()) return 4;
#endif
#if defined(__SSE2__)
    return 2;
#else
    return 1;
#endif
}

void StrokeRasteriser::forgetKept() {
    if (kept_) kept_->clear();
}

bool StrokeRasteriser::redrawKept(const QPointF* points, int count, double penWidth) {
    const KeptStore::Kept* k = kept_->take(points, count, penWidth);
    if (!k) return false;
    const KeptStore::PackedRun* run = kept_->runs.get() + k->runsAt % kept_->runsCap;
    int left = writtenLeft_, right = writtenRight_, top = writtenTop_, bottom = writtenBottom_;
    const KeptStore::PackedRun* const end = run + k->runs;
    for (const KeptStore::PackedRun* ahead = run; ahead != end && ahead != run + kPrefetchAhead;
         ++ahead)
        PrefetchForWrite(pixels_ + static_cast<std::ptrdiff_t>(ahead->y) * stride_ + ahead->left);
    // A trail's figures overlap the ones drawn before and after them, so most of what the
    // erase of the oldest would write is black already (the erase of the one before it wrote
    // there): such a run is only read, and neither written nor marked changed.
    for (; run != end; ++run) {
        if (end - run > kPrefetchAhead) {
            const KeptStore::PackedRun& next = run[kPrefetchAhead];
            const uint32_t* const row = pixels_ + static_cast<std::ptrdiff_t>(next.y) * stride_;
            PrefetchForWrite(row + next.left);
            PrefetchForWrite(row + next.right);
        }
        uint32_t* const pixels =
            pixels_ + static_cast<std::ptrdiff_t>(run->y) * stride_ + run->left;
        const int length = run->right - run->left + 1;
        if (!AllPixels(pixels, length, colour_)) {
            FillPixels(pixels, length, colour_);
            if (changed_) changed_->addRun(run->y, run->left, run->right);
        }
        left = std::min<int>(left, run->left);
        right = std::max<int>(right, run->right);
        top = std::min<int>(top, run->y);
        bottom = std::max<int>(bottom, run->y);
    }
    writtenLeft_ = left;
    writtenRight_ = right;
    writtenTop_ = top;
    writtenBottom_ = bottom;
    return true;
}

void StrokeRasteriser::setBand(int first, int last) {
    bandFirst_ = std::max(first, 0);
    bandLast_ = std::min(last, height_ - 1);
}

QRect StrokeRasteriser::takeWritten() {
    QRect written;
    if (writtenLeft_ <= writtenRight_)
        written = QRect(QPoint(writtenLeft_, writtenTop_), QPoint(writtenRight_, writtenBottom_));
    writtenLeft_ = writtenTop_ = std::numeric_limits<int>::max();
    writtenRight_ = writtenBottom_ = std::numeric_limits<int>::min();
    return written;
}

void StrokeRasteriser::writeRun(int y, int left, int right) {
    if (keepingNow_) kept_->add(y, left, right);
    if (changed_) changed_->addRun(y, left, right);
    uint32_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
    FillPixels(row + left, right - left + 1, colour_);
    writtenLeft_ = std::min(writtenLeft_, left);
    writtenRight_ = std::max(writtenRight_, right);
    writtenTop_ = std::min(writtenTop_, y);
    writtenBottom_ = std::max(writtenBottom_, y);
}

// A run that missed its row's first run joins one of the others that it meets or touches; a
// row with no room left has the run written at once (writing a pixel twice in one colour
// changes nothing).
void StrokeRasteriser::addRun(int y, int left, int right) {
    Run* runs = runs_.data() + static_cast<size_t>(y) * kRunsPerRow;
    uint8_t& count = runCount_[static_cast<size_t>(y)];
    for (int i = 1; i < count; ++i) {
        if (left <= runs[i].right + 1 && right >= runs[i].left - 1) {
            runs[i].left = std::min(runs[i].left, left);
            runs[i].right = std::max(runs[i].right, right);
            return;
        }
    }
    if (count == kRunsPerRow) {
        writeRun(y, left, right);
        return;
    }
    runs[count++] = Run{left, right};
    pendingFirst_ = std::min(pendingFirst_, y);
    pendingLast_ = std::max(pendingLast_, y);
}

void StrokeRasteriser::prefetchRow(int y) const {
    if (runCount_[static_cast<size_t>(y)] == 0) return;
    const Run& run = runs_[static_cast<size_t>(y) * kRunsPerRow];
    const uint32_t* const row = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
    PrefetchForWrite(row + run.left);
    PrefetchForWrite(row + run.right);
}

void StrokeRasteriser::flush() {
    int left = writtenLeft_, right = writtenRight_, top = writtenTop_, bottom = writtenBottom_;
    const uint32_t colour = colour_;
    for (int y = pendingFirst_; y <= std::min(pendingLast_, pendingFirst_ + kPrefetchAhead - 1);
         ++y)
        prefetchRow(y);
    for (int y = pendingFirst_; y <= pendingLast_; ++y) {
        if (y + kPrefetchAhead <= pendingLast_) prefetchRow(y + kPrefetchAhead);
        uint8_t& count = runCount_[static_cast<size_t>(y)];
        if (count == 0) continue;
        const Run* runs = runs_.data() + static_cast<size_t>(y) * kRunsPerRow;
        uint32_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
        for (int i = 0; i < count; ++i) {
            if (keepingNow_) kept_->add(y, runs[i].left, runs[i].right);
            if (changed_) changed_->addRun(y, runs[i].left, runs[i].right);
            FillPixels(row + runs[i].left, runs[i].right - runs[i].left + 1, colour);
            left = std::min(left, runs[i].left);
            right = std::max(right, runs[i].right);
        }
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        count = 0;
    }
    writtenLeft_ = left;
    writtenRight_ = right;
    writtenTop_ = top;
    writtenBottom_ = bottom;
    pendingFirst_ = height_;
    pendingLast_ = -1;
}

// The spans of one shape's rows, added to the rows' runs: the rasteriser's members a shape's
// rows need, held in locals so that the stores to the runs do not make the compiler read them
// again for every row, and written back when it goes. A span starts its row's first run or
// meets it (the segment before drew there) here; the others go to addRun.
class StrokeRasteriser::RowSpans {
public:
    explicit RowSpans(StrokeRasteriser& r)
        : r_(r), runs_(r.runs_.data()), counts_(r.runCount_.data()), width_(r.width_),
          far_(r.width_), pendingFirst_(r.pendingFirst_), pendingLast_(r.pendingLast_) {}
    ~RowSpans() {
        r_.pendingFirst_ = std::min(r_.pendingFirst_, pendingFirst_);
        r_.pendingLast_ = std::max(r_.pendingLast_, pendingLast_);
    }
    RowSpans(const RowSpans&) = delete;
    RowSpans& operator=(const RowSpans&) = delete;

    // The pixels of row y whose sample points lie in left..right, given as left - kSample + 1
    // and right - kSample + 1: the first pixel is the floor of the one and the last one less
    // than the floor of the other. Both are held to 0..width + 1 first, where truncation is
    // the floor, so no rounding call is made.
    void add(int y, double leftPlus, double rightPlus) {
        if (!(leftPlus <= rightPlus)) return; // empty, or NaN
        const int first = static_cast<int>(std::clamp(leftPlus, 0.0, far_ + 1));
        const int last =
            std::min(static_cast<int>(std::clamp(rightPlus, 0.0, far_ + 1)) - 1, width_ - 1);
        addPixels(y, first, last);
    }

    // The pixels first..last of row y, as add found them.
    void addPixels(int y, int first, int last) {
        if (first > last) return; // between two sample points, or beside the picture
        Run& run = runs_[static_cast<size_t>(y) * kRunsPerRow];
        uint8_t& count = counts_[y];
        if (count == 0) {
            run = Run{first, last};
            count = 1;
            pendingFirst_ = std::min(pendingFirst_, y);
            pendingLast_ = std::max(pendingLast_, y);
        } else if (first <= run.right + 1 && last >= run.left - 1) {
            run.left = std::min(run.left, first);
            run.right = std::max(run.right, last);
        } else {
            r_.addRun(y, first, last);
        }
    }

private:
    StrokeRasteriser& r_;
    Run* const runs_;
    uint8_t* const counts_;
    const int width_;
    const double far_;
    int pendingFirst_, pendingLast_;
};

// The rectangle of a segment, lengthened by extendA pixels before a and extendB after b: the
// points whose distance across the segment is at most radius. Its cut with the row through a
// sample point is bounded by four lines, each a linear function of the row, so a row costs a
// few multiplications.
void StrokeRasteriser::addBody(QPointF a, QPointF b, double radius, double extendA,
                               double extendB) {
    const double ax = a.x(), ay = a.y();
    const double dx = b.x() - ax, dy = b.y() - ay;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return;
    const double length = std::sqrt(length2);
    const double ux = dx / length, uy = dy / length;
    // The lengthened rectangle's rows.
    const double y0 = ay - uy * extendA, y1 = b.y() + uy * extendB;
    const double reachY = radius * std::abs(ux);
    const double top = std::min(y0, y1) - reachY - kSample;
    const double bottom = std::max(y0, y1) + reachY - kSample;
    if (!(bottom >= bandFirst_ && top <= bandLast_)) return; // also refuses NaN
    const double x0 = ax - ux * extendA, x1 = b.x() + ux * extendB;
    const double reachX = radius * std::abs(uy);
    if (std::min(x0, x1) - reachX - kSample > width_ - 1 || std::max(x0, x1) + reachX - kSample < 0)
        return;
    const int yFirst = std::max(bandFirst_, static_cast<int>(std::ceil(top)));
    const int yLast = std::min(bandLast_, static_cast<int>(std::floor(bottom)));
    // For h = yc - ay: along the segment, (x - ax) ux + h uy in -extendA..length + extendB;
    // across it, (x - ax) uy - h ux within radius of 0. Each bound is x - ax = offset + slope h;
    // a bound that does not depend on x becomes a range of h.
    const double inf = std::numeric_limits<double>::infinity();
    double alongLo, alongHi, alongSlope = 0;
    double acrossLo, acrossHi, acrossLoSlope = 0, acrossHiSlope = 0;
    double hMin = -inf, hMax = inf;
    if (ux != 0) {
        alongSlope = -uy / ux;
        const double lo = -extendA / ux, hi = (length + extendB) / ux;
        alongLo = std::min(lo, hi);
        alongHi = std::max(lo, hi);
    } else {
        alongLo = -inf;
        alongHi = inf;
        const double lo = -extendA * uy, hi = (length + extendB) * uy;
        hMin = std::min(lo, hi);
        hMax = std::max(lo, hi);
    }
    if (uy != 0) {
        // The two sides through the rectangle's corners as the painter places them, on its
        // grid of 1/64 pixel; a side the grid makes horizontal keeps the exact bound.
        const double nx = -uy * radius, ny = ux * radius;
        const double reach = radius / std::abs(uy);
        double offsets[2], slopes[2];
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? 1.0 : -1.0;
            const double px = Snap(ax + sign * nx) - ax, py = Snap(ay + sign * ny) - ay;
            const double qx = Snap(b.x() + sign * nx) - ax, qy = Snap(b.y() + sign * ny) - ay;
            if (qy != py) {
                slopes[side] = (qx - px) / (qy - py);
                offsets[side] = px - py * slopes[side];
            } else {
                slopes[side] = ux / uy;
                offsets[side] = sign * (uy > 0 ? -reach : reach);
            }
        }
        // Side 0 lies left of side 1 where uy > 0 (its offset along x is -radius / uy).
        const int left = uy > 0 ? 0 : 1;
        acrossLo = offsets[left];
        acrossLoSlope = slopes[left];
        acrossHi = offsets[1 - left];
        acrossHiSlope = slopes[1 - left];
    } else {
        acrossLo = -inf;
        acrossHi = inf;
        hMin = std::max(hMin, -radius);
        hMax = std::min(hMax, radius);
    }
    RowSpans spans(*this);
#if defined(LUMITONE_BODY_ROWS_AVX)
    if (HasAvx()) {
        const BodyRows rows{ax,         ay,       hMin,     hMax,          alongLo,       alongHi,
                            alongSlope, acrossLo, acrossHi, acrossLoSlope, acrossHiSlope, width_};
        BodyRowsFourAtATime(rows, yFirst, yLast, [&spans](int y, int first, int last) {
            spans.addPixels(y, first, last);
        });
        return;
    }
#endif
#if defined(__SSE2__)
    // Two rows at a time, by the same operations in the same order as one row at a time below,
    // so the pixels are the same: the bounds of a row depend on nothing the rows before did.
    // std::max(a, b) is b where a < b, else a, and _mm_max_pd(b, a) is b where b > a, else a
    // (and the same for the minimum); the clamp to 0..width + 1 of an ordered pair is a
    // maximum and a minimum.
    const __m128d vSample = _mm_set1_pd(kSample), vOne = _mm_set1_pd(1.0);
    const __m128d vAy = _mm_set1_pd(ay), vAx = _mm_set1_pd(ax);
    const __m128d vHMin = _mm_set1_pd(hMin), vHMax = _mm_set1_pd(hMax);
    const __m128d vAlongLo = _mm_set1_pd(alongLo), vAlongHi = _mm_set1_pd(alongHi);
    const __m128d vAlongSlope = _mm_set1_pd(alongSlope);
    const __m128d vAcrossLo = _mm_set1_pd(acrossLo), vAcrossHi = _mm_set1_pd(acrossHi);
    const __m128d vAcrossLoSlope = _mm_set1_pd(acrossLoSlope);
    const __m128d vAcrossHiSlope = _mm_set1_pd(acrossHiSlope);
    const __m128d vZero = _mm_setzero_pd(), vFar = _mm_set1_pd(static_cast<double>(width_) + 1);
    for (int y = yFirst; y <= yLast; y += 2) {
        const __m128d h =
            _mm_sub_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, y + 1, y)), vSample), vAy);
        const __m128d inRange = _mm_and_pd(_mm_cmpgt_pd(h, vHMin), _mm_cmple_pd(h, vHMax));
        const __m128d lo = _mm_max_pd(_mm_add_pd(vAcrossLo, _mm_mul_pd(vAcrossLoSlope, h)),
                                      _mm_add_pd(vAlongLo, _mm_mul_pd(vAlongSlope, h)));
        const __m128d hi = _mm_min_pd(_mm_add_pd(vAcrossHi, _mm_mul_pd(vAcrossHiSlope, h)),
                                      _mm_add_pd(vAlongHi, _mm_mul_pd(vAlongSlope, h)));
        const __m128d leftPlus = _mm_add_pd(_mm_sub_pd(_mm_add_pd(vAx, lo), vSample), vOne);
        const __m128d rightPlus = _mm_add_pd(_mm_sub_pd(_mm_add_pd(vAx, hi), vSample), vOne);
        const int drawn = _mm_movemask_pd(_mm_and_pd(inRange, _mm_cmple_pd(leftPlus, rightPlus)));
        if (drawn == 0) continue;
        alignas(16) int32_t first[4], last[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(first),
                        _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(leftPlus, vZero), vFar)));
        _mm_store_si128(reinterpret_cast<__m128i*>(last),
                        _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(rightPlus, vZero), vFar)));
        if (drawn & 1) spans.addPixels(y, first[0], std::min(last[0] - 1, width_ - 1));
        if ((drawn & 2) && y + 1 <= yLast)
            spans.addPixels(y + 1, first[1], std::min(last[1] - 1, width_ - 1));
    }
#else
    for (int y = yFirst; y <= yLast; ++y) {
        const double h = y + kSample - ay;
        if (h <= hMin || h > hMax) continue;
        const double left = ax + std::max(alongLo + alongSlope * h, acrossLo + acrossLoSlope * h);
        const double right = ax + std::min(alongHi + alongSlope * h, acrossHi + acrossHiSlope * h);
        spans.add(y, left - kSample + 1.0, right - kSample + 1.0);
    }
#endif
}

// The points within radius of centre.
void StrokeRasteriser::addDisc(QPointF centre, double radius) {
    const double cx = centre.x(), cy = centre.y();
    const double top = cy - radius - kSample, bottom = cy + radius - kSample;
    if (!(bottom >= bandFirst_ && top <= bandLast_)) return; // also refuses NaN
    if (cx - radius - kSample > width_ - 1 || cx + radius - kSample < 0) return;
    const int yFirst = std::max(bandFirst_, static_cast<int>(std::ceil(top)));
    const int yLast = std::min(bandLast_, static_cast<int>(std::floor(bottom)));
    const double r2 = radius * radius;
    RowSpans spans(*this);
    for (int y = yFirst; y <= yLast; ++y) {
        const double h = y + kSample - cy;
        const double w2 = r2 - h * h;
        if (w2 < 0) continue;
        const double w = std::sqrt(w2);
        spans.add(y, cx - w - kSample + 1.0, cx + w - kSample + 1.0);
    }
}

void StrokeRasteriser::strokePolyline(const QPointF* points, int count, double penWidth,
                                      QRgb colour) {
    if (count <= 0 || width_ == 0 || bandFirst_ > bandLast_) return;
    colour_ = 0xFF000000u | colour;
    const bool whole = kept_ && bandFirst_ == 0 && bandLast_ == height_ - 1;
    if (whole && keeping_ == Keeping::Reuse && redrawKept(points, count, penWidth)) return;
    keepingNow_ = whole && keeping_ == Keeping::Keep && kept_->begin(points, count, penWidth);
    const double radius = std::max(penWidth, 1.0) / 2;
    // The polyline without repeated points; one that never leaves its first point has no
    // direction for its caps, and is not drawn.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (n > 0 && points[i] == vertices_[static_cast<size_t>(n - 1)]) continue;
        if (n == static_cast<int>(vertices_.size())) { // longer than the engine's strokes
            strokeVertices(n, radius);
            vertices_[0] = vertices_[static_cast<size_t>(n - 1)];
            n = 1;
        }
        vertices_[static_cast<size_t>(n++)] = points[i];
    }
    if (n >= 2) strokeVertices(n, radius);
    flush();
    keepingNow_ = false;
}

// The union of the capsules of the segments between vertices_[0..n-1]: the rectangles, a disc
// at each end and at each join. A join that turns so little that its mitre stands out from the
// disc by less than kMitreExcess is made by lengthening the two rectangles to the mitre instead
// (no disc, no square root in its rows). A segment whose rows lie wholly outside the band is
// passed over before any of its geometry is worked out, so a band costs little more than its
// own rows.
void StrokeRasteriser::strokeVertices(int n, double radius) {
    const QPointF* v = vertices_.data();
    // Lengthening of the rectangles at the join of vertex i, or -1 for a disc there.
    auto join = [&](int i) {
        const QPointF d1 = v[i] - v[i - 1], d2 = v[i + 1] - v[i];
        const double l1 = std::sqrt(QPointF::dotProduct(d1, d1));
        const double l2 = std::sqrt(QPointF::dotProduct(d2, d2));
        const double cosTurn = QPointF::dotProduct(d1, d2) / (l1 * l2);
        // The mitre reaches radius / cos(turn / 2) from the join.
        const double cosHalf = std::sqrt(std::max(0.0, (1 + cosTurn) / 2));
        if (!(cosTurn > 0 && radius / cosHalf - radius <= kMitreExcess)) return -1.0;
        const double sinTurn = std::abs(d1.x() * d2.y() - d1.y() * d2.x()) / (l1 * l2);
        return radius * sinTurn / (1 + cosTurn); // radius tan(turn / 2)
    };
    // A lengthening stays below the radius, so rows beyond twice the radius are never reached.
    const double reach = 2 * radius + 1;
    double extendA = 0; // the join at the current segment's start, when worked out
    bool known = true;
    for (int i = 0; i + 1 < n; ++i) {
        const double top = std::min(v[i].y(), v[i + 1].y()) - reach;
        const double bottom = std::max(v[i].y(), v[i + 1].y()) + reach;
        if (!(bottom >= bandFirst_ && top <= bandLast_)) {
            known = false;
            continue;
        }
        if (!known) { // the segment before was passed over: its end's join is this one's start
            extendA = join(i);
            if (extendA < 0) addDisc(v[i], radius);
        }
        if (i == 0) addDisc(v[0], radius);
        double extendB = 0;
        if (i + 2 < n) {
            extendB = join(i + 1);
            if (extendB < 0) addDisc(v[i + 1], radius);
        } else {
            addDisc(v[n - 1], radius);
        }
        addBody(v[i], v[i + 1], radius, std::max(extendA, 0.0), std::max(extendB, 0.0));
        extendA = extendB;
        known = true;
    }
}
