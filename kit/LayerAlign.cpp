// TLayer's alignment of its children: the Align of each child layer (or an "Align" property on
// any other widget) places it along the edges of the content rectangle, then fills the rest.
#include "kit/Layer.h"

#include "kit/LayerChildren.h"

#include <QMetaEnum>

namespace {

using layerchildren::ForEachChild;

// A child's alignment: the Align property of a layer, or a dynamic "Align" property (number or
// key name) on any other widget.
TAlign AlignOf(QWidget* w) {
    const QVariant v = w->property("Align");
    if (!v.isValid()) return alNone;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QMetaEnum e = QMetaEnum::fromType<TAlign>();
        bool ok = false;
        const int k = e.keyToValue(v.toByteArray().constData(), &ok);
        return ok ? TAlign(k) : alNone;
    }
    const int k = v.toInt();
    return k >= alNone && k <= alClient ? TAlign(k) : alNone;
}

} // namespace

// --- child alignment

void TLayer::Realign() {
    if (FAligning) return;
    FAligning = true;
    AlignControls(ClientRect());
    FAligning = false;
}

void TLayer::AlignControls(QRect Area) {
    // The strips are taken off the edges of what is left (right and bottom exclusive).
    int64_t left = int64_t(Area.left()) + FOffsets[0] + FOuter,
            top = int64_t(Area.top()) + FOffsets[1] + FOuter,
            right = RightEdge(Area) - FOffsets[2] - FOuter,
            bottom = BottomEdge(Area) - FOffsets[3] - FOuter;
    // As the class library does it: top, bottom, left and right children take their strips in
    // that order, then the client children fill what is left.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        ForEachChild(this, [&](QWidget* c) {
            if (AlignOf(c) != pass) return true;
            const int w = ClampToInt(std::max<int64_t>(right - left, 0)),
                      h = ClampToInt(std::max<int64_t>(bottom - top, 0));
            switch (pass) {
            case alTop:
                c->setGeometry(ClampToInt(left), ClampToInt(top), w, c->height());
                top += c->height();
                break;
            case alBottom:
                c->setGeometry(ClampToInt(left), ClampToInt(bottom - c->height()), w, c->height());
                bottom -= c->height();
                break;
            case alLeft:
                c->setGeometry(ClampToInt(left), ClampToInt(top), c->width(), h);
                left += c->width();
                break;
            case alRight:
                c->setGeometry(ClampToInt(right - c->width()), ClampToInt(top), c->width(), h);
                right -= c->width();
                break;
            default:
                c->setGeometry(ClampToInt(left), ClampToInt(top), w, h);
                break;
            }
            return true;
        });
    }
}
