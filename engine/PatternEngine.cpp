#include "engine/PatternEngine.h"

#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Degrees to radians; the factor itself is computed in extended precision.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
const long double kDegree = kPi / 180.0L;

// Truncation toward zero to a 64-bit integer; values beyond its range saturate.
int64_t TruncToInt64(long double v) {
    if (std::isnan(v)) return 0;
    constexpr long double kLimit = 9223372036854775807.0L;
    if (v >= kLimit) return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// The display time in buffers, seconds x 30 in 32-bit arithmetic that wraps around.
int32_t DisplayTicks(int32_t seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 30u);
}

int32_t TruncToInt32(long double v) {
    return static_cast<int32_t>(TruncToInt64(v));
}

// Windows colour value (red in the low byte) to the picture's pixel value.
QRgb ToRgb(uint32_t color) {
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

struct TSymmetryGeometry {
    int32_t step;  // mirror step in whole degrees
    int32_t wedge; // wedge angle in whole degrees (orders 4..10)
};
// Indexed by order 3..10.
constexpr TSymmetryGeometry kGeometry[11] = {{0, 0},    {0, 0},   {0, 0},   {180, 0},
                                             {120, 60}, {90, 45}, {72, 36}, {60, 30},
                                             {51, 26},  {45, 22}, {40, 20}};

constexpr int32_t kThresholds[8] = {0, 50, 40, 30, 20, 15, 10, 5};

} // namespace

TPatternEngine::TPatternEngine(TPatternHost& host, QImage& picture)
    : ScreenWidth(picture.width()), ScreenHeight(picture.height()), host_(host), picture_(picture),
      ellipseRuns_(2 * static_cast<size_t>(std::max(ScreenHeight, 0))),
      ellipseInside_(static_cast<size_t>(std::max(ScreenHeight, 0))) {
    for (auto& b : penBrushes_) b = QBrush(Qt::black);
    for (int i = 0; i < kPenCount; ++i) {
        pens_[i] = QPen(penBrushes_[i], 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        penBrushOf_[i] = i;
    }
    for (auto& b : brushes_) b = QBrush(Qt::black, Qt::SolidPattern);
    painter_.begin(&picture_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(pens_[pen_]);
    painter_.setBrush(noBrush_);

    // The pattern window's creation, in order.
    Running = false;
    ColorRange = 32;
    FieldWidth = ScreenWidth / 2 + 2;
    FieldHeight = ScreenHeight / 2 + 2;
    Kind = -1;
    SensitivityLevel = -1;
    SetSensitivity(7);
    TrailIndex = 0;
    ClearTrail();
    SymmetryOrder = 0;
    Copies = 1;
    SpeedMin = 2;
    SpeedRange = 2;
    ColorChannels[0] = 128;
    ColorChannels[1] = 100;
    ColorChannels[2] = 64;
    ColorSteps[0] = ColorSteps[1] = ColorSteps[2] = 10;
}

TPatternEngine::~TPatternEngine() {
    painter_.end();
}

void TPatternEngine::FormShow() {
    painter_.fillRect(0, 0, ScreenWidth, ScreenHeight, QColor(Qt::black));
    NoteWholePicture();
    Running = true;
}

// ---- Parameters ----

void TPatternEngine::SetSymmetry(int32_t order) {
    if (order == SymmetryOrder) return;
    SymmetryOrder = order;
    if (order < 1 || order > 10) return; // stored, no geometry
    if (order == 1) {
        FieldWidth = ScreenWidth;
        FieldHeight = ScreenHeight;
        Copies = 1;
        return;
    }
    FieldWidth = ScreenWidth >> 1;
    if (order == 2) {
        FieldHeight = ScreenHeight;
        MirrorSin[0] = 0;
        MirrorCos[0] = 1;
        Copies = 2;
        return;
    }
    FieldHeight = ScreenHeight >> 1;
    const int32_t copies = order == 3 ? 4 : 2 * (order - 1);
    const int32_t step = kGeometry[order].step;
    for (int32_t k = 0; k <= copies - 2; ++k) {
        const long double angle = static_cast<long double>(k * step) * kDegree;
        MirrorSin[k] = sinl(angle);
        MirrorCos[k] = cosl(angle);
    }
    if (order >= 4) {
        const long double wedge = static_cast<long double>(kGeometry[order].wedge) * kDegree;
        WedgeCot = cosl(wedge) / sinl(wedge);
        SetOverlap(Overlap);
    }
    Copies = copies;
}

void TPatternEngine::SetOverlap(int32_t value) {
    Overlap = value;
    // In extended precision, which holds 30 - Value exactly for every int32 (a damaged
    // configuration may hold any): in 32 bits the difference would overflow.
    WedgeSlope = (30.0L - static_cast<long double>(value)) * WedgeCot / 30.0L;
}

void TPatternEngine::SetSensitivity(int32_t position) {
    if (position == SensitivityLevel) return;
    SensitivityLevel = position;
    if (position >= 1 && position <= 7) Threshold = kThresholds[position];
}

// ---- Generation ----

int32_t TPatternEngine::NewSpeed() const {
    return SpeedMin + Random(SpeedRange);
}

int32_t TPatternEngine::NewComponent(int32_t signOdds) const {
    const bool negative = Random(signOdds) == 0;
    const int32_t magnitude = NewSpeed();
    return negative ? -magnitude : magnitude;
}

void TPatternEngine::SelectFigure(TFigureKind kind) {
    // A kind outside 0..5 has no preset row; callers bring configurations into range.
    if (kind < 0 || kind >= kFigureKindCount) return;
    Kind = kind;
    ClearTrail();
    CurrentPreset = host_.Config().FigurePresets[kind];
    switch (kind) {
    case fkLines:
        InitLines();
        break;
    case fkBrokenLines:
        InitBrokenLines();
        break;
    case fkCurves:
        InitCurves();
        break;
    case fkTriangles:
        InitTriangles();
        break;
    case fkRectangles:
        InitRectangles();
        break;
    default:
        InitEllipses();
        break;
    }
    ColorRange = Gradations > 0 ? 128 / Gradations : 4;
}

void TPatternEngine::ApplyPreset(TFigureKind kind) {
    if (kind < 0 || kind >= kFigureKindCount) return;
    const TFigurePreset& preset = host_.Config().FigurePresets[kind];
    Nodes = preset.Nodes;
    Filled = preset.Filled != 0;
    Closed = preset.Closed != 0;
    Gradations = preset.Gradations;
    SelectFigure(kind);
}

void TPatternEngine::ApplySettings() {
    const TConfigRecord& config = host_.Config();
    SetSymmetry(config.Symmetry);
    // The configured figure's own preset: after a session of random patterns the last
    // selected preset is a random kind's.
    if (config.FigureKind >= 0 && config.FigureKind < kFigureKindCount) {
        const TFigurePreset& preset = config.FigurePresets[config.FigureKind];
        Filled = preset.Filled != 0;
        Closed = preset.Closed != 0;
        Nodes = preset.Nodes;
        Gradations = preset.Gradations;
    }
    SelectFigure(config.FigureKind);
    SetOverlap(config.Overlap);
}

void TPatternEngine::ChooseRandomPattern() {
    SetSymmetry(Random(8) + 3);
    SetOverlap(Random(31));
    Filled = Random(3) == 2;
    TFigureKind newKind = Random(6);
    if (newKind == Kind) newKind = Random(6);
    if (Filled && newKind > 2)
        Gradations = Random(17) + 16;
    else
        Gradations = Random(31) + 2;
    if (newKind == fkBrokenLines) Nodes = Random(7) + 2;
    if (newKind == fkCurves) Nodes = Random(3) + 2;
    if (newKind == fkEllipses) Filled = true;
    Closed = Random(3) != 2;
    SelectFigure(newKind);
}

void TPatternEngine::NextFrame() {
    if (!Running) return;
    int32_t& backlog = host_.Backlog();
    if (backlog >= 5) {
        --backlog;
        return;
    }
    if (host_.AlternationOn() &&
        host_.AlternationTicks() > DisplayTicks(host_.Config().PatternTime)) {
        if (backlog > 1) {
            --backlog;
            return;
        }
        host_.AlternationTicks() = 0;
        ChooseRandomPattern();
    }
    const int32_t level = host_.Level();
    SpeedMin = level;
    SpeedRange = level;

    const int32_t maxWidth = host_.MaxLineWidth();
    const int32_t crossings = host_.Crossings();
    CurrentShape.Width =
        host_.FixedLineWidthOn() ? maxWidth : (crossings <= maxWidth ? crossings : maxWidth);
    CurrentShape.Kind = Kind;

    if (!Bounced) {
        if (level > 2 * Threshold) {
            if (SignCountdown > 0) {
                --SignCountdown;
            } else {
                SignCountdown = 50;
                SignOdds = SignOdds == 5 ? 4 : 5;
            }
            for (int32_t i = 0; i <= LastNode; ++i) {
                Velocities[i].vx = NewComponent(SignOdds);
                Velocities[i].vy = NewComponent(SignOdds);
            }
        } else if (level > Threshold) {
            const int32_t i = Random(LastNode + 1);
            Velocities[i].vx = NewComponent(4);
            Velocities[i].vy = NewComponent(4);
        }
    }

    host_.ProcessMessages();
    MoveNodes(LastNode);
    DrawFrame();
    host_.Repaint();
    --host_.Backlog();
}

void TPatternEngine::MoveNodes(int32_t last) {
    Bounced = false;
    for (int32_t i = 0; i <= last; ++i) {
        QPoint& p = CurrentShape.Points[i];
        TVelocity& v = Velocities[i];
        int32_t x = p.x() + v.vx;
        if (x > FieldWidth) {
            v.vx = -NewSpeed();
            Bounced = true;
        }
        if (x < 0) {
            v.vx = NewSpeed();
            Bounced = true;
        }
        int32_t y = p.y() + v.vy;
        if (Copies > 4) {
            if (y < FieldHeight - FieldWidth) {
                v.vy = NewSpeed();
                Bounced = true;
            }
            long double d = static_cast<long double>(y) - static_cast<long double>(x) * WedgeSlope;
            d -= static_cast<long double>(FieldHeight);
            d += static_cast<long double>(FieldWidth) * WedgeSlope;
            if (TruncToInt64(d) > 0) {
                v.vx = NewSpeed();
                v.vy = -NewSpeed();
                Bounced = true;
            }
        } else {
            if (y < 0) {
                v.vy = NewSpeed();
                Bounced = true;
            }
            if (y > FieldHeight) v.vy = -NewSpeed(); // the bottom bound leaves Bounced alone
        }
        p = QPoint(x, y);
    }
    if (Kind == fkTriangles && last == 3) CurrentShape.Points[3] = CurrentShape.Points[0];
}

// Velocities first (x then y of each node), then positions (x then y of each node).
#define LUMITONE_INIT_NODES(lastNode)                                                              \
    do {                                                                                           \
        for (int32_t i = 0; i <= (lastNode); ++i) {                                                \
            Velocities[i].vx = NewSpeed();                                                         \
            Velocities[i].vy = NewSpeed();                                                         \
        }                                                                                          \
        for (int32_t i = 0; i <= (lastNode); ++i) {                                                \
            const int32_t x = Random(FieldWidth);                                                  \
            const int32_t y = Random(FieldHeight);                                                 \
            CurrentShape.Points[i] = QPoint(x, y);                                                 \
        }                                                                                          \
    } while (false)

void TPatternEngine::InitLines() {
    LUMITONE_INIT_NODES(1);
    LastNode = 1;
    DrawShapeProc = &TPatternEngine::DrawLines;
}

void TPatternEngine::InitBrokenLines() {
    const int32_t last = BrokenLinesLast();
    LUMITONE_INIT_NODES(last);
    LastNode = last;
    DrawShapeProc = &TPatternEngine::DrawBrokenLines;
}

void TPatternEngine::InitCurves() {
    CurveLast = Nodes == 2 ? 3 : (Nodes == 3 ? 6 : 9);
    LUMITONE_INIT_NODES(CurveLast);
    LastNode = CurveLast;
    DrawShapeProc = &TPatternEngine::DrawCurves;
}

void TPatternEngine::InitTriangles() {
    LUMITONE_INIT_NODES(2);
    LastNode = 3;
    if (!Filled) CurrentShape.Points[3] = CurrentShape.Points[0];
    DrawShapeProc = &TPatternEngine::DrawTriangles;
}

void TPatternEngine::InitRectangles() {
    LUMITONE_INIT_NODES(1);
    LastNode = 1;
    DrawShapeProc = &TPatternEngine::DrawRectangles;
}

void TPatternEngine::InitEllipses() {
    LUMITONE_INIT_NODES(1);
    LastNode = 1;
    DrawShapeProc = &TPatternEngine::DrawEllipses;
}

#undef LUMITONE_INIT_NODES

// ---- Drawing ----

int32_t TPatternEngine::BrokenLinesLast() const {
    // The node count comes from a configuration; keep it to the nodes 0..9 the shape holds.
    return std::clamp(Nodes, 0, 9);
}

int32_t TPatternEngine::TrailLength() const {
    // The ring holds 101 entries; a damaged configuration must not take the index past it.
    return std::clamp(CurrentPreset.Trail, 0, kTrailSize - 1);
}

void TPatternEngine::DrawFrame() {
    const uint32_t colour = NextColor();
    const bool filledKind = Kind > 2 && Filled;
    if (TrailLength() > 0) {
        SetPenColor(0x02000000);
        if (filledKind) SetBrushColor(0x02000000);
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
    }
    if (filledKind) SetBrushColor(colour);
    SetPenColor(colour);
    if (DrawShapeProc) (this->*DrawShapeProc)(CurrentShape);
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
    return changed;
}

void TPatternEngine::NoteWholePicture() {
    changedLeft_ = changedTop_ = 0;
    changedRight_ = ScreenWidth - 1;
    changedBottom_ = ScreenHeight - 1;
}

// A stroke stays within half the pen's width of its points, with a pixel more for the
// rasteriser's rounding; square caps reach out to their corners and mitred joins the miter
// limit (in pen widths) beyond the stroke's edge. Fills and Bezier curves stay inside their
// points' bounds.
void TPatternEngine::NoteChanged(const QPoint* points, int count) {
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

void TPatternEngine::StrokeLines() {
    painter_.drawLine(work_[0], work_[1]);
    NoteChanged(work_, 2);
}

void TPatternEngine::StrokeBrokenLines() {
    int count = BrokenLinesLast() + 1;
    if (Closed) work_[count++] = work_[0];
    painter_.drawPolyline(work_, count);
    NoteChanged(work_, count);
}

void TPatternEngine::StrokeCurves() {
    if (Closed) work_[CurveLast] = work_[0];
    NoteChanged(work_, CurveLast + 1); // a Bezier stays inside its control points' hull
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
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        const int steps =
            std::clamp(static_cast<int>(std::ceil(std::sqrt(1.5 * bend))), 1, kCurveStepsMax);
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
                    painter_.drawPolyline(curvePoints_, count);
                    curvePoints_[0] = curvePoints_[count - 1];
                    count = 1;
                }
                chordBefore = chord;
            }
            curvePoints_[count++] = next;
        }
        painter_.drawPolyline(curvePoints_, count);
    }
}

void TPatternEngine::StrokeTriangles() {
    if (Filled)
        painter_.drawPolygon(work_, 3);
    else
        painter_.drawPolyline(work_, 4);
    NoteChanged(work_, Filled ? 3 : 4);
}

void TPatternEngine::StrokeRectangles() {
    if (Filled)
        painter_.drawPolygon(work_, 4);
    else
        painter_.drawPolyline(work_, 5);
    NoteChanged(work_, Filled ? 4 : 5);
}

void TPatternEngine::StrokeEllipses() {
    const int left = std::min(work_[0].x(), work_[1].x());
    const int right = std::max(work_[0].x(), work_[1].x());
    const int top = std::min(work_[0].y(), work_[1].y());
    const int bottom = std::max(work_[0].y(), work_[1].y());
    const int width = right - left, height = bottom - top;
    // With a one-pixel pen the rasteriser draws a box on the pixel grid with an ellipse
    // routine of its own, which runs boxes more than about three times as wide as high out
    // sideways, far beyond the box; it keeps to the box up to three times as wide as high and
    // is never wrong for tall boxes. Those flat ones are drawn here row by row instead.
    if (height > 0 && int64_t{width} > 3 * int64_t{height} && painter_.pen().widthF() <= 1)
        StrokeFlatEllipse(left, top, width, height);
    else // unfilled, the brush is off: the whole outline
        painter_.drawEllipse(QRect(left, top, width, height));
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
    // Mitred joins between the chords of a stretch; round ones where stretches meet.
    UsePen(shape.Width, Qt::MiterJoin);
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
