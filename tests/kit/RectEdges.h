// A rectangle written by its four edges, right and bottom exclusive, as the kit's placement
// and blending rules give them: (0, 0, 41, 41) is 41 pixels square. It becomes the QRect the
// kit takes, so tables of cases read as the rules do.
#pragma once

#include "kit/Geometry.h"

#include <QRect>

struct Edges {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    operator QRect() const { return RectFromEdges(Left, Top, Right, Bottom); }
};
