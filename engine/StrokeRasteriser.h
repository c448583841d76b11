// Scan-line rasteriser for wide strokes with round joins and round caps, straight into a 32-bit
// picture: the stroke of a polyline of pen width w is every pixel whose sample point lies within
// w / 2 of one of its segments, so each segment is a capsule (a rectangle with a half disc at
// each end) whose cut with a pixel row is one run found with a square root or two, and no join
// needs an angle. Runs of one row that meet are joined before they are written, so the pixels
// the capsules share at the joins are written once; each shape is cut to the picture first, so
// copies beside or beyond it cost nothing.
// A pixel samples the stroke at its centre: the pixels are those the picture's own painter
// lights for the same stroke drawn without antialiasing, but for a few along the edges where
// the painter's flattened arcs of the caps and joins fall on the other side of a centre. Like
// the painter, it draws nothing for a polyline that never leaves its first point.
// It owns its row store (made once, for the picture's height) and writes into pixels it is given
// and does not own; a row band limits the rows it writes, so bands of one picture can be drawn
// by different threads with one rasteriser each. One made to keep strokes also owns a fixed
// store of strokes it drew (their points and the runs they wrote), so that drawing one of them
// again (a trail's erase in black) writes the kept runs without working out the geometry
// again, passing over those that already hold the colour. Any one thread per rasteriser.
#pragma once

#include "engine/ChangedArea.h"

#include <QPointF>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class StrokeRasteriser {
public:
    // pixels: the picture's first row, bytesPerLine apart, width x height pixels of 32 bits.
    // keepable: with a store for kept strokes (see setKeeping).
    StrokeRasteriser(uint32_t* pixels, std::ptrdiff_t bytesPerLine, int width, int height,
                     bool keepable = false);
    ~StrokeRasteriser();
    StrokeRasteriser(const StrokeRasteriser&) = delete;
    StrokeRasteriser& operator=(const StrokeRasteriser&) = delete;

    // Only rows first..last (inclusive) are written from now on; the whole picture at first.
    void setBand(int first, int last);

    // Strokes the polyline through count points with the pen width (below 1 counts as 1).
    void strokePolyline(const QPointF* points, int count, double penWidth, QRgb colour);

    // The bounds of every pixel written since the last call, empty when none was (a kept run
    // passed over because it held the colour already counts as written).
    QRect takeWritten();

    // What strokePolyline does with the store of kept strokes (a rasteriser made keepable,
    // drawing the whole picture): Keep keeps each stroke drawn, Reuse draws a stroke through
    // the same points at the same width as one kept before from the runs that one wrote (the
    // pixels depend on nothing else) and lets go of it and of those kept before it. Kept
    // strokes are looked for oldest first, as a trail erases them; what the store has no
    // room for is let go of, oldest first, and drawn afresh.
    enum class Keeping { Off, Keep, Reuse };
    void setKeeping(Keeping keeping) { keeping_ = keeping; }
    // How many rows of a segment's rectangle are worked out at once on this processor: 4 with
    // 256-bit vectors, 2 with 128-bit ones, else 1. The pixels are the same either way.
    static int rowsAtATime();

    // Lets go of every kept stroke (the picture they were drawn on is gone).
    void forgetKept();

    // Where the runs it writes from now on are recorded as they are written (none: null). The
    // tiles of the pixels a stroke wrote are fewer than those of its pen's reach along its
    // segments.
    void setChangedArea(ChangedArea* changed) { changed_ = changed; }

private:
    struct Run {
        int32_t left, right; // inclusive
    };
    static constexpr int kRunsPerRow = 4;
    static constexpr int kVerticesMax = 512;
    void strokeVertices(int n, double radius);
    void addBody(QPointF a, QPointF b, double radius, double extendA, double extendB);
    void addDisc(QPointF centre, double radius);
    class RowSpans;
    void addRun(int y, int left, int right);
    void writeRun(int y, int left, int right);
    void flush();
    void prefetchRow(int y) const; // the first run of the row
    struct KeptStore;
    bool redrawKept(const QPointF* points, int count, double penWidth);

    uint32_t* pixels_;
    std::ptrdiff_t stride_; // in pixels
    int width_, height_;
    int bandFirst_, bandLast_;
    uint32_t colour_ = 0;
    std::vector<Run> runs_;         // kRunsPerRow for each row
    std::vector<uint8_t> runCount_; // for each row
    int pendingFirst_, pendingLast_;
    std::vector<QPointF> vertices_; // the polyline without repeated points
    int writtenLeft_, writtenTop_, writtenRight_, writtenBottom_;
    Keeping keeping_ = Keeping::Off;
    std::unique_ptr<KeptStore> kept_; // null unless keepable
    bool keepingNow_ = false;         // the stroke being drawn is being kept
    ChangedArea* changed_ = nullptr;
};
