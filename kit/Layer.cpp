#include "kit/Layer.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <QLabel>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainterPath>

#include <cstdlib>

namespace {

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

// Labels are drawn on their parent's surface rather than in a window of their own: they are not
// part of what lies beneath a layer.
bool IsGraphicControl(const QWidget* w) {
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

// Text formats of the caption alignments.
int CaptionFlags(TTextAlign a) {
    switch (a) {
    case aLeft:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
    case aUp:
        return Qt::AlignTop | Qt::AlignHCenter;
    case aRight:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignRight;
    case aDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignHCenter;
    case aLeftUp:
        return Qt::AlignTop | Qt::AlignLeft;
    case aLeftDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignLeft;
    case aRightUp:
        return Qt::AlignTop | Qt::AlignRight;
    case aRightDown:
        return Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignRight;
    default:
        return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter;
    }
}

} // namespace

void LoadChannelData(TChannel& Channel, const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) throw EChannelError("Unable to open channel data!");
    Channel.ReadData(file);
}

// === TLayer ==================================================================================

int TLayer::MaskValueAt(const TChannel& mask, const TRect& R, QPoint p, bool tiled) {
    // A "Data" stream may hold a mask of no width or no height: nothing of it is under any point
    // (and a tiled place would repeat it by a remainder of zero).
    if (mask.Width() < 1 || mask.Height() < 1) return -1;
    if (p.x() < R.Left || p.x() >= R.Right || p.y() < R.Top || p.y() >= R.Bottom) return -1;
    int col = p.x() - R.Left, row = p.y() - R.Top;
    if (tiled) {
        col %= mask.Width();
        row %= mask.Height();
    }
    if (col >= mask.Width() || row >= mask.Height()) return -1;
    return *mask.PixelAddress(col, row + 1);
}

TLayer::TLayer(QWidget* parent)
    : TCustomControl(parent), FBuffer(std::make_unique<TRGBChannel>()),
      FMask(std::make_unique<TChannel>(true)) {
    // The layer paints every pixel of its window itself; nothing is erased before.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    FMask->OnChange = [this](TChannel*) { MaskChanged(); };
}

TLayer::~TLayer() {
    // Hidden first, so that the layers above forget it.
    hide();
    FMask->OnChange = nullptr;
}

void TLayer::MaskChanged() {
    UpdateLayer(true);
    NotifyDesigner();
}

void TLayer::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    UpdateLayer(true);
}

void TLayer::SetCaptionFX(TTextFX Value) {
    if (Value == FCaptionFX) return;
    FCaptionFX = Value;
    if (!FCaption.isEmpty()) UpdateLayer(true);
}

void TLayer::SetCaptionAlign(TTextAlign Value) {
    if (!InTextAlign(Value) || Value == FCaptionAlign) return;
    FCaptionAlign = Value;
    if (!FCaption.isEmpty()) UpdateLayer(true);
}

void TLayer::SetOffset(int Index, int Value) {
    if (Index < 0 || Index > 3 || FOffsets[Index] == Value) return;
    FOffsets[Index] = Value;
    Realign();
    UpdateLayer(true);
}

void TLayer::SetMask(const TChannel* Value) {
    FMask->Assign(Value);
}

void TLayer::SetMaskResource(const QString& Path) {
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
    if (auto* p = qobject_cast<TLayer*>(parentWidget())) p->Realign();
}

TColor TLayer::Color() const {
    if (!FParentColor) return FColor;
    if (auto* p = qobject_cast<const TLayer*>(parentWidget())) return p->Color();
    if (QWidget* p = parentWidget()) return FromQColor(p->palette().color(p->backgroundRole()));
    return FColor;
}

void TLayer::SetColor(TColor Value) {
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
    UpdateLayer(false);
    ForEachChild(this, [](QWidget* c) {
        if (auto* l = qobject_cast<TLayer*>(c); l && l->FParentColor) l->ParentColorChanged();
        return true;
    });
}

TColor TLayer::FontColor() const {
    if (!FParentFontColor) return FFontColor;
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

TRect TLayer::ContentRect() const {
    return {FOffsets[0], FOffsets[1], width() - FOffsets[2], height() - FOffsets[3]};
}

TRect TLayer::ExpandByOffsets(const TRect& R) const {
    return {R.Left - FOffsets[0], R.Top - FOffsets[1], R.Right + FOffsets[2],
            R.Bottom + FOffsets[3]};
}

bool TLayer::IsSeeThrough() const {
    return Color() == clNone || FOffsets[0] > 0 || FOffsets[1] > 0 || FOffsets[2] > 0 ||
           FOffsets[3] > 0 || FMask->Allocated();
}

// --- the five operations

bool TLayer::ExcludeBackground(TRect&) {
    return false;
}

bool TLayer::ExcludeFill(TRect& R) {
    if (!FMask->Allocated() || FMaskAlign < aCenter || Color() == clNone) return false;
    R = AlignRect(FBuffer->BoundsRect(), FMask->Size(), FMaskAlign);
    return true;
}

void TLayer::DrawContent(QPainter&, const TRect&, const TRect&) {}

void TLayer::ApplyMask(QPainter&, const TRect&, const TRect&) {
    const TRect all = FBuffer->BoundsRect();
    FBuffer->DrawMask(all, all, Color(), FMask.get(), FMaskAlign);
}

bool TLayer::UsesBuffer() {
    return FMask->Allocated();
}

// --- painting

void TLayer::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // On a failure DirtyCount stays up, so the next paint tries again.
    if (CatchAtQtBoundary(
            [&] {
                PaintLayerAt(this, p, TRect::FromQRect(e->rect()), false, TPoint{0, 0});
            },
            [this](const QString& text) { ReportPaintFailure(text); }))
        FPaintFailure.clear();
}

void TLayer::ReportPaintFailure(const QString& Text) {
    if (Text == FPaintFailure) return;
    FPaintFailure = Text;
    ShowMessageLater(Text);
}

void TLayer::PaintLayerAt(TLayer* Layer, QPainter& Canvas, const TRect& Rect, bool WithChildren,
                          TPoint Offset) {
    TRect R = Rect.Offset(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, Layer->ClientRect())) return;
    SavedState saved(Canvas);
    Canvas.translate(Offset.X, Offset.Y);
    // A layer draws only inside its own window, wherever it is painted.
    Canvas.setClipRect(Layer->ClientRect().ToQRect(), Qt::IntersectClip);
    if (Layer->UsesBuffer())
        PaintBuffered(Layer, Canvas, R);
    else
        RenderLayer(Layer, Canvas, R);
    if (!WithChildren) return;
    ForEachChild(Layer, [&](QWidget* c) {
        const TPoint at{c->x(), c->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, R, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, R, at);
        return true;
    });
}

void TLayer::PaintControlAt(QWidget* Control, QPainter& Canvas, const TRect& Rect, TPoint Offset) {
    TRect R = Rect.Offset(-Offset.X, -Offset.Y);
    if (!IntersectRect(R, R, TRect{0, 0, Control->width(), Control->height()})) return;
    // Drawn into a picture of its own first: the control then paints as it does on screen,
    // whatever transform the target canvas has.
    QImage img(R.Width(), R.Height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Control->render(&img, QPoint(0, 0), QRegion(R.ToQRect()), QWidget::DrawChildren);
    Canvas.drawImage(QPoint(Offset.X + R.Left, Offset.Y + R.Top), img);
}

void TLayer::PaintBuffered(TLayer* Layer, QPainter& Canvas, const TRect& R) {
    TRGBChannel& buf = *Layer->FBuffer;
    const TRect C = Layer->ClientRect();
    const uintptr_t before = buf.BitmapHandle();
    buf.SetSize(C.Right, C.Bottom);
    buf.SetAllocated(true);
    if (buf.BitmapHandle() != before) ++Layer->FDirtyCount;
    if (Layer->FDirtyCount > 0) RenderLayer(Layer, *buf.Canvas(), C);
    TRect X;
    if (IntersectRect(X, C, R)) buf.BitBlt(Canvas, X.Left, X.Top, X);
}

void TLayer::RenderLayer(TLayer* Layer, QPainter& Canvas, const TRect& ClipRect) {
    const TRect Content = Layer->ContentRect();
    TRect R = Content;
    {
        const bool exclude = Layer->ExcludeBackground(R);
        SavedState saved(Canvas, exclude);
        if (exclude) {
            const QRegion clip =
                Canvas.hasClipping() ? Canvas.clipRegion() : QRegion(Layer->ClientRect().ToQRect());
            Canvas.setClipRegion(clip.subtracted(QRegion(R.ToQRect())));
        }
        PaintBackground(Layer, Canvas, ClipRect);
    }
    Layer->DrawContent(Canvas, ClipRect, Content);

    R = Content;
    const bool exclude = Layer->ExcludeFill(R);
    const TColor color = Layer->Color();
    if (color != clNone) {
        const QColor q = ToQColor(color);
        QRegion fill(Content.ToQRect());
        if (exclude && !R.IsEmpty()) fill = fill.subtracted(QRegion(R.ToQRect()));
        for (const QRect& r : fill) Canvas.fillRect(r, q);
    }
    if (!Layer->FCaption.isEmpty()) Layer->DrawCaption(Canvas, Content);
    Layer->ApplyMask(Canvas, ClipRect, Content);
    Layer->FDirtyCount = 0;
}

void TLayer::DrawCaption(QPainter& Canvas, const TRect& Content) {
    SavedState saved(Canvas);
    Canvas.setFont(font());
    TRect T = Content;
    if (FCaptionShift) T = T.Offset(FCaptionShiftX, FCaptionShiftY);
    const int flags = CaptionFlags(FCaptionAlign);
    auto draw = [&](const TRect& r, TColor c) {
        Canvas.setPen(ToQColor(c));
        Canvas.drawText(r.ToQRect(), flags, FCaption);
    };
    if (FCaptionFX == tfxShadow || FCaptionFX == tfxEmboss) draw(T.Offset(1, 1), clGray);
    if (FCaptionFX == tfxEmboss) draw(T.Offset(-1, -1), clWhite);
    draw(T, FontColor());
}

void TLayer::PaintBackground(TLayer* Layer, QPainter& Canvas, const TRect& ClipRect) {
    if (!Layer->IsSeeThrough()) return;
    QWidget* P = Layer->parentWidget();
    if (!P) return;
    if (auto* pl = qobject_cast<TLayer*>(P)) {
        PaintLayerAt(pl, Canvas, ClipRect, false, TPoint{-Layer->x(), -Layer->y()});
    } else {
        Canvas.fillRect(ClipRect.ToQRect(), P->palette().brush(P->backgroundRole()));
    }
    ForEachChild(P, [&](QWidget* c) {
        if (c == Layer) return false;
        const TPoint at{c->x() - Layer->x(), c->y() - Layer->y()};
        if (auto* l = qobject_cast<TLayer*>(c))
            PaintLayerAt(l, Canvas, ClipRect, true, at);
        else if (!IsGraphicControl(c))
            PaintControlAt(c, Canvas, ClipRect, at);
        return true;
    });
}

// --- updates

QRect TLayer::WindowRect() const {
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

void TLayer::UpdateLayer(bool InvalidateSelf) {
    if (!window()->windowHandle() || isHidden()) return;
    ++FDirtyCount;
    if (InvalidateSelf) update();
    UpdateAbove(WindowRect());
}

void TLayer::UpdateAbove(const QRect& Area) {
    UpdateLayersAbove(this, nullptr, nullptr);
    QWidget* C = this;
    for (QWidget* P = parentWidget(); P && !C->isWindow(); C = P, P = P->parentWidget())
        UpdateLayersAbove(P, C, &Area);
}

void TLayer::UpdateLayersAbove(QWidget* Container, QWidget* Stop, const QRect* Area) {
    const QObjectList list = Container->children();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (*it == Stop) break;
        auto* l = qobject_cast<TLayer*>(*it);
        if (l && !l->isWindow() && !l->isHidden() && l->IsSeeThrough()) UpdateOverlapping(l, Area);
    }
}

void TLayer::UpdateOverlapping(TLayer* M, const QRect* Area) {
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
    M->update(X.translated(-mine.topLeft()));
    UpdateLayersAbove(M, nullptr, Area);
}

bool TLayer::event(QEvent* e) {
    CatchAtQtBoundary([&] { LayerEvent(e); });
    return TCustomControl::event(e);
}

void TLayer::LayerEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Move: {
        // Both the place it leaves and the place it takes change for the layers above.
        const auto* me = static_cast<QMoveEvent*>(e);
        if (!isHidden() && window()->windowHandle()) {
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
        Realign();
        if (!isHidden() && window()->windowHandle()) {
            const QRect now = WindowRect();
            ++FDirtyCount;
            update();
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
        if (FParentColor && !qobject_cast<TLayer*>(parentWidget())) {
            update();
            UpdateLayer(false);
        }
        break;
    default:
        break;
    }
}

// --- hit test, enter and leave

int TLayer::HitTest(const QPoint& p) {
    if (Color() != clNone || IsDesigning()) return HTCLIENT;
    if (FMask->Allocated() && FMaskAlign >= aCenter) {
        const TRect R = AlignRect(ClientRect(), FMask->Size(), FMaskAlign);
        const int v = MaskValueAt(*FMask, R, p, FMaskAlign == aTile);
        if (v >= 0 && std::abs(v - 128) > 64) return HTCLIENT;
    }
    return HTTRANSPARENT;
}

void TLayer::CMMouseEnter() {
    TCustomControl::CMMouseEnter();
    if (OnMouseEnter) OnMouseEnter(this);
}

void TLayer::CMMouseLeave() {
    TCustomControl::CMMouseLeave();
    if (OnMouseLeave) OnMouseLeave(this);
}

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

// --- mouse

void TLayer::mousePressEvent(QMouseEvent* e) {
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
    FClickedLeft = false;
    const QPoint p = e->position().toPoint();
    if (OnDblClick) OnDblClick(this);
    MouseDown(mbLeft, e->modifiers(), p.x(), p.y());
}

void TLayer::WMLButtonUp(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    FLeftDown = false;
    if (FClickedLeft) {
        FClickedLeft = false;
        if (rect().contains(p) && OnClick) OnClick(this);
    }
    MouseUp(mbLeft, e->modifiers(), p.x(), p.y());
}

void TLayer::MouseDown(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TLayer::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TLayer::MouseUp(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
