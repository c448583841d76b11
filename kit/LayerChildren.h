// How a layer sees its children, for the layer's own files (painting, updates, alignment): the
// widget children in paint order, and which of them are drawn on the parent's surface. Not part
// of the kit's interface. User-interface thread only.
#pragma once

#include <QLabel>
#include <QObject>
#include <QWidget>

namespace layerchildren {

// Labels are drawn on their parent's surface rather than in a window of their own: they are not
// part of what lies beneath a layer.
inline bool IsGraphicControl(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) != nullptr;
}

// The widget children of w in paint order (bottom of the z-order first).
template <class F> void ForEachChild(QWidget* w, F&& f) {
    const QObjectList& list = w->children();
    for (QObject* o : list) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || c->isHidden()) continue;
        if (!f(c)) break;
    }
}

} // namespace layerchildren
