// The engine's creation, its parameters and the motion of the figure's nodes; the drawing is
// in PatternDrawing.cpp.
#include "engine/PatternEngine.h"

#include "engine/EngineMath.h"
#include "platform/Random.h"

#include <sched.h>

#include <algorithm>
#include <cmath>

namespace {

// Degrees to radians; the factor itself is computed in extended precision.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
const long double kDegree = kPi / 180.0L;

using enginemath::TruncToInt64;

// The display time in buffers, seconds x 30 in 32-bit arithmetic that wraps around.
int32_t DisplayTicks(int32_t seconds) {
    // The unsigned multiplication makes the wrap defined, where signed overflow would not be. From
    // 71582789 seconds on the result turns negative, so any tick count of zero or more then
    // exceeds it.
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 30u);
}

// Both angles are whole degrees, so orders whose circle does not divide evenly are approximate:
// order 8 has seven sectors of 51.43 degrees and stores 51, with 26 for the half sector.
struct TSymmetryGeometry {
    int32_t step;  // mirror step in whole degrees
    int32_t wedge; // wedge angle in whole degrees (orders 4..10)
};
// Indexed by order 3..10.
constexpr TSymmetryGeometry kGeometry[11] = {{0, 0},    {0, 0},   {0, 0},   {180, 0},
                                             {120, 60}, {90, 45}, {72, 36}, {60, 30},
                                             {51, 26},  {45, 22}, {40, 20}};

// Indexed by sensitivity position 1..7; a higher position means a lower threshold, so a smaller
// level is enough to redirect nodes in NextFrame.
constexpr int32_t kThresholds[8] = {0, 50, 40, 30, 20, 15, 10, 5};

// The processors this process may run on (its affinity, as taskset sets it).
int ProcessorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace

// The strokes write straight into the image memory only at 32 bits per pixel; any other depth
// gives them a null pointer and a zero size. The picture is held by reference, so it must outlive
// the engine. ScreenWidth, ScreenHeight and directPixels_ feed later initializers and must
// therefore stay declared ahead of those members.
TPatternEngine::TPatternEngine(TPatternHost& host, QImage& picture)
    : ScreenWidth(picture.width()), ScreenHeight(picture.height()), host_(host), picture_(picture),
      directPixels_(picture.depth() == 32),
      strokes_(directPixels_ ? reinterpret_cast<uint32_t*>(picture.bits()) : nullptr,
               picture.bytesPerLine(), directPixels_ ? ScreenWidth : 0,
               directPixels_ ? ScreenHeight : 0, /*keepable=*/true),
      ellipseRuns_(2 * static_cast<size_t>(std::max(ScreenHeight, 0))),
      ellipseInside_(static_cast<size_t>(std::max(ScreenHeight, 0))),
      changedArea_(ScreenWidth, ScreenHeight) {
    for (auto& b : penBrushes_) b = QBrush(Qt::black);
    for (int i = 0; i < kPenCount; ++i) {
        // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform. The pen copies its
        // brush, so the brushes are filled first, and penBrushOf_ records which one each pen
        // holds.
        pens_[i] = QPen(penBrushes_[i], 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        penBrushOf_[i] = i;
    }
    for (auto& b : brushes_) b = QBrush(Qt::black, Qt::SolidPattern);
    SetDrawingThreads(ProcessorsAvailable());
    strokes_.setChangedArea(&changedArea_);
    painter_.begin(&picture_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(pens_[pen_]);
    painter_.setBrush(noBrush_);

    // The pattern window's creation, in order.
    Running = false;
    ColorRange = 32;
    FieldWidth = ScreenWidth / 2 + 2;
    FieldHeight = ScreenHeight / 2 + 2;
    // No figure has kind -1, so the first random choice is not taken for a repeat; likewise the -1
    // below keeps SetSensitivity(7) from returning early as unchanged.
    Kind = -1;
    SensitivityLevel = -1;
    SetSensitivity(7);
    TrailIndex = 0;
    ClearTrail();
    // Order 0 differs from every order with geometry, so the first SetSymmetry call with 1..10
    // takes effect and replaces the provisional field size above.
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
    // Until this is set, NextFrame returns at once and leaves the backlog alone.
    Running = true;
}

// ---- Parameters ----

void TPatternEngine::SetSymmetry(int32_t order) {
    if (order == SymmetryOrder) return;
    SymmetryOrder = order;
    // The previous order's field, copies and mirror tables stay in force.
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
    // Order 3 gives 4 copies, order 5 gives 8 and order 10 gives 18.
    const int32_t copies = order == 3 ? 4 : 2 * (order - 1);
    const int32_t step = kGeometry[order].step;
    // One entry fewer than there are copies. Order 10 fills indexes 0..16, so both tables need at
    // least 17 places; its angles run on past a full turn, up to 640 degrees.
    for (int32_t k = 0; k <= copies - 2; ++k) {
        const long double angle = static_cast<long double>(k * step) * kDegree;
        MirrorSin[k] = sinl(angle);
        MirrorCos[k] = cosl(angle);
    }
    if (order >= 4) {
        const long double wedge = static_cast<long double>(kGeometry[order].wedge) * kDegree;
        WedgeCot = cosl(wedge) / sinl(wedge);
        // WedgeSlope depends on the cotangent just changed, so it is worked out again from the
        // unchanged overlap.
        SetOverlap(Overlap);
    }
    Copies = copies;
}

void TPatternEngine::SetOverlap(int32_t value) {
    // Overlap 0 keeps the full cotangent as the slope, 15 halves it and 30 makes the wedge's edge
    // level.
    Overlap = value;
    // In extended precision, which holds 30 - Value exactly for every int32 (a damaged
    // configuration may hold any): in 32 bits the difference would overflow.
    WedgeSlope = (30.0L - static_cast<long double>(value)) * WedgeCot / 30.0L;
}

void TPatternEngine::SetSensitivity(int32_t position) {
    if (position == SensitivityLevel) return;
    SensitivityLevel = position;
    // A position outside 1..7 is remembered but leaves the threshold as it was.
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

// The callers set Nodes, Filled and Gradations beforehand, because the Init methods and the colour
// range read those members and not CurrentPreset.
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
    // Integer division: 16 gradations give 8, 32 give 4, and more than 128 give 0. The test also
    // keeps a zero count from dividing.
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
    // Symmetry comes before the figure, since the Init methods draw starting positions within
    // FieldWidth and FieldHeight.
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
    // Needed even after SetSymmetry, which returns early for an unchanged order and otherwise
    // works with the old overlap.
    SetOverlap(config.Overlap);
}

void TPatternEngine::ChooseRandomPattern() {
    SetSymmetry(Random(8) + 3);
    SetOverlap(Random(31));
    Filled = Random(3) == 2;
    TFigureKind newKind = Random(6);
    // A repeated kind is drawn again only once, so the same figure can still follow itself.
    if (newKind == Kind) newKind = Random(6);
    if (Filled && newKind > 2)
        Gradations = Random(17) + 16;
    else
        Gradations = Random(31) + 2;
    if (newKind == fkBrokenLines) Nodes = Random(7) + 2;
    if (newKind == fkCurves) Nodes = Random(3) + 2;
    // Set after the gradations were chosen, so an ellipse that was not already filled keeps a
    // count from the wider 2..32 range.
    if (newKind == fkEllipses) Filled = true;
    Closed = Random(3) != 2;
    SelectFigure(newKind);
}

void TPatternEngine::NextFrame() {
    if (!Running) return;
    int32_t& backlog = host_.Backlog();
    // With five or more frames waiting, this one is dropped: the count falls, but nothing moves or
    // is drawn. Every path of a running frame takes exactly one from the backlog.
    if (backlog >= 5) {
        --backlog;
        return;
    }
    if (host_.AlternationOn() &&
        host_.AlternationTicks() > DisplayTicks(host_.Config().PatternTime)) {
        // The change of pattern waits for the backlog to drain while the timer stays overdue. At
        // 3, two calls only count down and the third switches.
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

    // Bounced still holds the previous frame's result. After a bounce the velocities are left
    // alone, so the node can travel back inside before being redirected.
    if (!Bounced) {
        // At sensitivity 7 the threshold is 5: a level of 11 or more redirects all nodes, 6 to 10
        // a single one, and 5 or less none.
        if (level > 2 * Threshold) {
            if (SignCountdown > 0) {
                --SignCountdown;
            } else {
                // The odds of a negative component switch between one in five and one in four on
                // every 51st frame that gets here: 50 frames count down, the next one switches.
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
        // A bounce changes only the velocity; the position is stored unclamped. With a width of
        // 400, a node at 395 moving by 12 lands on 407 and turns back on the next step.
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
            // d is how far y lies below the wedge's slanted edge, which passes through
            // (FieldWidth, FieldHeight). With slope 1, width 400 and height 300, the point (300,
            // 205) gives 205 - 300 - 300 + 400 = 5 and bounces. Truncation lets an excess of less
            // than one pixel pass.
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
    // The fourth point repeats the first, so it is copied again after the move to keep the outline
    // closed.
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
    // Starting positions span the whole field rectangle, even for wedge orders, so a node may
    // begin beyond the slanted edge; MoveNodes then turns it back.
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
    // Each further node adds three points: 2 nodes use 4 points, 3 use 7, and any other count uses
    // 10.
    CurveLast = Nodes == 2 ? 3 : (Nodes == 3 ? 6 : 9);
    LUMITONE_INIT_NODES(CurveLast);
    LastNode = CurveLast;
    DrawShapeProc = &TPatternEngine::DrawCurves;
}

void TPatternEngine::InitTriangles() {
    LUMITONE_INIT_NODES(2);
    // Only nodes 0..2 are drawn at random; index 3 is the closing copy of the first point, which
    // MoveNodes renews when its last index is 3.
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
    // Two moving points, 0 and 1, carry the whole figure, as with lines and rectangles.
    LastNode = 1;
    DrawShapeProc = &TPatternEngine::DrawEllipses;
}

#undef LUMITONE_INIT_NODES
