#include "engine/BandedStrokes.h"

#include <algorithm>
#include <cmath>

BandedStrokes::BandedStrokes(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width, int height,
                             int threads)
    : pixels_(pixels), bytesPerLine_(bytesPerLine), width_(std::max(width, 0)),
      height_(std::max(height, 0)), threads_(std::max(threads, 1)),
      // Four times as many bands as threads, taken in turn, even out a frame whose strokes
      // crowd into some rows, and a thread the system holds back delays the frame by one
      // small band at most.
      strokeBands_(std::max(1, std::min(4 * threads_, height_))),
      // A band's painter works out the whole outline of each figure that reaches the band, so
      // a frame with the painters' strokes goes in as few bands as there are threads.
      paintedBands_(std::max(1, std::min(threads_, height_))), bandCount_(strokeBands_),
      points_(kPointsMax), strokes_(kStrokesMax) {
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
    strokes_[static_cast<size_t>(strokeCount_++)] = Stroke{
        Kind::Rasterised, pointCount_, count, penWidth, colour, {}, Qt::RoundCap, Qt::RoundJoin};
    pointCount_ += count;
    return true;
}

bool BandedStrokes::addEllipse(const QRect& box, const QPen& pen, QRgb colour) {
    if (strokeCount_ == kStrokesMax) return false;
    strokes_[static_cast<size_t>(strokeCount_++)] =
        Stroke{Kind::Ellipse, 0, 0, pen.widthF(), colour, box, pen.capStyle(), pen.joinStyle()};
    painted_ = true;
    return true;
}

bool BandedStrokes::addPaintedPolyline(const QPointF* points, int count, const QPen& pen,
                                       QRgb colour) {
    if (count <= 0) return true;
    if (strokeCount_ == kStrokesMax || count > kPointsMax - pointCount_) return false;
    std::copy(points, points + count, points_.begin() + pointCount_);
    double top = points[0].y(), bottom = top;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    // Rows only (the band test reads no more); outside the int range they stay unclipped.
    const auto row = [](double y) {
        return static_cast<int>(std::clamp(std::floor(y), -1e8, 1e8));
    };
    strokes_[static_cast<size_t>(strokeCount_++)] = Stroke{
        Kind::PaintedPolyline, pointCount_,    count,
        pen.widthF(),          colour,         QRect(0, row(top), 1, row(bottom) - row(top) + 1),
        pen.capStyle(),        pen.joinStyle()};
    pointCount_ += count;
    painted_ = true;
    return true;
}

BandedStrokes::BandPainter::BandPainter(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width,
                                        int height, const QRect& clip)
    : image(reinterpret_cast<uchar*>(pixels), width, height, bytesPerLine, QImage::Format_RGB32) {
    for (auto& b : brushes) b = QBrush(Qt::black);
    for (int i = 0; i < 4; ++i) pens[i] = QPen(brushes[i], 0, Qt::SolidLine);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(clip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pens[pen]);
}

void BandedStrokes::BandPainter::use(const Stroke& s) {
    const QPen& held = pens[pen];
    if (held.color().rgb() == (0xFF000000u | s.colour) && held.widthF() == s.penWidth &&
        held.capStyle() == s.cap && held.joinStyle() == s.join)
        return;
    // The painter holds its pen and its paint engine the one it drew with last: change one
    // that no one else holds, and give it a brush no one else holds.
    for (int i = 1; i <= 4; ++i) {
        const int next = (pen + i) % 4;
        if (pens[next].isDetached()) {
            pen = next;
            break;
        }
    }
    QPen& p = pens[pen];
    if (p.color().rgb() != (0xFF000000u | s.colour)) {
        for (auto& b : brushes) {
            if (!b.isDetached()) continue;
            b.setColor(QColor(s.colour));
            p.setBrush(b);
            break;
        }
    }
    p.setWidthF(s.penWidth);
    p.setCapStyle(s.cap);
    p.setJoinStyle(s.join);
    painter.setPen(p);
}

void BandedStrokes::start() {
    for (int w = 1; w < threads_; ++w) workers_.emplace_back([this, w] { workerLoop(w); });
}

int BandedStrokes::bandFirst(int band) const {
    return static_cast<int>(static_cast<int64_t>(height_) * band / bandCount_);
}

void BandedStrokes::drawBand(int band, StrokeRasteriser& r) {
    const int first = bandFirst(band), last = bandFirst(band + 1) - 1;
    r.setBand(first, last);
    for (int i = 0; i < strokeCount_; ++i) {
        const Stroke& s = strokes_[static_cast<size_t>(i)];
        if (s.kind == Kind::Rasterised) {
            r.strokePolyline(points_.data() + s.first, s.count, s.penWidth, s.colour);
            continue;
        }
        // The pen reaches half its width beyond the box, a mitre up to twice that, and a
        // pixel more for the rounding.
        const int reach = static_cast<int>(std::max(s.penWidth, 1.0) * 2) + 2;
        if (int64_t{s.box.top()} - reach > last || int64_t{s.box.bottom()} + reach < first)
            continue;
        BandPainter& p = *painters_[static_cast<size_t>(band)];
        p.use(s);
        if (s.kind == Kind::Ellipse)
            p.painter.drawEllipse(s.box);
        else
            p.painter.drawPolyline(points_.data() + s.first, s.count);
    }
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
        drawBand(band, r);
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
    bandCount_ = painted_ ? paintedBands_ : strokeBands_;
    if (painted_ && painters_.empty()) {
        for (int band = 0; band < bandCount_; ++band) {
            const int first = bandFirst(band), rows = bandFirst(band + 1) - first;
            painters_.push_back(std::make_unique<BandPainter>(
                pixels_, bytesPerLine_, width_, height_, QRect(0, first, width_, rows)));
        }
    }
    painted_ = false;
    if (threads_ == 1) {
        for (int band = 0; band < bandCount_; ++band) drawBand(band, *rasterisers_[0]);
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
