// TLayer's mouse handling: the hit test, enter and leave, presses, double clicks, releases and
// moves, turned into the layer's signals.
#include "kit/Layer.h"

#include <QMouseEvent>

namespace {

// Callers handle the left button before coming here, so the default serves the remaining ones: a
// side button is reported as mbLeft but takes no part in clicked, which only WMLButtonUp emits.
TMouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

} // namespace

// --- hit test, enter and leave

int TLayer::HitTest(const QPoint& p) {
    // A layer with a colour, or one being designed, is hit over its whole client area; otherwise
    // only the mask can make a point solid.
    if (Color() != clNone || IsDesigning()) return HTCLIENT;
    if (FMask->Allocated() && FMaskAlign >= aCenter) {
        const QRect R = AlignRect(ClientRect(), FMask->Size(), FMaskAlign);
        const int v = MaskValueAt(*FMask, R, p, FMaskAlign == aTile);
        // Values 0 to 63 and 193 to 255 count as a hit, while 64 to 192, near the neutral 128, let
        // the mouse through. The test for v >= 0 must stay: -1 would lie 129 away from 128 and
        // pass as a hit.
        if (v >= 0 && std::abs(v - 128) > 64) return HTCLIENT;
    }
    return HTTRANSPARENT;
}

void TLayer::CMMouseEnter() {
    TCustomControl::CMMouseEnter();
    emit mouseEnter(this);
}

void TLayer::CMMouseLeave() {
    TCustomControl::CMMouseLeave();
    emit mouseLeave(this);
}

// --- mouse

void TLayer::mousePressEvent(QMouseEvent* e) {
    // Handlers connected to the signals run inside this call, and Qt does not support exceptions
    // leaving an event handler.
    CatchAtQtBoundary([&] {
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            WMLButtonDown(e);
        else
            MouseDown(ButtonOf(e->button()), e->modifiers(), p.x(), p.y());
    });
}

// Qt delivers the second press of a double click as a double click only, as the window system
// does for windows that take double clicks.
void TLayer::mouseDoubleClickEvent(QMouseEvent* e) {
    CatchAtQtBoundary([&] {
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            WMLButtonDblClk(e);
        else
            MouseDown(ButtonOf(e->button()), e->modifiers(), p.x(), p.y());
    });
}

void TLayer::mouseReleaseEvent(QMouseEvent* e) {
    CatchAtQtBoundary([&] {
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            WMLButtonUp(e);
        else
            MouseUp(ButtonOf(e->button()), e->modifiers(), p.x(), p.y());
    });
}

void TLayer::mouseMoveEvent(QMouseEvent* e) {
    CatchAtQtBoundary([&] {
        const QPoint p = e->position().toPoint();
        MouseMove(e->modifiers(), p.x(), p.y());
    });
}

void TLayer::WMLButtonDown(QMouseEvent* e) {
    FLeftDown = true;
    FClickedLeft = true;
    const QPoint p = e->position().toPoint();
    MouseDown(mbLeft, e->modifiers(), p.x(), p.y());
}

void TLayer::WMLButtonDblClk(QMouseEvent* e) {
    FLeftDown = true;
    // The release that ends a double click must not emit a second clicked. The full sequence is
    // mouseDown, clicked, mouseUp, doubleClicked, mouseDown, mouseUp.
    FClickedLeft = false;
    const QPoint p = e->position().toPoint();
    emit doubleClicked(this);
    MouseDown(mbLeft, e->modifiers(), p.x(), p.y());
}

void TLayer::WMLButtonUp(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    FLeftDown = false;
    if (FClickedLeft) {
        // Cleared before the signal goes out, so a handler that re-enters finds the click already
        // used up.
        FClickedLeft = false;
        // A press dragged off the layer and released outside gives no clicked, but mouseUp still
        // follows below.
        if (rect().contains(p)) emit clicked(this);
    }
    MouseUp(mbLeft, e->modifiers(), p.x(), p.y());
}

void TLayer::MouseDown(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    emit mouseDown(this, Button, Shift, X, Y);
}

void TLayer::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
    emit mouseMove(this, Shift, X, Y);
}

void TLayer::MouseUp(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    emit mouseUp(this, Button, Shift, X, Y);
}
