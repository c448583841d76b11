// The configurations the frame benchmarks draw, so the engine's figures and the session's
// figures are of the same pictures: the built-in one and two heavy ones (XVIII filled ellipses
// with trail 100; XVIII closed curves with fixed width 20 and trail 100). Plain values; any
// thread.
#pragma once

#include "app/ConfigRecord.h"

#include <QString>

namespace frameconfigs {

enum class Config { BuiltIn, FilledEllipses, WideCurves };

inline TConfigRecord Make(Config which) {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("bench"));
    if (which == Config::FilledEllipses) {
        r.FigureKind = fkEllipses;
        r.Symmetry = 10;
        r.FigurePresets[fkEllipses].Filled = 1;
        r.FigurePresets[fkEllipses].Trail = 100;
    } else if (which == Config::WideCurves) {
        r.FigureKind = fkCurves;
        r.Symmetry = 10;
        r.FigurePresets[fkCurves].Closed = 1;
        r.FigurePresets[fkCurves].Trail = 100;
        r.FixedLineWidth = 1;
        r.LineWidth = 20;
    }
    return r;
}

} // namespace frameconfigs

namespace frameconfigs {

// One figure case of the heavy patterns: symmetry XVIII, trail 100, the kind's preset open or
// closed, filled or not, with a fixed line width (filled figures draw with a one-pixel pen
// whatever the width).
struct FigureCase {
    TFigureKind kind;
    bool closed;
    bool filled;
    int32_t width;
};

inline TConfigRecord Make(const FigureCase& c) {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("bench"));
    r.FigureKind = c.kind;
    r.Symmetry = 10;
    r.FigurePresets[c.kind].Closed = c.closed ? 1 : 0;
    r.FigurePresets[c.kind].Filled = c.filled ? 1 : 0;
    r.FigurePresets[c.kind].Trail = 100;
    r.FixedLineWidth = 1;
    r.LineWidth = c.width;
    return r;
}

} // namespace frameconfigs
