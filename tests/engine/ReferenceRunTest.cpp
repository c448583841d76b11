// A seeded run of the engine against a step-by-step model of the motion rules, written out
// here on its own: the node field, the wedge, the initialisers, agitation with the sign odds,
// the bounces, the random patterns and the colour walk draw from the one generator in a
// fixed order, so any draw taken out of turn shows as a different node, velocity or colour.
#include "EngineFixture.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs each figure case through a plain model of the motion and compares the engine with it frame
// by frame. Symmetry, Preset, Select and Settings fix the field, the moving nodes and their
// starting values; Frame then agitates, moves and recolours. The bounced flag set by one Move
// holds back agitation in the next Frame. The engine's whole run is recorded first, then the
// generator is reseeded and the same calls are repeated on the model, so a changed call order on
// one side needs the same change on the other.
struct Model {
    // Held by reference, like alternation: the test builds the model before it fills in the
    // configuration, and the later values must be seen.
    const TConfigRecord& cfg;
    const bool& alternation;
    int32_t W, H;
    int32_t kind = -1;
    TFigurePreset preset{};
    bool filled = false, closed = false;
    int32_t nodes = 0, gradations = 0;
    int32_t order = 0, copies = 1, fw, fh;
    long double cot = 0, slope = 0;
    int32_t overlap = 0;
    int32_t level = -1, threshold = 5;
    int32_t x[10] = {}, y[10] = {}, vx[10] = {}, vy[10] = {};
    int32_t last = 0, curveLast = 0;
    int32_t speedMin = 2, speedRange = 2, signOdds = 5, countdown = 0;
    bool bounced = false;
    int32_t channel[3] = {128, 100, 64}, step[3] = {10, 10, 10}, colorRange = 32;

    Model(const TConfigRecord& c, const bool& alt, int32_t w, int32_t h)
        : cfg(c), alternation(alt), W(w), H(h), fw(w / 2 + 2), fh(h / 2 + 2) {
        Sensitivity(7);
    }

    void Sensitivity(int32_t p) {
        static const int32_t table[] = {50, 40, 30, 20, 15, 10, 5};
        if (p == level) return;
        level = p;
        if (p >= 1 && p <= 7) threshold = table[p - 1];
    }
    void Overlap(int32_t v) {
        overlap = v;
        slope = (30 - v) * cot / 30;
    }
    void Symmetry(int32_t o) {
        // Degrees by order, 180 / (order - 1) in whole degrees from order 4: order 8 gives 26 and
        // order 9 gives 22.
        static const int32_t wedge[] = {0, 0, 0, 0, 60, 45, 36, 30, 26, 22, 20};
        if (o == order) return;
        order = o;
        if (o == 1) {
            fw = W, fh = H, copies = 1;
        } else if (o == 2) {
            fw = W >> 1, fh = H, copies = 2;
        } else if (o >= 3 && o <= 10) {
            fw = W >> 1, fh = H >> 1;
            if (o >= 4) {
                const long double a = wedge[o] * (3.141592653589793238462643383279502884L / 180);
                cot = std::cos(a) / std::sin(a);
                // The new cotangent leaves slope out of date, so the current overlap is applied
                // again.
                Overlap(overlap);
            }
            copies = o == 3 ? 4 : 2 * (o - 1);
        }
    }
    int32_t Speed() { return speedMin + Random(speedRange); }
    void Init(int32_t n) {
        // The velocities of all nodes are drawn before any position, vx before vy; merging the two
        // loops would hand the draws to different nodes.
        for (int i = 0; i <= n; ++i) vx[i] = Speed(), vy[i] = Speed();
        for (int i = 0; i <= n; ++i) x[i] = Random(fw), y[i] = Random(fh);
    }
    void Select(int32_t k) {
        kind = k;
        preset = cfg.FigurePresets[k];
        switch (k) {
        case fkBrokenLines:
            Init(nodes), last = nodes;
            break;
        case fkCurves:
            curveLast = nodes == 2 ? 3 : nodes == 3 ? 6 : 9;
            Init(curveLast), last = curveLast;
            break;
        case fkTriangles:
            // Three corners are drawn but four nodes move: node 3 starts with whatever velocity it
            // already had.
            Init(2), last = 3;
            if (!filled) x[3] = x[0], y[3] = y[0];
            break;
        default:
            Init(1), last = 1;
        }
        colorRange = gradations > 0 ? 128 / gradations : 4;
    }
    void Preset(int32_t k) {
        const TFigurePreset& p = cfg.FigurePresets[k];
        nodes = p.Nodes, filled = p.Filled, closed = p.Closed, gradations = p.Gradations;
        Select(k);
    }
    void Settings() {
        Symmetry(cfg.Symmetry);
        // These come from the copy the last Select took, not from the current configuration row,
        // so they must be read before Select replaces that copy.
        filled = preset.Filled, closed = preset.Closed, nodes = preset.Nodes;
        gradations = preset.Gradations;
        Select(cfg.FigureKind);
        Overlap(cfg.Overlap);
    }
    void RandomPattern() {
        Symmetry(Random(8) + 3);
        Overlap(Random(31));
        filled = Random(3) == 2;
        int32_t k = Random(6);
        if (k == kind) k = Random(6);
        // Just one of the two draws is taken, and filled is tested before ellipses force it to
        // true, so an ellipse whose fill draw was not 2 uses the second range.
        gradations = filled && k > 2 ? Random(17) + 16 : Random(31) + 2;
        if (k == fkBrokenLines) nodes = Random(7) + 2;
        if (k == fkCurves) nodes = Random(3) + 2;
        if (k == fkEllipses) filled = true;
        closed = Random(3) != 2;
        Select(k);
    }
    int32_t Component(int32_t odds) {
        const bool negative = Random(odds) == 0;
        const int32_t m = Speed();
        return negative ? -m : m;
    }
    void Move() {
        bounced = false;
        for (int i = 0; i <= last; ++i) {
            x[i] += vx[i];
            // The position is not pulled back: a node past an edge turns but may stay outside for
            // some frames, taking a new draw in each.
            if (x[i] > fw) vx[i] = -Speed(), bounced = true;
            if (x[i] < 0) vx[i] = Speed(), bounced = true;
            y[i] += vy[i];
            if (copies > 4) {
                if (y[i] < fh - fw) vy[i] = Speed(), bounced = true;
                // Signed height below the slanted line through (fw, fh), cut to a whole number
                // before the test. With fw 512, fh 384 and slope 0.577 the line meets x = 0 at
                // about 88.4: y = 89 gives 0.6, cut to 0, and passes, while y = 90 gives 1.6, cut
                // to 1, and turns the node.
                const long double d = y[i] - x[i] * slope - fh + fw * slope;
                if (static_cast<int64_t>(d) > 0) {
                    vx[i] = Speed();
                    vy[i] = -Speed();
                    bounced = true;
                }
            } else {
                if (y[i] < 0) vy[i] = Speed(), bounced = true;
                // Unlike the other edges, this one leaves bounced alone, so turning here does not
                // by itself hold back the next frame's agitation.
                if (y[i] > fh) vy[i] = -Speed();
            }
        }
        // Node 3 has by now moved with its own velocity and taken its own bounce draws; leaving it
        // out of the loop would shift the draws that follow.
        if (kind == fkTriangles && last == 3) x[3] = x[0], y[3] = y[0];
    }
    void Colour() {
        for (int c = 0; c < 3; ++c) {
            // Starting at 128 with step 10, a channel reaches 248 after twelve frames; the next
            // sum, 258, is held at 255, and a draw of 3 makes the step -7.
            channel[c] += step[c];
            if (channel[c] > 255)
                channel[c] = 255, step[c] = -(4 + Random(colorRange));
            else if (channel[c] < 0)
                channel[c] = 0, step[c] = 4 + Random(colorRange);
        }
    }
    void Frame(int32_t lvl, int32_t& ticks) {
        // Runs before the speeds are set, so a new pattern's starting velocities use the previous
        // frame's level.
        if (alternation && ticks > cfg.PatternTime * 30) ticks = 0, RandomPattern();
        speedMin = speedRange = lvl;
        if (!bounced) {
            if (lvl > 2 * threshold) {
                // Counts only loud frames that follow no bounce. The first finds 0, sets 50 and
                // switches the odds from 5 to 4; fifty more count down, and the one after them
                // switches back.
                if (countdown > 0)
                    --countdown;
                else
                    countdown = 50, signOdds = signOdds == 5 ? 4 : 5;
                for (int i = 0; i <= last; ++i)
                    vx[i] = Component(signOdds), vy[i] = Component(signOdds);
            } else if (lvl > threshold) {
                const int32_t i = Random(last + 1);
                vx[i] = Component(4);
                vy[i] = Component(4);
            }
        }
        Move();
        Colour();
    }
};

struct RunCase {
    int32_t width, height;
    TFigureKind kind;
    bool filled, closed;
    int32_t nodes, gradations, symmetry, overlap, sensitivity;
    bool alternation;
};

TEST(ReferenceRun, NodesVelocitiesAndColoursFollowTheRules) {
    const RunCase cases[] = {
        {640, 480, fkLines, false, false, 4, 16, 3, 15, 7, false},
        {1024, 768, fkBrokenLines, false, true, 8, 2, 4, 0, 4, false},
        {1024, 768, fkCurves, false, true, 2, 32, 10, 30, 1, false},
        {800, 600, fkCurves, false, false, 3, 7, 8, 11, 5, false},
        {1280, 720, fkTriangles, true, false, 4, 20, 4, 0, 6, false},
        {1280, 720, fkTriangles, false, false, 4, 20, 5, 3, 6, false},
        {333, 777, fkRectangles, true, false, 4, 9, 7, 22, 3, false},
        {1920, 1080, fkEllipses, false, false, 4, 0, 9, 17, 2, false},
        {500, 400, fkLines, false, false, 4, 16, 2, 15, 7, true},
        {640, 360, fkTriangles, true, true, 5, 16, 10, 5, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " order " << c.symmetry << " "
                                        << c.width << "x" << c.height);
        EngineRig rig(c.width, c.height);
        TPatternEngine& e = *rig.engine;
        Model m(rig.host.config, rig.host.alternation, c.width, c.height);
        auto& row = rig.host.config.FigurePresets[c.kind];
        row.Filled = c.filled;
        row.Closed = c.closed;
        row.Nodes = c.nodes;
        row.Gradations = c.gradations;
        rig.host.config.FigureKind = c.kind;
        rig.host.config.Symmetry = c.symmetry;
        rig.host.config.Overlap = c.overlap;
        // The limit is 2 * 30 = 60 ticks, so with alternation on the pattern changes when the
        // count reaches 61.
        rig.host.config.PatternTime = 2;
        rig.host.alternation = c.alternation;
        // Start-up as the windows run it; the engine's run first, then the model's from the
        // same seeds (both draw from the one generator).
        struct Snapshot {
            int32_t kind, order, last, signOdds, ticks;
            bool bounced;
            QPoint points[10];
            TVelocity velocities[10];
            int32_t channels[3];
        };
        std::vector<Snapshot> run;
        auto levelOf = [](int frame, uint32_t lcg) {
            // In each run of 120 frames the first 40 stay at level 2, below the lowest threshold
            // of 5, so no agitation occurs; the others range from 2 to 257.
            return (frame / 40) % 3 == 0 ? 2 : 2 + static_cast<int32_t>(lcg >> 24);
        };
        RandSeed(77);
        e.SetSymmetry(1), e.ApplyPreset(fkLines), e.SelectFigure(c.kind);
        e.SetSymmetry(c.symmetry), e.ApplyPreset(c.kind), e.SetSensitivity(c.sensitivity);
        RandSeed(1000 + c.kind);
        e.ApplySettings();
        // The model has no step for this call, so a draw taken in it would put the two runs out of
        // step.
        e.FormShow();
        uint32_t lcg = 12345;
        for (int frame = 0; frame < 600; ++frame) {
            // Levels come from this separate sequence, which wraps at 32 bits, so the sound takes
            // nothing from the shared generator and can be replayed from 12345.
            lcg = lcg * 1664525u + 1013904223u;
            rig.host.level = levelOf(frame, lcg);
            rig.host.crossings = static_cast<int32_t>(lcg >> 28);
            rig.Frame();
            Snapshot s{
                e.Kind, e.SymmetryOrder, e.LastNode, e.SignOdds, rig.host.ticks, e.Bounced, {}, {},
                {}};
            std::copy(std::begin(e.CurrentShape.Points), std::end(e.CurrentShape.Points), s.points);
            std::copy(std::begin(e.Velocities), std::end(e.Velocities), s.velocities);
            std::copy(std::begin(e.ColorChannels), std::end(e.ColorChannels), s.channels);
            run.push_back(s);
        }

        RandSeed(77);
        m.Symmetry(1), m.Preset(fkLines), m.Select(c.kind);
        m.Symmetry(c.symmetry), m.Preset(c.kind), m.Sensitivity(c.sensitivity);
        RandSeed(1000 + c.kind);
        m.Settings();
        int32_t ticks = 0;
        lcg = 12345;
        for (int frame = 0; frame < 600; ++frame) {
            SCOPED_TRACE(frame);
            lcg = lcg * 1664525u + 1013904223u;
            if (c.alternation) ++ticks;
            m.Frame(levelOf(frame, lcg), ticks);
            const Snapshot& s = run[static_cast<size_t>(frame)];
            // The first mismatch ends the test, since every later frame builds on the state that
            // differed.
            ASSERT_EQ(s.kind, m.kind);
            ASSERT_EQ(s.order, m.order);
            ASSERT_EQ(s.last, m.last);
            ASSERT_EQ(s.bounced, m.bounced);
            ASSERT_EQ(s.signOdds, m.signOdds);
            for (int i = 0; i <= m.last; ++i) {
                ASSERT_EQ(s.points[i], QPoint(m.x[i], m.y[i])) << "node " << i;
                ASSERT_EQ(s.velocities[i].vx, m.vx[i]) << "node " << i;
                ASSERT_EQ(s.velocities[i].vy, m.vy[i]) << "node " << i;
            }
            for (int k = 0; k < 3; ++k) ASSERT_EQ(s.channels[k], m.channel[k]);
            ASSERT_EQ(s.ticks, ticks);
        }
    }
}

} // namespace
