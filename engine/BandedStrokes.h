// The wide strokes of one frame drawn by several threads at once: the user-interface thread
// records the frame's strokes in order, then draw() cuts the picture into horizontal bands
// that the worker threads and the calling thread draw, each band with every stroke in the
// recorded order, and returns when all bands are drawn (fork and join inside the frame). A row's
// pixels depend only on the strokes in their order, never on the band or the thread, so the
// picture is the one a single thread draws. Wide polylines go to the engine's rasteriser;
// ellipse outlines and thin polylines to the painter, one for each band on a picture of its
// own that shares the picture's pixels, clipped to the band's rows (the painter lights a pixel
// of a row the same whatever the clip leaves of the others).
// It owns the workers (started with the first draw that needs them, stopped with it), one
// rasteriser per thread, the bands' painters (made with the first ellipse) and fixed stores for
// the strokes, so a frame allocates nothing.
// add() and draw() belong to one thread (the engine's); the workers touch only their bands.
#pragma once

#include "engine/StrokeRasteriser.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BandedStrokes {
public:
    // threads counts the calling thread: 1 draws everything on it.
    BandedStrokes(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width, int height,
                  int threads);
    ~BandedStrokes();
    BandedStrokes(const BandedStrokes&) = delete;
    BandedStrokes& operator=(const BandedStrokes&) = delete;

    int threads() const { return threads_; }
    // Room for strokes of these many points in all, and of these many strokes.
    static constexpr int kPointsMax = 16384;
    static constexpr int kStrokesMax = 256;

    // Records a stroke as StrokeRasteriser::strokePolyline draws it; false (and nothing
    // recorded) when the stores are full, so the caller draws what was recorded first.
    bool add(const QPointF* points, int count, double penWidth, QRgb colour);
    // Records the outline of the ellipse in box, or the polyline through count points, as the
    // painter draws it with pen (solid, of colour, no brush); false (and nothing recorded)
    // when the stores are full.
    bool addEllipse(const QRect& box, const QPen& pen, QRgb colour);
    bool addPaintedPolyline(const QPointF* points, int count, const QPen& pen, QRgb colour);
    bool empty() const { return strokeCount_ == 0; }
    // Draws the recorded strokes and forgets them.
    void draw();

private:
    enum class Kind { Rasterised, Ellipse, PaintedPolyline };
    struct Stroke {
        Kind kind;
        int first, count; // in points_
        double penWidth;
        QRgb colour;
        QRect box; // the ellipse's, or the painted polyline's points' bounds
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
    };
    // A band's painter: a picture of the whole picture's size on the same pixels, clipped to
    // the band's rows. Its pens are used in turn, and a pen's colour lives in a brush of its
    // own, so that changing them never copies what the painter holds (no allocation).
    struct BandPainter {
        QImage image;
        QPainter painter;
        QPen pens[4];
        int pen = 0;
        QBrush brushes[8];
        BandPainter(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width, int height,
                    const QRect& clip);
        void use(const Stroke& s);
    };
    void drawBands(int worker);
    void drawBand(int band, StrokeRasteriser& r);
    int bandFirst(int band) const;
    void workerLoop(int worker);
    void start();

    uint32_t* pixels_;
    std::ptrdiff_t bytesPerLine_;
    int width_, height_;
    int threads_;
    int strokeBands_, paintedBands_;
    int bandCount_; // of the draw under way
    std::vector<QPointF> points_;
    std::vector<Stroke> strokes_;
    int pointCount_ = 0, strokeCount_ = 0;
    std::vector<std::unique_ptr<StrokeRasteriser>> rasterisers_; // one per thread
    std::vector<std::unique_ptr<BandPainter>> painters_;         // one per band, or none
    bool painted_ = false; // strokes for the painters among the recorded ones
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t generation_ = 0; // one a draw
    int nextBand_ = 0;        // the next band to draw, under mutex_
    int bandsDone_ = 0;       // bands of this draw drawn, under mutex_
    bool stopping_ = false;
};
