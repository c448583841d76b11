// The drawing of the engine: the trail, the colour walk, the mirror step, the pens and brushes
// of the picture's painter, the record of the changed part, and the strokes and fills of each
// figure kind. Pens wider than a pixel go to the engine's own stroke rasteriser; one-pixel pens
// and fills to the painter.
#include "engine/PatternEngine.h"

#include "engine/EngineMath.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>

namespace {

using enginemath::TruncToInt32;

// Windows colour value (red in the low byte) to the picture's pixel value.
QRgb ToRgb(uint32_t color) {
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

} // namespace

int32_t TPatternEngine::BrokenLinesLast() const {
    // The node count comes from a configuration; keep it to the nodes 0..9 the shape holds.
    return std::clamp(Nodes, 0, 9);
}

int32_t TPatternEngine::TrailLength() const {
    // The ring holds 101 entries; a damaged configuration must not take the index past it.
    return std::clamp(CurrentPreset.Trail, 0, kTrailSize - 1);
}

// Whether a figure of the kind at the pen width is drawn in bands by several threads: wide
// strokes, by the rasteriser or (ellipse outlines) by the bands' painters, and thin curves by
// the bands' painters; an empty entry draws nothing. Lines are a few segments a frame, less
// than the threads cost to wake.
bool TPatternEngine::DrawnInBands(int32_t kind, int32_t width) const {
    if (kind < 0 || kind >= kFigureKindCount) return true;
    if (!directPixels_ || PainterStrokes || kind == fkLines) return false;
    if (width <= 1) return kind == fkCurves;
    return kind <= fkCurves || !Filled;
}

void TPatternEngine::DrawFrame() {
    const uint32_t colour = NextColor();
    const bool filledKind = Kind > 2 && Filled;
    const TFigureShape& oldest = TrailRing[TrailIndex];
    deferStrokes_ = bands_->threads() > 1 && DrawnInBands(Kind, CurrentShape.Width) &&
                    (TrailLength() == 0 || DrawnInBands(oldest.Kind, oldest.Width));
    if (TrailLength() > 0) {
        SetPenColor(0x02000000);
        if (filledKind) SetBrushColor(0x02000000);
        // The oldest figure's wide strokes were kept when it was drawn: the rasteriser writes
        // their runs again in black instead of working them out afresh, and keeps the new
        // figure's, which the trail will erase in turn.
        strokes_.setKeeping(StrokeRasteriser::Keeping::Reuse);
        // The oldest entry is drawn over in black with its own kind's drawer; an empty entry
        // (kind -1) draws nothing.
        static constexpr void (TPatternEngine::*kDrawers[kFigureKindCount])(const TFigureShape&) = {
            &TPatternEngine::DrawLines,      &TPatternEngine::DrawBrokenLines,
            &TPatternEngine::DrawCurves,     &TPatternEngine::DrawTriangles,
            &TPatternEngine::DrawRectangles, &TPatternEngine::DrawEllipses};
        const TFigureShape& old = TrailRing[TrailIndex];
        if (old.Kind >= 0 && old.Kind < kFigureKindCount) (this->*kDrawers[old.Kind])(old);
        TrailRing[TrailIndex] = CurrentShape;
        AdvanceTrail();
        strokes_.setKeeping(StrokeRasteriser::Keeping::Keep);
    }
    if (filledKind) SetBrushColor(colour);
    SetPenColor(colour);
    if (DrawShapeProc) (this->*DrawShapeProc)(CurrentShape);
    strokes_.setKeeping(StrokeRasteriser::Keeping::Off);
    if (deferStrokes_) {
        bands_->draw();
        deferStrokes_ = false;
    }
}

void TPatternEngine::SetDrawingThreads(int threads) {
    bands_ = std::make_unique<BandedStrokes>(
        directPixels_ ? reinterpret_cast<uint32_t*>(picture_.bits()) : nullptr,
        picture_.bytesPerLine(), directPixels_ ? ScreenWidth : 0, directPixels_ ? ScreenHeight : 0,
        std::clamp(threads, 1, kDrawingThreadsMax));
}

int TPatternEngine::DrawingThreads() const {
    return bands_->threads();
}

void TPatternEngine::RasteriseStroke(const QPointF* points, int count) {
    const double width = pens_[pen_].widthF();
    const QRgb colour = ToRgb(penColor_);
    if (!deferStrokes_) {
        strokes_.strokePolyline(points, count, width, colour);
    } else if (!bands_->add(points, count, width, colour)) {
        bands_->draw(); // the stores are full: what came first is drawn first
        bands_->add(points, count, width, colour);
    }
}

uint32_t TPatternEngine::NextColor() {
    for (int c = 0; c < 3; ++c) {
        int32_t& value = ColorChannels[c];
        int32_t& step = ColorSteps[c];
        value += step;
        if (value > 255) {
            value = 255;
            step = -(ColorStepMin + Random(ColorRange));
        } else if (value < 0) {
            value = 0;
            step = ColorStepMin + Random(ColorRange);
        }
    }
    return (static_cast<uint32_t>(ColorChannels[0]) << 16) |
           (static_cast<uint32_t>(ColorChannels[1]) << 8) |
           static_cast<uint32_t>(ColorChannels[2]) | 0x02000000u;
}

void TPatternEngine::AdvanceTrail() {
    ++TrailIndex;
    if (TrailIndex > TrailLength()) TrailIndex = 0;
}

void TPatternEngine::ClearTrail() {
    for (auto& entry : TrailRing) {
        entry.Kind = -1;
        for (auto& p : entry.Points) p = QPoint(0, 0);
    }
    if (!host_.AlternationOn()) {
        painter_.fillRect(0, 0, ScreenWidth, ScreenHeight, QColor(Qt::black));
        NoteWholePicture();
    }
    strokes_.forgetKept(); // the entries they were kept for are gone
    TrailIndex = 0;
}

void TPatternEngine::ReflectPoints(QPoint* points, int32_t mirror, int32_t last) const {
    const long double s = MirrorSin[mirror];
    const long double c = MirrorCos[mirror];
    const auto fw = static_cast<long double>(FieldWidth);
    const auto fh = static_cast<long double>(FieldHeight);
    for (int32_t i = 0; i <= last; ++i) {
        const auto dx = static_cast<long double>(points[i].x() - FieldWidth);
        const auto dy = static_cast<long double>(points[i].y() - FieldHeight);
        const int32_t x = TruncToInt32(fw - dy * s - dx * c);
        const int32_t y = TruncToInt32(fh - dx * s + dy * c);
        points[i] = QPoint(x, y);
    }
}

void TPatternEngine::UsePen(int32_t width, Qt::PenJoinStyle join) {
    wideStroke_ = directPixels_ && width > 1 && !PainterStrokes;
    const QRgb rgb = ToRgb(penColor_);
    const QPen& held = pens_[pen_];
    if (held.color().rgb() == rgb && held.width() == width && held.joinStyle() == join) return;
    // The painter holds the current pen, and its paint engine copies of the pen and brush it
    // used last: change a pen, and give it a brush, that no one else holds.
    for (int i = 1; i <= kPenCount; ++i) {
        const int next = (pen_ + i) % kPenCount;
        if (pens_[next].isDetached()) {
            pen_ = next;
            break;
        }
    }
    QPen& pen = pens_[pen_];
    if (pen.color().rgb() != rgb) {
        // QPen::setColor makes a new brush; give the pen a free brush, recoloured, instead. A
        // brush a pen holds is shared with it, so a free one is one with no other holder.
        for (int b = 0; b < kPenBrushCount; ++b) {
            if (!penBrushes_[b].isDetached()) continue;
            penBrushes_[b].setColor(QColor(rgb));
            pen.setBrush(penBrushes_[b]);
            penBrushOf_[pen_] = b;
            break;
        }
    }
    pen.setWidth(width);
    pen.setJoinStyle(join);
    painter_.setPen(pen);
}

void TPatternEngine::UseFillBrush() {
    const QRgb rgb = ToRgb(brushColor_);
    if (brushOn_ && brushes_[brush_].color().rgb() == rgb) return;
    // The painter holds the brush it fills with and its paint engine a copy of the one it filled
    // with last: recolour a brush no one else holds, so the change never copies brush data.
    for (int i = 1; i <= kBrushCount; ++i) {
        const int next = (brush_ + i) % kBrushCount;
        if (brushes_[next].isDetached()) {
            brush_ = next;
            break;
        }
    }
    brushes_[brush_].setColor(QColor(rgb));
    painter_.setBrush(brushes_[brush_]);
    brushOn_ = true;
}

void TPatternEngine::UseNoBrush() {
    if (!brushOn_) return;
    painter_.setBrush(noBrush_);
    brushOn_ = false;
}

QRect TPatternEngine::TakeChangedRect() {
    QRect changed;
    if (changedLeft_ <= changedRight_ && changedTop_ <= changedBottom_) {
        changed = QRect(QPoint(static_cast<int>(changedLeft_), static_cast<int>(changedTop_)),
                        QPoint(static_cast<int>(changedRight_), static_cast<int>(changedBottom_)));
    }
    changedLeft_ = changedTop_ = 1;
    changedRight_ = changedBottom_ = 0;
    changedArea_.clear();
    return changed;
}

int TPatternEngine::TakeChangedArea(QRect* rects, int capacity) {
    changedLeft_ = changedTop_ = 1;
    changedRight_ = changedBottom_ = 0;
    return changedArea_.take(rects, capacity);
}

void TPatternEngine::NoteWholePicture() {
    changedLeft_ = changedTop_ = 0;
    changedRight_ = ScreenWidth - 1;
    changedBottom_ = ScreenHeight - 1;
    changedArea_.addWhole();
}

// A stroke stays within half the pen's width of its points, with a pixel more for the
// rasteriser's rounding; square caps reach out to their corners and mitred joins the miter
// limit (in pen widths) beyond the stroke's edge. Fills and Bezier curves stay inside their
// points' bounds.
void TPatternEngine::NoteChanged(const QPoint* points, int count, ChangedShape shape) {
    if (count <= 0) return;
    int32_t left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    const int64_t l = std::max<int64_t>(left - strokeReach_, 0);
    const int64_t t = std::max<int64_t>(top - strokeReach_, 0);
    const int64_t r = std::min<int64_t>(right + strokeReach_, ScreenWidth - 1);
    const int64_t b = std::min<int64_t>(bottom + strokeReach_, ScreenHeight - 1);
    if (l > r || t > b) return; // wholly outside the picture
    const bool none = changedLeft_ > changedRight_;
    changedLeft_ = none ? l : std::min(changedLeft_, l);
    changedTop_ = none ? t : std::min(changedTop_, t);
    changedRight_ = none ? r : std::max(changedRight_, r);
    changedBottom_ = none ? b : std::max(changedBottom_, b);
    // The engine's rasteriser records the tiles of the runs it writes itself: a wide stroke
    // drawn now (not in the frame's bands) adds only to the bounds here.
    if (shape != ChangedShape::Box && wideStroke_ && !deferStrokes_) return;
    switch (shape) {
    case ChangedShape::Box:
        changedArea_.addBox(l, t, r, b);
        break;
    case ChangedShape::Polyline:
        if (count == 1) changedArea_.addBox(l, t, r, b);
        for (int i = 0; i + 1 < count; ++i)
            changedArea_.addSegment(points[i], points[i + 1], strokeReach_);
        break;
    case ChangedShape::Cubics:
        // Each cubic by a few chords, the reach widened by how far the curve strays from them:
        // with n equal steps of t at most 3/4 of the larger second difference of its control
        // points over n squared; and by a pixel for the chords' rounded ends and one for the
        // drawn chords' own half pixel from the curve.
        for (int i = 0; i + 3 < count; i += 3) {
            const QPointF p0(points[i]), p1(points[i + 1]), p2(points[i + 2]), p3(points[i + 3]);
            const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
            const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            constexpr int kChords = 8;
            const int64_t reach =
                strokeReach_ + static_cast<int64_t>(std::ceil(0.75 * bend / (kChords * kChords))) +
                2;
            QPoint from = points[i];
            for (int k = 1; k <= kChords; ++k) {
                const double s = static_cast<double>(k) / kChords, u = 1 - s;
                const QPointF on =
                    u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
                const QPoint to = k == kChords ? points[i + 3] : on.toPoint();
                changedArea_.addSegment(from, to, reach);
                from = to;
            }
        }
        break;
    }
}

void TPatternEngine::DrawMirrored(int32_t last, void (TPatternEngine::*draw)()) {
    const QPen& pen = painter_.pen();
    const double width = std::max(pen.widthF(), 1.0); // 0 is the one-pixel cosmetic pen
    double factor = pen.capStyle() == Qt::SquareCap ? std::sqrt(2.0) / 2 : 0.5;
    if (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin)
        factor = std::max(factor, pen.miterLimit() + 0.5); // the limit counts from the edge
    strokeReach_ = static_cast<int64_t>(std::ceil(width * factor)) + 1;
    (this->*draw)();
    for (int32_t mirror = 0; mirror <= Copies - 2; ++mirror) {
        ReflectPoints(work_, mirror, last);
        (this->*draw)();
    }
}

void TPatternEngine::StrokeWide(const QPoint* points, int count) {
    for (int i = 0; i < count; ++i) curvePoints_[i] = QPointF(points[i]);
    RasteriseStroke(curvePoints_, count);
}

void TPatternEngine::StrokePolyline(const QPoint* points, int count) {
    if (wideStroke_)
        StrokeWide(points, count);
    else
        painter_.drawPolyline(points, count);
}

void TPatternEngine::StrokeLines() {
    if (wideStroke_)
        StrokeWide(work_, 2);
    else
        painter_.drawLine(work_[0], work_[1]);
    NoteChanged(work_, 2, ChangedShape::Polyline);
}

void TPatternEngine::StrokeBrokenLines() {
    int count = BrokenLinesLast() + 1;
    if (Closed) work_[count++] = work_[0];
    StrokePolyline(work_, count);
    NoteChanged(work_, count, ChangedShape::Polyline);
}

// Equal steps of t enough for a cubic's chords to stay within half a pixel of it.
int TPatternEngine::CurveSteps(QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
    const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(1.5 * bend))), 1, kCurveStepsMax);
}

void TPatternEngine::StrokeCurves() {
    if (Closed) work_[CurveLast] = work_[0];
    // A Bezier stays inside its control points' hull.
    NoteChanged(work_, CurveLast + 1, ChangedShape::Cubics);
    if (wideStroke_) {
        StrokeWideCurves();
        return;
    }
    // The poly-Bezier, flattened here into polylines of fixed capacity: a painter path would
    // allocate its vector form at every draw. Each cubic gets enough steps that the chords
    // stay within half a pixel of the curve. The pen joins round, but round joins between the
    // many chords cost far more than mitred ones; so each cubic is a polyline of its own, and
    // so is each stretch of a cubic between turns sharp enough that a mitre would stand out
    // by half a pixel or more: where two polylines meet, their round caps make the round
    // join. Inside a stretch the chords turn so little that mitres look the same as round
    // joins.
    const double half = std::max(0.5, pens_[pen_].widthF() / 2);
    const double flat = half / (half + 0.5);   // cos of half the sharpest turn kept mitred
    const double gentle = 2 * flat * flat - 1; // cos of that turn
    for (int32_t i = 0; i + 3 <= CurveLast; i += 3) {
        const QPointF p0(work_[i]), p1(work_[i + 1]), p2(work_[i + 2]), p3(work_[i + 3]);
        const int steps = CurveSteps(p0, p1, p2, p3);
        int count = 0;
        curvePoints_[count++] = p0;
        QPointF chordBefore(0, 0); // the last chord of any length
        for (int k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            const QPointF next = a * p0 + b * p1 + c * p2 + d * p3;
            const QPointF chord = next - curvePoints_[count - 1];
            if (!chord.isNull()) {
                const double lengths = std::sqrt(QPointF::dotProduct(chordBefore, chordBefore) *
                                                 QPointF::dotProduct(chord, chord));
                if (lengths > 0 && QPointF::dotProduct(chordBefore, chord) < gentle * lengths) {
                    PaintPolyline(curvePoints_, count);
                    curvePoints_[0] = curvePoints_[count - 1];
                    count = 1;
                }
                chordBefore = chord;
            }
            curvePoints_[count++] = next;
        }
        PaintPolyline(curvePoints_, count);
    }
}

// A thin pen's stretch of a curve: to the painter, or to the frame's bands while they are
// being recorded.
void TPatternEngine::PaintPolyline(const QPointF* points, int count) {
    if (!deferStrokes_) {
        painter_.drawPolyline(points, count);
    } else if (!bands_->addPaintedPolyline(points, count, painter_.pen(), ToRgb(penColor_))) {
        bands_->draw(); // the stores are full: what came first is drawn first
        bands_->addPaintedPolyline(points, count, painter_.pen(), ToRgb(penColor_));
    }
}

// A wide pen's curve: all its cubics flattened as the thin pen's are, into one polyline whose
// round joins the rasteriser makes wherever it turns.
void TPatternEngine::StrokeWideCurves() {
    int count = 0;
    curvePoints_[count++] = QPointF(work_[0]);
    for (int32_t i = 0; i + 3 <= CurveLast; i += 3) {
        const QPointF p0(work_[i]), p1(work_[i + 1]), p2(work_[i + 2]), p3(work_[i + 3]);
        const int steps = CurveSteps(p0, p1, p2, p3);
        for (int k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps, u = 1 - t;
            curvePoints_[count++] =
                u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        }
    }
    RasteriseStroke(curvePoints_, count);
}

void TPatternEngine::StrokeTriangles() {
    if (Filled)
        painter_.drawPolygon(work_, 3);
    else
        StrokePolyline(work_, 4);
    NoteChanged(work_, Filled ? 3 : 4, Filled ? ChangedShape::Box : ChangedShape::Polyline);
}

void TPatternEngine::StrokeRectangles() {
    if (Filled)
        painter_.drawPolygon(work_, 4);
    else
        StrokePolyline(work_, 5);
    NoteChanged(work_, Filled ? 4 : 5, Filled ? ChangedShape::Box : ChangedShape::Polyline);
}

void TPatternEngine::StrokeEllipses() {
    const int left = std::min(work_[0].x(), work_[1].x());
    const int right = std::max(work_[0].x(), work_[1].x());
    const int top = std::min(work_[0].y(), work_[1].y());
    const int bottom = std::max(work_[0].y(), work_[1].y());
    const int width = right - left, height = bottom - top;
    // A copy that lies wholly beside or beyond the picture, pen and all, lights nothing: the
    // painter would still work out its whole outline before clipping it away.
    if (int64_t{left} - strokeReach_ > ScreenWidth - 1 || int64_t{right} + strokeReach_ < 0 ||
        int64_t{top} - strokeReach_ > ScreenHeight - 1 || int64_t{bottom} + strokeReach_ < 0)
        return;
    // With a one-pixel pen the rasteriser draws a box on the pixel grid with an ellipse
    // routine of its own, which runs boxes more than about three times as wide as high out
    // sideways, far beyond the box; it keeps to the box up to three times as wide as high and
    // is never wrong for tall boxes. Those flat ones are drawn here row by row instead.
    const QRect box(left, top, width, height);
    if (height > 0 && int64_t{width} > 3 * int64_t{height} && painter_.pen().widthF() <= 1) {
        StrokeFlatEllipse(left, top, width, height);
    } else if (deferStrokes_ && wideStroke_ && !brushOn_) {
        if (!bands_->addEllipse(box, painter_.pen(), ToRgb(penColor_))) {
            bands_->draw(); // the store is full: what came first is drawn first
            bands_->addEllipse(box, painter_.pen(), ToRgb(penColor_));
        }
    } else { // unfilled, the brush is off: the whole outline
        painter_.drawEllipse(box);
    }
    NoteChanged(work_, 2);
}

// The ellipse through the centres of the box's edge pixels, with a one-pixel outline: in each
// row the outline covers the pixels between where the curve enters and leaves the row's band
// (so the runs of neighbouring rows meet corner to corner), and the brush the pixels between
// the row's two runs. Only the picture's rows are made; the painter clips the columns.
void TPatternEngine::StrokeFlatEllipse(int left, int top, int width, int height) {
    const double a = width / 2.0, b = height / 2.0;
    // Columns from the box's left edge to the curve at a distance from the centre line; none
    // beyond the box, as the half-width never exceeds a.
    auto inset = [&](double distance) {
        const double q = distance / b;
        const double half = q >= 1 ? 0 : a * std::sqrt(1 - q * q);
        return static_cast<int64_t>(std::ceil(a - half - 1e-9));
    };
    const int64_t first = std::max<int64_t>(top, 0);
    const int64_t last = std::min<int64_t>(int64_t{top} + height, ScreenHeight - 1);
    // A run of pixels of one row, first to last.
    auto span = [](int64_t from, int64_t to, int row) {
        return QRect(static_cast<int>(from), row, static_cast<int>(to - from + 1), 1);
    };
    int runs = 0, inside = 0;
    const bool filled = brushOn_;
    for (int64_t y = first; y <= last; ++y) {
        const double distance = std::abs(static_cast<double>(y - top) - b);
        const int64_t outer = inset(std::max(distance - 0.5, 0.0));
        const int64_t l0 = left + outer, r1 = int64_t{left} + width - outer;
        const int row = static_cast<int>(y);
        if (distance + 0.5 >= b) { // the curve turns inside this row: one run across
            ellipseRuns_[runs++] = span(l0, r1, row);
            continue;
        }
        const int64_t l1 = std::max(l0, left + inset(distance + 0.5) - 1);
        const int64_t r0 = int64_t{left} + width - (l1 - left);
        if (l1 + 1 >= r0) {
            ellipseRuns_[runs++] = span(l0, r1, row);
            continue;
        }
        ellipseRuns_[runs++] = span(l0, l1, row);
        ellipseRuns_[runs++] = span(r0, r1, row);
        if (filled && l1 + 1 < r0) ellipseInside_[inside++] = span(l1 + 1, r0 - 1, row);
    }
    // Filled rectangles without a pen: the inside with the brush, the outline with a brush of
    // the pen's colour (the one the pen holds), then the pen and brush as they were.
    if (runs == 0) return; // no row on the picture
    painter_.setPen(noPen_);
    if (inside > 0) painter_.drawRects(ellipseInside_.data(), inside);
    painter_.setBrush(penBrushes_[penBrushOf_[pen_]]);
    painter_.drawRects(ellipseRuns_.data(), runs);
    painter_.setBrush(brushOn_ ? brushes_[brush_] : noBrush_);
    painter_.setPen(pens_[pen_]);
}

void TPatternEngine::DrawLines(const TFigureShape& shape) {
    work_[0] = shape.Points[0];
    work_[1] = shape.Points[1];
    UsePen(shape.Width);
    DrawMirrored(1, &TPatternEngine::StrokeLines);
}

void TPatternEngine::DrawBrokenLines(const TFigureShape& shape) {
    std::copy(std::begin(shape.Points), std::end(shape.Points), work_);
    UsePen(shape.Width);
    DrawMirrored(LastNode, &TPatternEngine::StrokeBrokenLines);
}

void TPatternEngine::DrawCurves(const TFigureShape& shape) {
    std::copy(std::begin(shape.Points), std::end(shape.Points), work_);
    // A thin pen's mitred joins between the chords of a stretch, round ones where stretches
    // meet; a wide pen's round joins everywhere.
    UsePen(shape.Width, shape.Width > 1 && !PainterStrokes ? Qt::RoundJoin : Qt::MiterJoin);
    UseNoBrush();
    DrawMirrored(LastNode, &TPatternEngine::StrokeCurves);
}

void TPatternEngine::DrawTriangles(const TFigureShape& shape) {
    std::copy(std::begin(shape.Points), std::end(shape.Points), work_);
    UsePen(Filled ? 1 : shape.Width);
    if (Filled) UseFillBrush();
    DrawMirrored(3, &TPatternEngine::StrokeTriangles);
}

void TPatternEngine::DrawRectangles(const TFigureShape& shape) {
    const QPoint p0 = shape.Points[0];
    const QPoint p1 = shape.Points[1];
    work_[0] = p0;
    work_[1] = QPoint(p1.x(), p0.y());
    work_[2] = p1;
    work_[3] = QPoint(p0.x(), p1.y());
    work_[4] = p0;
    UsePen(Filled ? 1 : shape.Width);
    if (Filled) UseFillBrush();
    DrawMirrored(4, &TPatternEngine::StrokeRectangles);
}

void TPatternEngine::DrawEllipses(const TFigureShape& shape) {
    work_[0] = shape.Points[0];
    work_[1] = shape.Points[1];
    UsePen(Filled ? 1 : shape.Width);
    if (Filled)
        UseFillBrush();
    else
        UseNoBrush();
    DrawMirrored(1, &TPatternEngine::StrokeEllipses);
}
