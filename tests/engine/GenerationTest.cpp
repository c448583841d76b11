/*
 * Checks how the engine starts a figure, picks random patterns, moves nodes and runs a frame. The
 * tests write the fields of the host and the engine directly, call one step and read the fields
 * and the picture back. Expected random values come from reseeding the shared generator and
 * repeating the engine's draws in the same order, so an added, dropped or reordered draw in the
 * engine fails these tests. The frame tests need FormShow first, because NextFrame does nothing
 * before it, and they go through the rig's Frame so that the backlog is counted up before the
 * engine counts it down.
 */
#include "EngineFixture.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A rig at 640 x 480, symmetry IV, lines, running.
struct Running : EngineRig {
    // Order 1 makes a single copy on the whole picture, so the field is 640 x 480. FormShow comes
    // last: it clears the picture and sets the engine running.
    Running() : EngineRig(640, 480) {
        engine->SetSymmetry(1);
        engine->ApplyPreset(fkLines);
        engine->FormShow();
    }
};

TEST(Initialisers, NodesVelocitiesAndDrawers) {
    // The last node follows from the kind and the node count: broken lines end at the count
    // itself, curves at 3 * (count - 1), so 3 nodes give 6, and 8 nodes are held at 9, the last of
    // the ten points.
    struct Case {
        TFigureKind kind;
        int32_t nodes;
        bool filled;
        int32_t lastNode;
        int32_t movedNodes; // nodes 0..movedNodes - 1 get positions and velocities
    } cases[] = {
        {fkLines, 4, false, 1, 2},       {fkBrokenLines, 2, false, 2, 3},
        {fkBrokenLines, 8, false, 8, 9}, {fkCurves, 2, false, 3, 4},
        {fkCurves, 3, false, 6, 7},      {fkCurves, 4, false, 9, 10},
        {fkCurves, 8, false, 9, 10},     {fkTriangles, 4, false, 3, 3},
        {fkTriangles, 4, true, 3, 3},    {fkRectangles, 4, false, 1, 2},
        {fkEllipses, 4, true, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " nodes " << c.nodes);
        Running rig;
        auto& e = *rig.engine;
        rig.host.config.FigurePresets[c.kind].Nodes = c.nodes;
        rig.host.config.FigurePresets[c.kind].Filled = c.filled;
        // Speeds are SpeedMin + Random(SpeedRange), here 7 to 11, which is why the checks below
        // use 7 and 12 as limits.
        e.SpeedMin = 7;
        e.SpeedRange = 5;
        // Marker values that no draw can produce, so an entry still holding them was not touched
        // by the initialiser. They must be set before ApplyPreset, which runs it.
        for (auto& v : e.Velocities) v = {-1000, -1000};
        for (auto& p : e.CurrentShape.Points) p = QPoint(-5000, -5000);
        e.ApplyPreset(c.kind);
        EXPECT_EQ(e.LastNode, c.lastNode);
        for (int i = 0; i < c.movedNodes; ++i) {
            EXPECT_GE(e.Velocities[i].vx, 7);
            EXPECT_LT(e.Velocities[i].vx, 12);
            EXPECT_GE(e.Velocities[i].vy, 7);
            EXPECT_LT(e.Velocities[i].vy, 12);
            EXPECT_GE(e.CurrentShape.Points[i].x(), 0);
            EXPECT_LT(e.CurrentShape.Points[i].x(), e.FieldWidth);
            EXPECT_GE(e.CurrentShape.Points[i].y(), 0);
            EXPECT_LT(e.CurrentShape.Points[i].y(), e.FieldHeight);
        }
        // Curves with 4 or more nodes move all ten, and then there is no following entry to look
        // at.
        if (c.movedNodes < 10) {
            EXPECT_EQ(e.Velocities[c.movedNodes].vx, -1000);
        }
        // A triangle has three moving corners. Unfilled, point 3 repeats point 0 to close the
        // outline; filled, the fourth point is not written at all.
        if (c.kind == fkTriangles) {
            EXPECT_EQ(e.Velocities[3].vx, -1000) << "velocity 3 is left as it was";
            if (c.filled)
                EXPECT_EQ(e.CurrentShape.Points[3], QPoint(-5000, -5000));
            else
                EXPECT_EQ(e.CurrentShape.Points[3], e.CurrentShape.Points[0]);
        }
        EXPECT_NE(e.DrawShapeProc, nullptr);
    }
}

// Broken lines use every node count the shape's ten points can hold; only a count beyond
// them is kept inside.
TEST(Initialisers, BrokenLinesTakeEveryCountTheShapeHolds) {
    // Pairs of configured count and expected last node. The count is clamped to 0..9: 10 becomes 9
    // and -4 becomes 0, which still leaves one node to initialise.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1},  {2, 2}, {8, 8},
                                                 {9, 9}, {10, 9}, {-4, 0}};
    for (auto [nodes, last] : cases) {
        SCOPED_TRACE(nodes);
        Running rig;
        auto& e = *rig.engine;
        rig.host.config.FigurePresets[fkBrokenLines].Nodes = nodes;
        rig.host.config.FigurePresets[fkBrokenLines].Closed = 1;
        e.SpeedMin = 3;
        e.SpeedRange = 4;
        // Building the rig has already used the generator, so the seed is set directly before the
        // call whose draws are counted.
        RandSeed(8);
        e.ApplyPreset(fkBrokenLines);
        EXPECT_EQ(e.LastNode, last);
        // Velocities of nodes 0..last, then their positions, and nothing else is drawn.
        const int32_t after = Random(1000000);
        // Replays the draws: with last node 2 that is six for velocities and six for positions, x
        // before y. If the engine drew one more or one less, the next value would differ from the
        // one kept in after.
        RandSeed(8);
        for (int i = 0; i < 2 * (last + 1); ++i) Random(4);
        for (int i = 0; i < 2 * (last + 1); ++i) Random(i % 2 ? e.FieldHeight : e.FieldWidth);
        EXPECT_EQ(Random(1000000), after);
        // Drawn through point last and, closed, back to point 0.
        TFigureShape s{};
        s.Kind = fkBrokenLines;
        // A zigzag between y = 100 and y = 300 keeps the segment to the first unused point apart
        // from the lines that are drawn.
        for (int i = 0; i < 10; ++i) s.Points[i] = QPoint(20 + 60 * i, i % 2 ? 300 : 100);
        e.SetPenColor(0x02FFFFFF);
        e.DrawBrokenLines(s);
        // With last node 2 the closing line runs from (140, 100) to (20, 100). Its middle (80,
        // 100) must be lit, while the two other segments meet far below at (80, 300).
        const QPoint mid = (s.Points[last] + s.Points[0]) / 2; // on the closing line
        // With a single point the middle is the point itself, and there is no closing line to
        // test.
        if (last > 0) {
            EXPECT_NE(rig.picture.pixel(mid) & 0xFFFFFF, 0u);
        }
        // For last node 2 the middle of the segment to point 3 is (170, 200), which has to stay
        // black. Point 9 has no successor.
        if (last < 9) {
            const QPoint beyond = (s.Points[last] + s.Points[last + 1]) / 2;
            EXPECT_EQ(rig.picture.pixel(beyond) & 0xFFFFFF, 0u);
        }
    }
}

TEST(Initialisers, DrawOrderVelocitiesThenPositions) {
    Running rig;
    auto& e = *rig.engine;
    e.SpeedMin = 3;
    e.SpeedRange = 9;
    RandSeed(1234);
    e.SelectFigure(fkBrokenLines); // Nodes 4 from the preset loaded above: nodes 0..4
    // The same seed again, so the loops below draw the values SelectFigure has just used. All
    // velocities come before the first position; mixing them per node would change every figure a
    // seed gives.
    RandSeed(1234);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(e.Velocities[i].vx, 3 + Random(9));
        EXPECT_EQ(e.Velocities[i].vy, 3 + Random(9));
    }
    for (int i = 0; i <= 4; ++i) {
        // x and y are drawn in separate statements because C++ does not fix the order in which the
        // arguments of one call are evaluated.
        const int32_t x = Random(e.FieldWidth);
        const int32_t y = Random(e.FieldHeight);
        EXPECT_EQ(e.CurrentShape.Points[i], QPoint(x, y)) << i;
    }
}

TEST(SelectFigure, ColourRangeFromGradations) {
    // The range is 128 divided by the gradations without the fraction: 32 gives 4 and 2 gives 64.
    // Zero and negative counts must not reach the division and give 4, as 32 does.
    const std::pair<int32_t, int32_t> cases[] = {{32, 4}, {2, 64}, {16, 8}, {0, 4}, {-3, 4}};
    for (auto [gradations, range] : cases) {
        Running rig;
        rig.host.config.FigurePresets[fkRectangles].Gradations = gradations;
        rig.engine->ApplyPreset(fkRectangles);
        EXPECT_EQ(rig.engine->ColorRange, range) << gradations;
    }
}

TEST(SelectFigure, TakesTheRowAndClearsTrail) {
    Running rig;
    auto& e = *rig.engine;
    rig.host.config.FigurePresets[fkCurves].Trail = 7;
    // Something has to be on the picture first, otherwise the check for a black picture after
    // SelectFigure would prove nothing.
    for (int i = 0; i < 5; ++i) rig.Frame();
    EXPECT_GT(CountNonBlack(rig.picture), 0);
    e.SelectFigure(fkCurves);
    EXPECT_EQ(e.Kind, fkCurves);
    EXPECT_EQ(e.CurrentPreset.Trail, 7);
    EXPECT_EQ(e.TrailIndex, 0);
    EXPECT_EQ(CountNonBlack(rig.picture), 0);
    // Kind -1 marks an empty ring entry, so no shape of the previous figure is left in the trail.
    for (const auto& t : e.TrailRing) EXPECT_EQ(t.Kind, -1);
    // A kind without a preset row is refused.
    e.SelectFigure(6);
    e.SelectFigure(-1);
    EXPECT_EQ(e.Kind, fkCurves);
}

// Start's settings come from the configured figure's own row, whichever row was selected
// last (a random pattern's, after a session with alternation).
TEST(ApplySettings, UsesTheConfiguredFiguresRow) {
    Running rig;
    auto& e = *rig.engine;
    auto& cfg = rig.host.config;
    // The two rows differ in fill and gradations, so the result shows which one was used: the
    // leading 1 comes back as Filled and the closing 30 as Gradations.
    cfg.FigurePresets[fkTriangles] = {1, 0, {0, 0}, 5, 4, 30};
    cfg.FigurePresets[fkRectangles] = {0, 1, {0, 0}, 7, 2, 2};
    cfg.FigureKind = fkTriangles;
    cfg.Symmetry = 6;
    cfg.Overlap = 12;
    e.SelectFigure(fkRectangles); // another kind's row was selected last
    // Wrong values on purpose: ApplySettings has to overwrite both from the triangles' row.
    e.Filled = false;
    e.Gradations = 3;
    e.ApplySettings();
    EXPECT_EQ(e.SymmetryOrder, 6);
    EXPECT_EQ(e.Copies, 10);
    EXPECT_EQ(e.Overlap, 12);
    EXPECT_TRUE(e.Filled);
    EXPECT_EQ(e.Gradations, 30);
    // 128 / 30 is 4.27, cut to 4; the rectangles' row with 2 gradations would have given 64.
    EXPECT_EQ(e.ColorRange, 4);
    EXPECT_EQ(e.Kind, fkTriangles);
    // The slope is (30 - Overlap) / 30 of the cotangent, and 30 - 12 is 18.
    EXPECT_EQ(e.WedgeSlope, 18.0L * e.WedgeCot / 30.0L);
}

TEST(ChooseRandomPattern, DrawsInTheListedOrder) {
    for (uint64_t seed : {1u, 2u, 3u, 99u, 2024u}) {
        Running rig;
        auto& e = *rig.engine;
        // Kind and node count must be kept before the call: the kind decides whether a second draw
        // is made, and the count survives for kinds that draw none.
        const TFigureKind before = e.Kind;
        const int32_t nodesBefore = e.Nodes;
        RandSeed(seed);
        e.ChooseRandomPattern();
        RandSeed(seed);
        // From here on the expected values repeat the engine's draws one by one. The conditional
        // draws matter as much as the fixed ones, since each one made or skipped shifts all that
        // follow.
        const int32_t order = Random(8) + 3;
        const int32_t overlap = Random(31);
        bool filled = Random(3) == 2;
        TFigureKind kind = Random(6);
        // A repeated kind is drawn again just once, so the same kind can still come up twice
        // running, in about 1 of 36 patterns.
        if (kind == before) kind = Random(6);
        // Filled shapes of the kinds above 2 get 16 to 32 gradations, the rest 2 to 32.
        const int32_t gradations = (filled && kind > 2) ? Random(17) + 16 : Random(31) + 2;
        int32_t nodes = nodesBefore;
        if (kind == fkBrokenLines) nodes = Random(7) + 2;
        if (kind == fkCurves) nodes = Random(3) + 2;
        // Ellipses become filled after the gradations are drawn. One that the fill draw left
        // unfilled therefore keeps the wider range and may have fewer than 16.
        if (kind == fkEllipses) filled = true;
        const bool closed = Random(3) != 2;
        EXPECT_EQ(e.SymmetryOrder, order);
        EXPECT_EQ(e.Overlap, overlap);
        EXPECT_EQ(e.Kind, kind);
        EXPECT_EQ(e.Filled, filled);
        EXPECT_EQ(e.Gradations, gradations);
        EXPECT_EQ(e.Nodes, nodes);
        EXPECT_EQ(e.Closed, closed);
        // The random pattern leaves the configuration alone.
        EXPECT_EQ(rig.host.config.Symmetry, 3);
        EXPECT_EQ(rig.host.config.FigureKind, 0);
    }
}

TEST(ChooseRandomPattern, RangesOverManyDraws) {
    Running rig;
    auto& e = *rig.engine;
    RandSeed(5);
    std::set<int32_t> orders, kinds;
    bool ellipseGradationsBelow16 = false;
    for (int i = 0; i < 3000; ++i) {
        e.ChooseRandomPattern();
        orders.insert(e.SymmetryOrder);
        kinds.insert(e.Kind);
        ASSERT_GE(e.SymmetryOrder, 3);
        ASSERT_LE(e.SymmetryOrder, 10);
        ASSERT_GE(e.Overlap, 0);
        ASSERT_LE(e.Overlap, 30);
        ASSERT_GE(e.Gradations, 2);
        ASSERT_LE(e.Gradations, 32);
        if (e.Kind == fkEllipses) {
            ASSERT_TRUE(e.Filled);
            ellipseGradationsBelow16 |= e.Gradations < 16;
        }
        if ((e.Kind == fkTriangles || e.Kind == fkRectangles) && e.Filled) {
            ASSERT_GE(e.Gradations, 16);
        }
        if (e.Kind == fkBrokenLines) {
            ASSERT_TRUE(e.Nodes >= 2 && e.Nodes <= 8);
        }
        if (e.Kind == fkCurves) {
            ASSERT_TRUE(e.Nodes >= 2 && e.Nodes <= 4);
        }
    }
    // Orders 3 to 10 make eight values and kinds 0 to 5 make six; 3000 patterns are plenty for
    // each to turn up.
    EXPECT_EQ(orders.size(), 8u);
    EXPECT_EQ(kinds.size(), 6u);
    EXPECT_TRUE(ellipseGradationsBelow16) << "ellipses not filled by the draw get 2..32";
}

TEST(MoveNodes, BoundsOfTheRectangularField) {
    Running rig;
    auto& e = *rig.engine;
    // Order 3 has no wedge, so the plain bounds of the rectangle apply.
    e.SetSymmetry(3);
    const int fw = e.FieldWidth, fh = e.FieldHeight;
    e.SpeedMin = 3;
    e.SpeedRange = 4;
    // A node moves first and is tested afterwards. From fw - 5 a step of 5 lands on the bound and
    // passes, while 6 lands one beyond it and turns the node left. The cases share one engine, so
    // a false after a true also shows that each move clears Bounced.
    struct Case {
        QPoint from;
        TVelocity v;
        bool bounced;
        int sx, sy; // expected sign of the new velocity (0: unchanged)
    } cases[] = {
        {{fw - 5, 10}, {5, 0}, false, 0, 0},  // x = FieldWidth is inside
        {{fw - 5, 10}, {6, 0}, true, -1, 0},  // beyond the right bound
        {{5, 10}, {-6, 0}, true, 1, 0},       // left of 0
        {{10, 0}, {0, 0}, false, 0, 0},       // y = 0 is inside
        {{10, 3}, {0, -4}, true, 0, 1},       // above the top
        {{10, fh - 1}, {0, 2}, false, 0, -1}, // bottom turns without a bounce
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y());
        e.CurrentShape.Points[0] = c.from;
        e.Velocities[0] = c.v;
        e.MoveNodes(0);
        EXPECT_EQ(e.CurrentShape.Points[0], c.from + QPoint(c.v.vx, c.v.vy)) << "not moved back";
        EXPECT_EQ(e.Bounced, c.bounced);
        // A turned component is a fresh random speed of 3 to 6 with the expected sign, not the old
        // speed reversed.
        auto check = [](int sign, int32_t now, int32_t was) {
            if (sign == 0)
                EXPECT_EQ(now, was);
            else {
                EXPECT_GE(sign * now, 3);
                EXPECT_LT(sign * now, 7);
            }
        };
        check(c.sx, e.Velocities[0].vx, c.v.vx);
        check(c.sy, e.Velocities[0].vy, c.v.vy);
    }
}

TEST(MoveNodes, WedgeBounds) {
    EngineRig rig(1024, 768);
    auto& e = *rig.engine;
    // Overlap 0 gives the slope its full cotangent, so the slanted bound is the exact 45 degree
    // line.
    e.SetOverlap(0);
    e.SetSymmetry(5); // VIII: 45 degree wedge, slope 1 (cot 45)
    const int fw = e.FieldWidth, fh = e.FieldHeight;
    e.SpeedMin = 2;
    e.SpeedRange = 2;
    // A point on the slanted bound (D = 0 up to rounding of cot 45) does not bounce; one
    // pixel below it does, turning right and up.
    const int x = fw - 100;
    const int yOn = fh - 100 - 1; // safely on or above the line y = FH - (FW - x)
    e.CurrentShape.Points[0] = QPoint(x, yOn);
    // With zero velocity the node stays put, and any speed seen afterwards comes from the bounce.
    e.Velocities[0] = {0, 0};
    e.MoveNodes(0);
    EXPECT_FALSE(e.Bounced);
    // At x = 412 the line lies at y = 284. The node at 283 above passed, this one at 286 is below
    // and must turn.
    e.CurrentShape.Points[0] = QPoint(x, fh - 100 + 2);
    e.Velocities[0] = {0, 0};
    e.MoveNodes(0);
    EXPECT_TRUE(e.Bounced);
    EXPECT_GT(e.Velocities[0].vx, 0);
    EXPECT_LT(e.Velocities[0].vy, 0);
    // Above FieldHeight - FieldWidth: pushed down.
    e.CurrentShape.Points[0] = QPoint(fw - 1, fh - fw - 1);
    // The node stands at (511, -129), one above the limit 384 - 512 = -128.
    e.Velocities[0] = {0, 0};
    e.MoveNodes(0);
    EXPECT_TRUE(e.Bounced);
    EXPECT_GT(e.Velocities[0].vy, 0);
    // In the wedge no bottom test of the rectangle is made.
    e.CurrentShape.Points[0] = QPoint(fw, fh);
    e.Velocities[0] = {0, 0};
    e.MoveNodes(0);
    EXPECT_FALSE(e.Bounced);
}

TEST(MoveNodes, ClosedTriangleFollowsNodeZero) {
    Running rig;
    auto& e = *rig.engine;
    e.ApplyPreset(fkTriangles);
    // Moves nodes 0 to 3, yet point 3 has no movement of its own: it takes point 0's new place,
    // which keeps the outline closed.
    e.MoveNodes(e.LastNode);
    EXPECT_EQ(e.CurrentShape.Points[3], e.CurrentShape.Points[0]);
}

TEST(NextFrame, NotRunningDoesNothing) {
    EngineRig rig;
    rig.engine->SetSymmetry(1);
    rig.engine->ApplyPreset(fkLines);
    // FormShow was not called, so even a waiting buffer is left uncounted and the colours do not
    // advance.
    rig.host.backlog = 1;
    rig.engine->NextFrame();
    EXPECT_EQ(rig.host.backlog, 1);
    EXPECT_EQ(rig.host.messages, 0);
    EXPECT_EQ(rig.engine->ColorChannels[0], 128);
}

TEST(NextFrame, BacklogDropsFrames) {
    Running rig;
    const QImage before = rig.picture.copy();
    // Five waiting buffers are too many, so the frame is counted off without being drawn and the
    // queue shrinks. Four is the largest backlog that is still drawn.
    rig.host.backlog = 5;
    rig.engine->NextFrame();
    EXPECT_EQ(rig.host.backlog, 4);
    EXPECT_EQ(rig.host.messages, 0);
    EXPECT_EQ(rig.picture, before);
    rig.engine->NextFrame(); // 4: drawn
    EXPECT_EQ(rig.host.backlog, 3);
    EXPECT_EQ(rig.host.messages, 1);
    EXPECT_EQ(rig.host.repaints, 1);
    EXPECT_NE(rig.picture, before);
}

TEST(NextFrame, AlternationChangesPatternOnlyUnnested) {
    Running rig;
    auto& e = *rig.engine;
    rig.host.alternation = true;
    rig.host.config.PatternTime = 2;
    // The limit is 2 s x 30 = 60 ticks, so 61 means a change is due. In a nested call the frame is
    // skipped and the ticks stay, which leaves the change to the outer call.
    rig.host.ticks = 61;
    rig.host.backlog = 2; // nested
    e.NextFrame();
    EXPECT_EQ(rig.host.backlog, 1);
    EXPECT_EQ(rig.host.ticks, 61);
    EXPECT_EQ(e.SymmetryOrder, 1);
    EXPECT_EQ(rig.host.messages, 0);
    e.NextFrame(); // unnested: a new random pattern, then the frame
    EXPECT_EQ(rig.host.ticks, 0);
    // The rig starts at order 1 and random patterns use 3 or more, so this alone proves the
    // change.
    EXPECT_GE(e.SymmetryOrder, 3);
    EXPECT_EQ(rig.host.messages, 1);
    EXPECT_EQ(rig.host.backlog, 0);
    // At exactly the display time nothing changes yet.
    rig.host.ticks = 59;
    const int32_t order = e.SymmetryOrder;
    rig.Frame(); // counts to 60, which is not beyond 2 s x 30
    EXPECT_EQ(rig.host.ticks, 60);
    EXPECT_EQ(e.SymmetryOrder, order);
}

TEST(NextFrame, LineWidth) {
    struct Case {
        bool fixed;
        // Without a fixed width the crossings set the width, capped at the maximum: 7 stays 7 and
        // 26 becomes 10. With it the maximum is used whatever the crossings are.
        int32_t crossings, maxWidth, width;
    } cases[] = {{false, 0, 10, 0},   {false, 7, 10, 7}, {false, 10, 10, 10},
                 {false, 26, 10, 10}, {true, 3, 12, 12}, {true, 0, 1, 1}};
    for (const auto& c : cases) {
        Running rig;
        rig.host.fixedWidth = c.fixed;
        rig.host.crossings = c.crossings;
        rig.host.maxWidth = c.maxWidth;
        rig.Frame();
        EXPECT_EQ(rig.engine->CurrentShape.Width, c.width);
        EXPECT_EQ(rig.engine->CurrentShape.Kind, fkLines);
    }
}

TEST(NextFrame, AgitationByLevel) {
    Running rig;
    auto& e = *rig.engine;
    rig.host.config.FigurePresets[fkBrokenLines].Nodes = 8;
    e.ApplyPreset(fkBrokenLines);
    e.SetSensitivity(4); // threshold 20
    // Clears speeds and the bounce flag so that a nonzero speed can come from agitation alone.
    // From (100, 100) even the fastest loud step of 81 stays inside the field.
    auto reset = [&] {
        for (int i = 0; i < 10; ++i) e.CurrentShape.Points[i] = QPoint(100, 100);
        for (auto& v : e.Velocities) v = {0, 0};
        e.Bounced = false;
    };
    auto changed = [&] {
        int n = 0;
        for (int i = 0; i <= e.LastNode; ++i)
            n += e.Velocities[i].vx != 0 || e.Velocities[i].vy != 0;
        return n;
    };
    // Quiet: nothing changes.
    reset();
    // With threshold 20, levels to 20 are quiet, 21 to 40 lively and from 41 loud.
    rig.host.level = 20;
    rig.Frame();
    EXPECT_EQ(changed(), 0);
    // Lively: exactly one node.
    reset();
    rig.host.level = 40;
    rig.Frame();
    EXPECT_EQ(changed(), 1);
    // Loud: every node, and the sign odds switch on the first loud frame.
    reset();
    rig.host.level = 41;
    // The quiet and lively frames before must not have touched the countdown or the odds.
    ASSERT_EQ(e.SignCountdown, 0);
    ASSERT_EQ(e.SignOdds, 5);
    rig.Frame();
    EXPECT_EQ(changed(), e.LastNode + 1);
    EXPECT_EQ(e.SignCountdown, 50);
    EXPECT_EQ(e.SignOdds, 4);
    // Loud speeds run from the level to one less than twice the level, 41 to 81, with either sign.
    for (int i = 0; i <= e.LastNode; ++i) {
        EXPECT_GE(std::abs(e.Velocities[i].vx), 41);
        EXPECT_LT(std::abs(e.Velocities[i].vx), 82);
    }
    // The level is still loud, so these frames take the countdown from 50 to 0 with the odds
    // unchanged; the next loud frame switches them back.
    for (int i = 0; i < 50; ++i) {
        reset();
        rig.Frame();
    }
    EXPECT_EQ(e.SignCountdown, 0);
    EXPECT_EQ(e.SignOdds, 4);
    reset();
    rig.Frame();
    EXPECT_EQ(e.SignOdds, 5);
    // After a bounce even a loud frame changes nothing.
    reset();
    // The flag left by the previous move blocks agitation, so a node that has just turned keeps
    // its new direction.
    e.Bounced = true;
    rig.Frame();
    EXPECT_EQ(changed(), 0);
}

TEST(NextFrame, LoudSignsAreMostlyPositive) {
    EngineRig rig(2000, 2000); // large enough that no node reaches a bound
    auto& e = *rig.engine;
    e.SetSymmetry(1);
    e.ApplyPreset(fkLines);
    e.FormShow();
    rig.host.level = 200;
    RandSeed(77);
    int negative = 0, total = 0;
    for (int i = 0; i < 400; ++i) {
        // A set flag would suppress new speeds, and without the return to the centre steps of 200
        // to 399 would soon reach a bound.
        e.Bounced = false;
        for (auto& p : e.CurrentShape.Points) p = QPoint(1000, 1000);
        rig.Frame();
        for (int n = 0; n <= 1; ++n) {
            negative += (e.Velocities[n].vx < 0) + (e.Velocities[n].vy < 0);
            total += 2;
        }
    }
    // Odds 1 in 5 and 1 in 4 in turn: about 22 %.
    ASSERT_FALSE(e.Bounced);
    // Two nodes with two components over 400 frames make 1600 signs. About 360 negative ones are
    // expected, and the limits are 240 and 480.
    EXPECT_GT(negative, total * 3 / 20);
    EXPECT_LT(negative, total * 3 / 10);
}

TEST(NextFrame, SameSeedSamePictures) {
    auto run = [](uint64_t seed) {
        Running rig;
        rig.host.config.FigurePresets[fkCurves] = {0, 1, {0, 0}, 20, 4, 8};
        rig.host.config.Symmetry = 10;
        rig.host.config.FigureKind = fkCurves;
        rig.engine->ApplyPreset(fkCurves);
        // Seeded after the rig's own draws, so equal pictures also need ApplySettings to replace
        // the starting nodes drawn before it.
        RandSeed(seed);
        rig.engine->ApplySettings();
        for (int i = 0; i < 60; ++i) {
            // 37 and 60 share no factor, so the 60 frames pass through each level from 2 to 61
            // once.
            rig.host.level = 2 + (i * 37) % 60;
            rig.host.crossings = i % 12;
            rig.Frame();
        }
        return rig.picture.copy();
    };
    const QImage a = run(11), b = run(11), c = run(12);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_GT(CountNonBlack(a), 0);
}

} // namespace
