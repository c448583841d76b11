/*
 * Marks the tiles that boxes and segments touch in a byte grid and later turns the marks into
 * rectangles. Segments and the whole picture go through addBox, which cuts to the picture, sets
 * the bytes and widens the bounds of marked rows and columns. Reading, comparing and clearing stay
 * inside those bounds, so their cost follows the extent of the changes, and a marked tile outside
 * them would be neither reported nor reset.
 */
#include "engine/ChangedArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds up so that a partial tile at the edge counts: 100 pixels give 115 / 16 = 7 tiles.
int TilesFor(int pixels) {
    return pixels > 0 ? (pixels + ChangedArea::kTile - 1) / ChangedArea::kTile : 0;
}

} // namespace

ChangedArea::ChangedArea(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_columns(TilesFor(width)),
      m_rows(TilesFor(height)), m_tiles(static_cast<size_t>(m_columns) * m_rows, 0) {
    // First above last is the empty state that isEmpty tests.
    m_firstRow = m_firstColumn = 1;
    m_lastRow = m_lastColumn = 0;
}

void ChangedArea::addBox(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // Cutting comes before the division, so tile indices are never negative and stay inside the
    // grid; a picture without pixels always leaves by the return below.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, m_width - 1);
    bottom = std::min<int64_t>(bottom, m_height - 1);
    if (left > right || top > bottom) return; // wholly outside the picture
    const int c0 = static_cast<int>(left / kTile), c1 = static_cast<int>(right / kTile);
    const int r0 = static_cast<int>(top / kTile), r1 = static_cast<int>(bottom / kTile);
    for (int r = r0; r <= r1; ++r) std::memset(row(r) + c0, 1, static_cast<size_t>(c1 - c0 + 1));
    // The bounds of an empty area are placeholders and must be replaced, not merged with.
    if (isEmpty()) {
        m_firstRow = r0;
        m_lastRow = r1;
        m_firstColumn = c0;
        m_lastColumn = c1;
    } else {
        m_firstRow = std::min(m_firstRow, r0);
        m_lastRow = std::max(m_lastRow, r1);
        m_firstColumn = std::min(m_firstColumn, c0);
        m_lastColumn = std::max(m_lastColumn, c1);
    }
}

// Tile row by tile row: the part of the segment whose y lies within reach of the row's band,
// widened by the reach in x. A long slanting line then marks a few tiles in each row it
// crosses rather than its whole box.
void ChangedArea::addSegment(QPoint a, QPoint b, int64_t reach) {
    const int64_t top = std::max<int64_t>(std::min(a.y(), b.y()) - reach, 0);
    const int64_t bottom = std::min<int64_t>(std::max(a.y(), b.y()) + reach, m_height - 1);
    if (top > bottom) return; // above or below the picture
    const double ax = a.x(), ay = a.y();
    const double dx = double(b.x()) - ax, dy = double(b.y()) - ay;
    for (int64_t r = top / kTile; r <= bottom / kTile; ++r) {
        int64_t left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
        if (dy != 0) {
            // The segment's stretch with y in the band widened by the reach.
            double t0 = (double(r * kTile - reach) - ay) / dy;
            double t1 = (double(r * kTile + kTile - 1 + reach) - ay) / dy;
            if (t0 > t1) std::swap(t0, t1);
            // Rows that only the reach touches collapse onto the nearer end point. From (0,0) to
            // (160,160) with reach 2, row 1 gets t 14/160 to 33/160, so x 14 to 33, widened to 12
            // to 35: columns 0 to 2.
            t0 = std::clamp(t0, 0.0, 1.0);
            t1 = std::clamp(t1, 0.0, 1.0);
            const double x0 = ax + dx * t0, x1 = ax + dx * t1;
            left = static_cast<int64_t>(std::floor(std::min(x0, x1)));
            right = static_cast<int64_t>(std::ceil(std::max(x0, x1)));
        }
        addBox(left - reach, r * kTile, right + reach, r * kTile + kTile - 1);
    }
}

void ChangedArea::addWhole() {
    addBox(0, 0, m_width - 1, m_height - 1);
}

bool ChangedArea::sameRow(int a, int b) const {
    return std::memcmp(row(a) + m_firstColumn, row(b) + m_firstColumn,
                       static_cast<size_t>(m_lastColumn - m_firstColumn + 1)) == 0;
}

// The last column and row may be cut: at width 100, column 6 starts at 96 and is 4 wide.
QRect ChangedArea::tileRect(int column, int r, int columns, int rows) const {
    const int x = column * kTile, y = r * kTile;
    return QRect(x, y, std::min(columns * kTile, m_width - x),
                 std::min(rows * kTile, m_height - y));
}

int ChangedArea::take(QRect* rects, int capacity) {
    if (isEmpty() || capacity < 1) {
        clear();
        return 0;
    }
    int count = 0;
    int bandFirst = 0, bandRows = 0; // the rectangles of the band the last row went to
    bool overflow = false;
    for (int r = m_firstRow; r <= m_lastRow && !overflow; ++r) {
        const uint8_t* tiles = row(r);
        // A row without marks leaves bandRows at 0, so the row after it starts a new band.
        if (bandRows > 0 && sameRow(r, r - 1)) {
            ++bandRows;
            // The height is worked out afresh from the band's first row, so a band ending in the
            // cut bottom row stays inside the picture.
            for (int i = bandFirst; i < count; ++i)
                rects[i].setHeight(tileRect(0, r - bandRows + 1, 1, bandRows).height());
            continue;
        }
        bandFirst = count;
        for (int c = m_firstColumn; c <= m_lastColumn; ++c) {
            if (!tiles[c]) continue;
            const int first = c;
            while (c + 1 <= m_lastColumn && tiles[c + 1]) ++c;
            if (count == capacity) {
                overflow = true;
                break;
            }
            rects[count++] = tileRect(first, r, c - first + 1, 1);
        }
        bandRows = count > bandFirst ? 1 : 0;
    }
    // The bounds replace the partial list; capacity is at least 1 here, so rects[0] exists.
    if (overflow) {
        rects[0] = tileRect(m_firstColumn, m_firstRow, m_lastColumn - m_firstColumn + 1,
                            m_lastRow - m_firstRow + 1);
        count = 1;
    }
    clear();
    return count;
}

void ChangedArea::clear() {
    if (!isEmpty()) {
        for (int r = m_firstRow; r <= m_lastRow; ++r)
            std::memset(row(r) + m_firstColumn, 0,
                        static_cast<size_t>(m_lastColumn - m_firstColumn + 1));
    }
    m_firstRow = m_firstColumn = 1;
    m_lastRow = m_lastColumn = 0;
}
