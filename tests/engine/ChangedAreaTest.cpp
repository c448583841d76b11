#include "engine/ChangedArea.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCapacity = 4096;

struct Taken {
    std::array<QRect, kCapacity> rects;
    int count = 0;
    QRegion region() const {
        QRegion r;
        for (int i = 0; i < count; ++i) r += rects[i];
        return r;
    }
    int64_t area() const {
        int64_t a = 0;
        for (int i = 0; i < count; ++i) a += int64_t{rects[i].width()} * rects[i].height();
        return a;
    }
};

Taken Take(ChangedArea& area, int capacity = kCapacity) {
    Taken t;
    t.count = area.take(t.rects.data(), capacity);
    return t;
}

// The rectangles are inside the picture, disjoint, and in the banded order QRegion::setRects
// takes: rows top down, a row's rectangles of one top and height, left to right, not touching.
void ExpectBanded(const Taken& t, QRect picture) {
    for (int i = 0; i < t.count; ++i) {
        const QRect& r = t.rects[i];
        ASSERT_FALSE(r.isEmpty()) << i;
        ASSERT_TRUE(picture.contains(r)) << i;
        if (i == 0) continue;
        const QRect& p = t.rects[i - 1];
        if (r.top() == p.top()) {
            ASSERT_EQ(r.height(), p.height()) << i;
            ASSERT_GT(r.left(), p.right() + 1) << i; // apart, not touching
        } else {
            ASSERT_GT(r.top(), p.bottom()) << i;
        }
    }
    QRegion set;
    set.setRects(t.rects.data(), t.count);
    EXPECT_EQ(set, t.region());
    int64_t area = 0;
    for (const QRect& r : t.region()) area += int64_t{r.width()} * r.height();
    EXPECT_EQ(area, t.area()) << "rectangles overlap";
}

// Segments at every slant, in, across and far beyond the picture, with reaches of a thin and
// a wide pen: every pixel within reach of a point of the segment (in x and in y) is taken, the
// rectangles are in QRegion's form, and a long slanting line takes far less than its box.
TEST(ChangedArea, SegmentsCoverTheirReach) {
    const QRect picture(0, 0, 300, 200);
    struct Case {
        QPoint a, b;
        int64_t reach;
    };
    const Case cases[] = {
        {{10, 10}, {290, 190}, 2},     {{290, 10}, {10, 190}, 11},
        {{5, 100}, {295, 103}, 2},     {{150, 0}, {152, 199}, 3},
        {{40, 60}, {40, 60}, 6},       {{0, 0}, {299, 0}, 1},
        {{-500, -400}, {800, 600}, 2}, {{-50, 100}, {100, -50}, 4},
        {{310, 50}, {400, 150}, 5},    {{-1000000000, 7}, {1000000000, 190}, 2},
        {{17, 33}, {18, 180}, 0},      {{299, 199}, {260, 120}, 8},
        {{100, 250}, {120, 300}, 3},   {{0, 199}, {299, 198}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x() << "," << c.a.y() << " - " << c.b.x() << ","
                                        << c.b.y() << " reach " << c.reach);
        ChangedArea area(picture.width(), picture.height());
        area.addSegment(c.a, c.b, c.reach);
        const Taken t = Take(area);
        ExpectBanded(t, picture);
        const QRegion region = t.region();
        // Points along the segment, close enough that the squares around them leave no pixel
        // within reach uncovered.
        const double dx = double(c.b.x()) - c.a.x(), dy = double(c.b.y()) - c.a.y();
        const double length = std::max(std::fabs(dx), std::fabs(dy));
        const int steps = static_cast<int>(std::min(length, 4e6)) * 4 + 1;
        int missed = 0, inside = 0;
        for (int s = 0; s <= steps && missed == 0; ++s) {
            const double x = c.a.x() + dx * s / steps, y = c.a.y() + dy * s / steps;
            if (x < -c.reach - 1 || x > picture.width() + c.reach || y < -c.reach - 1 ||
                y > picture.height() + c.reach)
                continue;
            for (int64_t py = std::llround(y) - c.reach; py <= std::llround(y) + c.reach; ++py)
                for (int64_t px = std::llround(x) - c.reach; px <= std::llround(x) + c.reach;
                     ++px) {
                    if (!picture.contains(int(px), int(py)) ||
                        std::fabs(double(px) - x) > c.reach || std::fabs(double(py) - y) > c.reach)
                        continue;
                    ++inside;
                    if (!region.contains(QPoint(int(px), int(py)))) ++missed;
                }
        }
        EXPECT_EQ(missed, 0);
        if (inside == 0) {
            EXPECT_EQ(t.count, 0) << "nothing of it is in the picture";
        }
    }
    // A long slanting thin line takes a small part of its box.
    ChangedArea area(picture.width(), picture.height());
    area.addSegment({10, 10}, {290, 190}, 2);
    EXPECT_LT(Take(area).area(), 280 * 180 / 3);
}

// Boxes cut to the picture, tiles that are alike in neighbouring rows as one band, the whole
// picture, taking that empties the record, and too many rectangles for the caller's room.
TEST(ChangedArea, BoxesWholeAndOverflow) {
    const QRect picture(0, 0, 203, 101); // neither side a whole number of tiles
    constexpr int T = ChangedArea::kTile;
    ChangedArea area(picture.width(), picture.height());
    EXPECT_TRUE(area.isEmpty());
    EXPECT_EQ(Take(area).count, 0);

    area.addBox(-40, -40, 5, 70); // one column of tiles, five rows: one band
    Taken t = Take(area);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.rects[0], QRect(0, 0, T, 5 * T));
    EXPECT_EQ(Take(area).count, 0) << "taking empties the record";

    area.addBox(150, 90, 5000, 5000); // the last, partial tiles
    t = Take(area);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.rects[0], QRect(QPoint(150 / T * T, 90 / T * T), QPoint(202, 100)));

    area.addBox(-9, 300, 50, 400); // below the picture
    area.addBox(204, 0, 300, 50);  // beside it
    EXPECT_TRUE(area.isEmpty());

    area.addWhole();
    t = Take(area);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.rects[0], picture);

    // A chequer of tiles: one rectangle each, more than the room for them gives their bounds.
    for (int y = 0; y < 4; ++y)
        for (int x = y % 2; x < 8; x += 2) area.addBox(x * T, y * T, x * T, y * T);
    t = Take(area);
    EXPECT_EQ(t.count, 16);
    ExpectBanded(t, picture);
    for (int y = 0; y < 4; ++y)
        for (int x = y % 2; x < 8; x += 2) area.addBox(x * T, y * T, x * T, y * T);
    t = Take(area, 15);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.rects[0], QRect(0, 0, 8 * T, 4 * T));
    area.clear();
    area.addBox(1, 1, 1, 1);
    area.clear();
    EXPECT_EQ(Take(area).count, 0);
}

} // namespace
