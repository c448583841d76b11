#include "engine/BandedStrokes.h"

#include <algorithm>

BandedStrokes::BandedStrokes(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width, int height,
                             int threads)
    : pixels_(pixels), bytesPerLine_(bytesPerLine), width_(std::max(width, 0)),
      height_(std::max(height, 0)), threads_(std::max(threads, 1)),
      // Four times as many bands as threads, taken in turn, even out a frame whose strokes
      // crowd into some rows, and a thread the system holds back delays the frame by one
      // small band at most.
      bandCount_(std::max(1, std::min(4 * threads_, height_))), points_(kPointsMax),
      strokes_(kStrokesMax) {
    for (int i = 0; i < threads_; ++i)
        rasterisers_.push_back(
            std::make_unique<StrokeRasteriser>(pixels_, bytesPerLine_, width_, height_));
}

BandedStrokes::~BandedStrokes() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

bool BandedStrokes::add(const QPointF* points, int count, double penWidth, QRgb colour) {
    if (count <= 0) return true;
    if (strokeCount_ == kStrokesMax || count > kPointsMax - pointCount_) return false;
    std::copy(points, points + count, points_.begin() + pointCount_);
    strokes_[static_cast<size_t>(strokeCount_++)] = Stroke{pointCount_, count, penWidth, colour};
    pointCount_ += count;
    return true;
}

void BandedStrokes::start() {
    for (int w = 1; w < threads_; ++w) workers_.emplace_back([this, w] { workerLoop(w); });
}

void BandedStrokes::drawBands(int worker) {
    StrokeRasteriser& r = *rasterisers_[static_cast<size_t>(worker)];
    for (;;) {
        int band;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (nextBand_ >= bandCount_) return;
            band = nextBand_++;
        }
        const int first = static_cast<int>(static_cast<int64_t>(height_) * band / bandCount_);
        const int last =
            static_cast<int>(static_cast<int64_t>(height_) * (band + 1) / bandCount_) - 1;
        r.setBand(first, last);
        for (int i = 0; i < strokeCount_; ++i) {
            const Stroke& s = strokes_[static_cast<size_t>(i)];
            r.strokePolyline(points_.data() + s.first, s.count, s.penWidth, s.colour);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (++bandsDone_ == bandCount_) done_.notify_one();
    }
}

// A worker that wakes after every band was taken goes back to sleep: the frame waits for the
// bands being drawn, never for a thread still asleep.
void BandedStrokes::workerLoop(int worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        drawBands(worker);
    }
}

void BandedStrokes::draw() {
    if (strokeCount_ == 0) return;
    if (threads_ == 1) {
        StrokeRasteriser& r = *rasterisers_[0];
        r.setBand(0, height_ - 1);
        for (int i = 0; i < strokeCount_; ++i) {
            const Stroke& s = strokes_[static_cast<size_t>(i)];
            r.strokePolyline(points_.data() + s.first, s.count, s.penWidth, s.colour);
        }
    } else {
        if (workers_.empty()) start();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            nextBand_ = 0;
            bandsDone_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        drawBands(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return bandsDone_ == bandCount_; });
    }
    strokeCount_ = 0;
    pointCount_ = 0;
}
