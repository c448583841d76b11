// ChangedArea: which parts of a picture changed since they were last taken, kept as a grid of
// square tiles, so that a window copies only the tiles a frame touched instead of the bounds of
// everything it drew (a figure's mirrored copies lie all over the picture, and a long thin line
// crosses few of the tiles of its box). It owns the grid, made once for the picture's size:
// adding and taking allocate nothing. Whoever draws on the picture calls it (the engine, on the
// user-interface thread); one thread at a time.
#pragma once

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class ChangedArea {
public:
    // Pixels a side: smaller tiles follow thin lines closer but make more rectangles, each a
    // request to the window system; 16 was the cheapest of 8, 16 and 32 for a whole frame.
    static constexpr int kTile = 16;

    ChangedArea(int width, int height);

    // Inclusive bounds in picture pixels, any of them beyond the picture (cut to it).
    void addBox(int64_t left, int64_t top, int64_t right, int64_t bottom);
    // The pixels within reach of the segment from a to b (a pen's reach: every pixel the
    // stroke lights lies within reach of the segment in x and in y).
    void addSegment(QPoint a, QPoint b, int64_t reach);
    void addWhole();
    // The pixels left..right of row y, all inside the picture: a run a rasteriser wrote.
    void addRun(int y, int left, int right) {
        const int r = y / kTile, c0 = left / kTile, c1 = right / kTile;
        uint8_t* tiles = row(r);
        // Most runs are a pen's width and lie in one or two tiles: two stores, no call.
        tiles[c0] = 1;
        tiles[c1] = 1;
        if (c1 - c0 > 1) std::memset(tiles + c0 + 1, 1, static_cast<size_t>(c1 - c0 - 1));
        if (isEmpty()) {
            m_firstRow = m_lastRow = r;
            m_firstColumn = c0;
            m_lastColumn = c1;
            return;
        }
        m_firstRow = std::min(m_firstRow, r);
        m_lastRow = std::max(m_lastRow, r);
        m_firstColumn = std::min(m_firstColumn, c0);
        m_lastColumn = std::max(m_lastColumn, c1);
    }
    bool isEmpty() const { return m_firstRow > m_lastRow; }

    // Writes the changed part as rectangles inside the picture and forgets it; returns how many.
    // They go tile row by tile row, top down; a row's are disjoint, do not touch and go left to
    // right, and all have that row's top and height; rows whose tiles are alike are one row
    // (the form QRegion::setRects takes). With more rectangles than capacity (at least 1) the
    // one written is their bounds.
    int take(QRect* rects, int capacity);
    void clear();

private:
    uint8_t* row(int r) { return m_tiles.data() + static_cast<size_t>(r) * m_columns; }
    const uint8_t* row(int r) const { return m_tiles.data() + static_cast<size_t>(r) * m_columns; }
    bool sameRow(int a, int b) const;
    QRect tileRect(int column, int row, int columns, int rows) const;

    int m_width, m_height, m_columns, m_rows;
    std::vector<uint8_t> m_tiles; // 1 for a changed tile, row by row
    int m_firstRow, m_lastRow;    // the rows that may hold changed tiles; none while first > last
    int m_firstColumn, m_lastColumn;
};
