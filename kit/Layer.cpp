#include "kit/Layer.h"

#include "kit/LayerChildren.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainterPath>

#include <memory>

using layerchildren::ForEachChild;

void LoadChannelData(TChannel& Channel, const QString& Path) {
    // The program's resources do not change while it runs, and a form names the same glyph
    // many times (the round buttons' rim a dozen): each is decoded once, per kind of channel
    // (a mask keeps no palette), and copied from then on, without opening it again. Never
    // destroyed: the channels are objects, and none may outlive the application object's
    // teardown.
    static auto* const decoded = new QHash<QString, TChannel*>;
    const bool resource = Path.startsWith(QLatin1String(":/"));
    const QString key =
        resource ? (Channel.IsMask() ? QLatin1Char('m') : QLatin1Char('g')) + Path : QString();
    if (const TChannel* known = resource ? decoded->value(key) : nullptr) {
        Channel.Assign(known);
        return;
    }
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) throw EChannelError("Unable to open channel data!");
    if (!resource) {
        Channel.ReadData(file);
        return;
    }
    auto made = std::make_unique<TChannel>(Channel.IsMask());
    try {
        made->ReadData(file);
    } catch (...) {
        Channel.Assign(nullptr); // as a damaged stream read into it leaves it
        throw;
    }
    Channel.Assign(made.get());
    decoded->insert(key, made.release());
}

// === TLayer ==================================================================================

int TLayer::MaskValueAt(const TChannel& mask, const QRect& R, QPoint p, bool tiled) {
    // A "Data" stream may hold a mask of no width or no height: nothing of it is under any point
    // (and a tiled place would repeat it by a remainder of zero).
    if (mask.Width() < 1 || mask.Height() < 1) return -1;
    // QRect's right() and bottom() are still inside the rectangle, hence > and not >=.
    if (p.x() < R.left() || p.x() > R.right() || p.y() < R.top() || p.y() > R.bottom()) return -1;
    int col = p.x() - R.left(), row = p.y() - R.top();
    if (tiled) {
        // In a mask 8 wide, column 19 of the place is the mask's column 3.
        col %= mask.Width();
        row %= mask.Height();
    }
    if (col >= mask.Width() || row >= mask.Height()) return -1;
    // The row is counted from 0 here and passed counted from 1.
    return *mask.PixelAddress(col, row + 1);
}

TLayer::TLayer(QWidget* parent)
    : TCustomControl(parent), FBuffer(std::make_unique<TRGBChannel>()),
      FMask(std::make_unique<TChannel>(true)) {
    // The layer paints every pixel of its window itself; nothing is erased before.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // Changes of the mask are answered in MaskChanged, which is why SetMask and SetMaskResource do
    // not call UpdateLayer themselves.
    connect(FMask.get(), &TChannel::changed, this, &TLayer::MaskChanged);
}

TLayer::~TLayer() {
    // Hidden first, so that the layers above forget it.
    hide();
    // From here on the members go, and the mask must not reach MaskChanged any more.
    FMask->disconnect(this);
}

void TLayer::MaskChanged() {
    CatchAtQtBoundary([this] {
        UpdateLayer(true);
        NotifyDesigner();
    });
}

void TLayer::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    UpdateLayer(true);
}

void TLayer::SetCaptionFX(TTextFX Value) {
    if (Value == FCaptionFX) return;
    FCaptionFX = Value;
    // Without a caption the effect changes nothing on screen; the value is kept for a later
    // caption.
    if (!FCaption.isEmpty()) UpdateLayer(true);
}

void TLayer::SetCaptionAlign(TTextAlign Value) {
    // TTextAlign is only another name for TAligns, so the compiler would let aTile or aFrame
    // through; such values are ignored.
    if (!InTextAlign(Value) || Value == FCaptionAlign) return;
    FCaptionAlign = Value;
    if (!FCaption.isEmpty()) UpdateLayer(true);
}

void TLayer::SetOffset(int Index, int Value) {
    // 0 to 3 are left, top, right and bottom; another index is ignored.
    if (Index < 0 || Index > 3 || FOffsets[Index] == Value) return;
    FOffsets[Index] = Value;
    Realign();
    UpdateLayer(true);
}

void TLayer::SetMask(const TChannel* Value) {
    FMask->Assign(Value);
}

void TLayer::SetMaskResource(const QString& Path) {
    // Kept before reading, so MaskResource returns the new path even when LoadChannelData throws.
    FMaskResource = Path;
    if (Path.isEmpty())
        FMask->Assign(nullptr);
    else
        LoadChannelData(*FMask, Path);
}

void TLayer::WriteMaskResource(const QString& Path) {
    CatchAtQtBoundary([&] { SetMaskResource(Path); });
}

void TLayer::SetMaskAlign(TChannelAlign Value) {
    if (!InChannelAlign(Value) || Value == FMaskAlign) return;
    FMaskAlign = Value;
    if (FMask->Allocated()) UpdateLayer(true);
}

void TLayer::SetOuter(int Value) {
    if (Value == FOuter) return;
    FOuter = Value;
    Realign();
}

void TLayer::SetLayerRegion(TLayerRegion Value) {
    if (Value == FLayerRegion) return;
    FLayerRegion = Value;
    ApplyRegion();
}

void TLayer::ApplyRegion() {
    // Made from the client size of this moment; it does not follow later size changes.
    const QRect c = rect();
    switch (FLayerRegion) {
    case lrElliptic:
        setMask(QRegion(c, QRegion::Ellipse));
        break;
    case lrRoundRect: {
        QPainterPath path;
        // addRoundedRect takes radii while FRRectRgn is the corner's full width: 12 gives a radius
        // of 6. It is read at this moment, so RRectRgn is to be set before LayerRegion.
        path.addRoundedRect(QRectF(c), FRRectRgn / 2.0, FRRectRgn / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        break;
    }
    default:
        clearMask();
        break;
    }
}

void TLayer::SetAlign(TAlign Value) {
    if (Value == FAlign) return;
    FAlign = Value;
    // Children are placed by their parent, so the parent has to align again; under a parent that
    // is not a layer Align moves nothing.
    if (auto* p = qobject_cast<TLayer*>(parentWidget())) p->Realign();
}

// An inherited colour is looked up at each call, up through the parent layers to the first with a
// colour of its own, or to the palette of the first parent that is not a layer.
TColor TLayer::Color() const {
    if (!FParentColor) return FColor;
    if (auto* p = qobject_cast<const TLayer*>(parentWidget())) return p->Color();
    if (QWidget* p = parentWidget()) return FromQColor(p->palette().color(p->backgroundRole()));
    return FColor;
}

void TLayer::SetColor(TColor Value) {
    // The effective colour is taken before the flag is cleared. Setting the very colour that was
    // inherited repaints nothing, yet the layer no longer follows its parent.
    const TColor old = Color();
    FColor = Value;
    FParentColor = false;
    if (old != Value) ParentColorChanged();
}

void TLayer::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    const TColor old = Color();
    FParentColor = Value;
    if (old != Color()) ParentColorChanged();
}

// The layer's colour changed: it repaints, and so do the children that take their colour from
// it.
void TLayer::ParentColorChanged() {
    update();
    // False, because update() has just been called; this call marks the buffer stale and reaches
    // the layers above.
    UpdateLayer(false);
    ForEachChild(this, [](QWidget* c) {
        // A child with its own colour ends the cascade for its whole branch.
        if (auto* l = qobject_cast<TLayer*>(c); l && l->FParentColor) l->ParentColorChanged();
        return true;
    });
}

TColor TLayer::FontColor() const {
    if (!FParentFontColor) return FFontColor;
    // Unlike Color, this takes nothing from the palette of a parent that is not a layer.
    if (auto* p = qobject_cast<const TLayer*>(parentWidget())) return p->FontColor();
    return FFontColor;
}

void TLayer::SetFontColor(TColor Value) {
    const TColor old = FontColor();
    FParentFontColor = false;
    FFontColor = Value;
    if (old != Value) FontColorChanged();
}

// The caption's colour changed: the layer renders again, and so do the children that take
// their font colour from it (a buffered child that is not see-through hears of it only here).
void TLayer::FontColorChanged() {
    update();
    UpdateLayer(false);
    ForEachChild(this, [](QWidget* c) {
        if (auto* l = qobject_cast<TLayer*>(c); l && l->FParentFontColor) l->FontColorChanged();
        return true;
    });
}

QRect TLayer::ContentRect() const {
    // A width of 100 with offsets 10 and 20 gives columns 10 to 79. Offsets larger than the layer
    // give an empty rectangle.
    return RectFromEdges(FOffsets[0], FOffsets[1], int64_t(width()) - FOffsets[2],
                         int64_t(height()) - FOffsets[3]);
}

// The inverse of ContentRect: from a content area to the client area that would hold it.
QRect TLayer::ExpandByOffsets(const QRect& R) const {
    return RectFromEdges(int64_t(R.left()) - FOffsets[0], int64_t(R.top()) - FOffsets[1],
                         RightEdge(R) + FOffsets[2], BottomEdge(R) + FOffsets[3]);
}

bool TLayer::IsSeeThrough() const {
    return Color() == clNone || FOffsets[0] > 0 || FOffsets[1] > 0 || FOffsets[2] > 0 ||
           FOffsets[3] > 0 || FMask->Allocated();
}

// --- the five operations

bool TLayer::ExcludeBackground(QRect&) {
    return false;
}

bool TLayer::ExcludeFill(QRect& R) {
    // The alignments below aCenter are the frame ones; for them no single rectangle is reported as
    // the mask's place.
    if (!FMask->Allocated() || FMaskAlign < aCenter || Color() == clNone) return false;
    R = AlignRect(FBuffer->BoundsRect(), FMask->Size(), FMaskAlign);
    return true;
}

void TLayer::DrawContent(QPainter&, const QRect&, const QRect&) {}

void TLayer::ApplyMask(QPainter&, const QRect&, const QRect&) {
    // Works on the whole buffer whatever the clip is, since the buffer holds the finished picture
    // of the full layer.
    const QRect all = FBuffer->BoundsRect();
    FBuffer->DrawMask(all, all, Color(), FMask.get(), FMaskAlign);
}

bool TLayer::UsesBuffer() {
    return FMask->Allocated();
}

// --- updates

QRect TLayer::WindowRect() const {
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

void TLayer::UpdateLayer(bool InvalidateSelf) {
    // Nothing is on screen yet, and nothing is counted either; ShowToParent makes up for it with
    // an update of its own.
    if (!window()->windowHandle() || isHidden()) return;
    ++FDirtyCount;
    if (InvalidateSelf) update();
    UpdateAbove(WindowRect());
}

void TLayer::UpdateAbove(const QRect& Area) {
    // The layer's own children come first, without an area. Then each ancestor's children above
    // the branch we came from are tested against Area, up to the top-level window.
    UpdateLayersAbove(this, nullptr, nullptr);
    QWidget* C = this;
    for (QWidget* P = parentWidget(); P && !C->isWindow(); C = P, P = P->parentWidget())
        UpdateLayersAbove(P, C, &Area);
}

void TLayer::UpdateLayersAbove(QWidget* Container, QWidget* Stop, const QRect* Area) {
    const QObjectList list = Container->children();
    // Qt keeps children from bottom to top, so going backwards and stopping at Stop visits only
    // those above it. A null Stop visits them all.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (*it == Stop) break;
        auto* l = qobject_cast<TLayer*>(*it);
        if (l && !l->isWindow() && !l->isHidden() && l->IsSeeThrough()) UpdateOverlapping(l, Area);
    }
}

void TLayer::UpdateOverlapping(TLayer* M, const QRect* Area) {
    // No area means that the parent changed as a whole, so the child is redrawn whole as well.
    if (!Area) {
        ++M->FDirtyCount;
        M->update();
        UpdateLayersAbove(M, nullptr, nullptr);
        return;
    }
    const QRect mine = M->WindowRect();
    const QRect X = mine & *Area;
    if (X.isEmpty()) return;
    ++M->FDirtyCount;
    // Back to M's own coordinates: with M at (100, 50) and a common part at (130, 60), the update
    // starts at (30, 10).
    M->update(X.translated(-mine.topLeft()));
    UpdateLayersAbove(M, nullptr, Area);
}

bool TLayer::event(QEvent* e) {
    // An exception is caught here, so the base class still gets the event.
    CatchAtQtBoundary([&] { LayerEvent(e); });
    return TCustomControl::event(e);
}

void TLayer::LayerEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Move: {
        // Both the place it leaves and the place it takes change for the layers above.
        const auto* me = static_cast<QMoveEvent*>(e);
        if (!isHidden() && window()->windowHandle()) {
            // Shifting the new place by old minus new gives the old one: from x = 10 to x = 30 the
            // shift is -20, and the union covers both.
            const QPoint shift = me->oldPos() - pos();
            const QRect now = WindowRect();
            ++FDirtyCount;
            update();
            UpdateAbove(now | now.translated(shift));
        }
        break;
    }
    case QEvent::Resize: {
        const auto* re = static_cast<QResizeEvent*>(e);
        // Done for a hidden layer too, so that its children fit the new size.
        Realign();
        if (!isHidden() && window()->windowHandle()) {
            const QRect now = WindowRect();
            ++FDirtyCount;
            update();
            // The old size at the same corner brings in the strip that a shrinking layer gives up.
            UpdateAbove(now | QRect(now.topLeft(), re->oldSize()));
        }
        break;
    }
    case QEvent::ZOrderChange:
        UpdateLayer(true);
        break;
    case QEvent::ShowToParent:
        Realign();
        UpdateLayer(true);
        break;
    // UpdateLayer would return at once for a hidden layer, so UpdateAbove is called directly.
    case QEvent::HideToParent:
        // A hidden layer is no longer beneath anything: the layers above it forget it.
        if (window()->windowHandle()) UpdateAbove(WindowRect());
        break;
    default:
        break;
    }
}

void TLayer::changeEvent(QEvent* e) {
    CatchAtQtBoundary([&] { LayerChangeEvent(e); });
    TCustomControl::changeEvent(e);
}

void TLayer::LayerChangeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
        update();
        UpdateLayer(false);
        break;
    case QEvent::PaletteChange:
        // Only then does Color() read the parent's palette; a layer with its own colour or a
        // parent layer takes nothing from it.
        if (FParentColor && !qobject_cast<TLayer*>(parentWidget())) {
            update();
            UpdateLayer(false);
        }
        break;
    default:
        break;
    }
}
