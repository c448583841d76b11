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

void TLayer::AlignControls(TRect R) {
    R = TRect{R.Left + FOffsets[0] + FOuter, R.Top + FOffsets[1] + FOuter,
              R.Right - FOffsets[2] - FOuter, R.Bottom - FOffsets[3] - FOuter};
    // As the class library does it: top, bottom, left and right children take their strips in
    // that order, then the client children fill what is left.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        ForEachChild(this, [&](QWidget* c) {
            if (AlignOf(c) != pass) return true;
            const int w = R.Width() > 0 ? R.Width() : 0, h = R.Height() > 0 ? R.Height() : 0;
            switch (pass) {
            case alTop:
                c->setGeometry(R.Left, R.Top, w, c->height());
                R.Top += c->height();
                break;
            case alBottom:
                c->setGeometry(R.Left, R.Bottom - c->height(), w, c->height());
                R.Bottom -= c->height();
                break;
            case alLeft:
                c->setGeometry(R.Left, R.Top, c->width(), h);
                R.Left += c->width();
                break;
            case alRight:
                c->setGeometry(R.Right - c->width(), R.Top, c->width(), h);
                R.Right -= c->width();
                break;
            default:
                c->setGeometry(R.Left, R.Top, w, h);
                break;
            }
            return true;
        });
    }
}
