// The kaleidoscope engine of the pattern window: the parameter set (figure kind, per-kind
// preset, symmetry with its mirror geometry, overlap, sensitivity), the motion of the
// figure's nodes driven by the analysed sound, and the drawing of the figure, its mirrored
// copies and its trail onto a picture. It owns no widget: it draws on a QImage it is given
// (Format_RGB32, any size; the size stands for the screen) through one QPainter that stays
// active for the engine's life, so a frame costs no painter set-up and no allocation; pens
// wider than a pixel are drawn by its own stroke rasteriser straight into the picture's
// pixels. The picture must outlive the engine and keep its buffer; take a deep copy
// (QImage::copy) to keep a frame, since a shallow copy shares the pixels the engine goes on
// drawing into.
// It also keeps the bounds of what its drawing changed, and the tiles it touched, so a window
// can bring a frame to the screen by copying only that part.
// Everything the engine needs of its session comes through TPatternHost. The fields are
// public, as the session that owns the engine and the tests read and set them.
// User-interface thread only.
#pragma once

#include "engine/BandedStrokes.h"
#include "engine/ChangedArea.h"
#include "engine/PatternHost.h"
#include "engine/PatternTypes.h"
#include "engine/StrokeRasteriser.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

// One drawn figure: a plain value, copied by assignment.
struct TFigureShape {
    QPoint Points[10];
    int32_t Width;
    int32_t Kind; // TFigureKind; -1 marks an empty trail entry
};

struct TVelocity {
    int32_t vx;
    int32_t vy;
};

class TPatternEngine {
public:
    // Sets the start values of the pattern window's creation; the picture's size is the
    // screen's.
    TPatternEngine(TPatternHost& host, QImage& picture);
    ~TPatternEngine();
    TPatternEngine(const TPatternEngine&) = delete;
    TPatternEngine& operator=(const TPatternEngine&) = delete;

    const QImage& Picture() const { return picture_; }

    // Showing the pattern window: black picture, Running.
    void FormShow();

    // Parameters.
    void SetSymmetry(int32_t order);
    void SetOverlap(int32_t value);
    void SetSensitivity(int32_t position);

    // Generation.
    void SelectFigure(TFigureKind kind);
    void ApplyPreset(TFigureKind kind);
    void ApplySettings();
    void ChooseRandomPattern();
    void NextFrame();
    void MoveNodes(int32_t last);
    void InitLines();
    void InitBrokenLines();
    void InitCurves();
    void InitTriangles();
    void InitRectangles();
    void InitEllipses();

    // Drawing.
    void DrawFrame();
    uint32_t NextColor(); // Windows colour value: 0x02BBGGRR
    void AdvanceTrail();
    void ClearTrail();
    void ReflectPoints(QPoint* points, int32_t mirror, int32_t last) const;
    void DrawLines(const TFigureShape& shape);
    void DrawBrokenLines(const TFigureShape& shape);
    void DrawCurves(const TFigureShape& shape);
    void DrawTriangles(const TFigureShape& shape);
    void DrawRectangles(const TFigureShape& shape);
    void DrawEllipses(const TFigureShape& shape);

    // The part of the picture changed since the last call: every figure drawn or erased, or
    // the whole picture after a fill. In picture coordinates, inside the picture; empty when
    // nothing changed. The record starts afresh with each call. It may be larger than the
    // pixels that really changed (a pen's reach, a curve's control points), never smaller,
    // so a window that copies just this part shows exactly the picture.
    // Taking it empties the tiles below too.
    QRect TakeChangedRect();
    // The same part as the tiles the figures touched (ChangedArea::take's rectangles: row
    // by row, ready for QRegion::setRects), for a window to copy; empties the bounds too.
    int TakeChangedArea(QRect* rects, int capacity);

    // Pen and brush colours (Windows colour values) that the drawers use.
    void SetPenColor(uint32_t color) { penColor_ = color; }
    void SetBrushColor(uint32_t color) { brushColor_ = color; }

    // Wide pens drawn by the painter's own stroker instead of the engine's rasteriser, as the
    // engine drew them before it had one: the reference its pictures are checked and measured
    // against. Off in the program.
    bool PainterStrokes = false;

    // Threads that draw a frame's wide strokes, the calling thread among them, 1 to
    // kDrawingThreadsMax: at first as many as the process may run on, up to that. A frame of
    // wide strokes alone is drawn in bands by all of them; its picture is the one a single
    // thread draws. Changing the count stops the old threads (it allocates: not per frame).
    static constexpr int kDrawingThreadsMax = 4;
    void SetDrawingThreads(int threads);
    int DrawingThreads() const;

    // Screen (picture) size.
    const int32_t ScreenWidth;
    const int32_t ScreenHeight;
    bool Running = false;

    // Parameters.
    TFigureKind Kind = -1;
    TFigurePreset CurrentPreset{};
    bool Filled = false;
    bool Closed = false;
    int32_t Nodes = 0;
    int32_t Gradations = 0;
    int32_t SymmetryOrder = 0;
    int32_t Copies = 1;
    int32_t FieldWidth = 0;
    int32_t FieldHeight = 0;
    long double MirrorSin[17] = {};
    long double MirrorCos[17] = {};
    long double WedgeCot = 0;
    int32_t Overlap = 0;
    long double WedgeSlope = 0;
    int32_t SensitivityLevel = -1;
    int32_t Threshold = 5;

    // Generation.
    TFigureShape CurrentShape{};
    TVelocity Velocities[10] = {};
    int32_t LastNode = 0;
    int32_t CurveLast = 0;
    void (TPatternEngine::*DrawShapeProc)(const TFigureShape&) = nullptr;
    int32_t SpeedMin = 2;
    int32_t SpeedRange = 2;
    int32_t SignOdds = 5;
    int32_t SignCountdown = 0;
    bool Bounced = false;

    // Drawing.
    static constexpr int kTrailSize = 101;
    TFigureShape TrailRing[kTrailSize];
    int32_t TrailIndex = 0;
    int32_t ColorChannels[3] = {128, 100, 64}; // blue, green, red
    int32_t ColorSteps[3] = {10, 10, 10};
    int32_t ColorRange = 32;
    static constexpr int32_t ColorStepMin = 4;

private:
    int32_t NewSpeed() const; // SpeedMin + Random(SpeedRange)
    int32_t NewComponent(int32_t signOdds) const;
    int32_t TrailLength() const;     // CurrentPreset.Trail, kept inside the ring
    int32_t BrokenLinesLast() const; // Nodes, kept inside the shape's points
    void UsePen(int32_t width, Qt::PenJoinStyle join = Qt::RoundJoin);
    void UseFillBrush();
    void UseNoBrush();
    void DrawMirrored(int32_t last, void (TPatternEngine::*draw)());
    // Adds what a stroke or fill through points drew with the painter's pen: within the
    // points' box, along the polyline through them, or within each cubic's control points.
    enum class ChangedShape { Box, Polyline, Cubics };
    void NoteChanged(const QPoint* points, int count, ChangedShape shape = ChangedShape::Box);
    void NoteWholePicture();
    // A stroke of the current pen through points: the rasteriser's for a wide pen.
    void StrokePolyline(const QPoint* points, int count);
    void StrokeWide(const QPoint* points, int count);
    // A wide stroke to the rasteriser, or to the frame's bands while they are being recorded.
    void RasteriseStroke(const QPointF* points, int count);
    bool DrawnInBands(int32_t kind, int32_t width) const;
    void StrokeWideCurves();
    void PaintPolyline(const QPointF* points, int count);
    static int CurveSteps(QPointF p0, QPointF p1, QPointF p2, QPointF p3);
    void StrokeLines();
    void StrokeBrokenLines();
    void StrokeCurves();
    void StrokeTriangles();
    void StrokeRectangles();
    void StrokeEllipses();
    void StrokeFlatEllipse(int left, int top, int width, int height);

    TPatternHost& host_;
    QImage& picture_;
    QPainter painter_;
    bool directPixels_; // a picture of 32-bit pixels the rasteriser can write
    StrokeRasteriser strokes_;
    bool wideStroke_ = false; // the current pen is the rasteriser's
    std::unique_ptr<BandedStrokes> bands_;
    bool deferStrokes_ = false; // this frame's wide strokes go to bands_
    // Pens and brushes used in turn: one that neither the painter nor its paint engine holds
    // (the engine keeps the pen and brush it used last) is changed, so changing colour or width
    // never detaches shared data (no allocation per frame).
    static constexpr int kPenCount = 4;
    QPen pens_[kPenCount];
    int pen_ = 0;
    // A pen's colour lives in its brush: one held by each pen, the others free.
    static constexpr int kPenBrushCount = 8;
    QBrush penBrushes_[kPenBrushCount];
    int penBrushOf_[kPenCount] = {};
    static constexpr int kBrushCount = 4;
    QBrush brushes_[kBrushCount];
    int brush_ = 0;
    bool brushOn_ = false;
    QBrush noBrush_{Qt::NoBrush};
    static constexpr int kCurveStepsMax = 128;
    // A flattened curve: a stretch of a cubic for a thin pen, all three cubics for a wide one.
    QPointF curvePoints_[3 * kCurveStepsMax + 1];
    uint32_t penColor_ = 0;
    uint32_t brushColor_ = 0;
    QPoint work_[11]; // working copy the drawers mirror in place
    QPen noPen_{Qt::NoPen};
    // One flat ellipse's rows: the outline's runs and the spans inside them, one picture
    // height's worth, made with the engine.
    std::vector<QRect> ellipseRuns_;
    std::vector<QRect> ellipseInside_;
    // The changed part as inclusive bounds, empty while left > right; strokeReach_ is how far
    // the painter's pen reaches beyond the points it is given.
    int64_t changedLeft_ = 1, changedTop_ = 1, changedRight_ = 0, changedBottom_ = 0;
    int64_t strokeReach_ = 1;
    ChangedArea changedArea_;
};
