// The base of the skinned controls of the panel.
//
// TLayer is a control that can look non-rectangular: under its own drawing it paints what lies
// beneath it (its parent layer or the parent's colour, and the sibling controls below it), it
// shades or colours itself through an 8-bit grey mask, clips itself to an ellipse or a rounded
// rectangle, draws a caption with a shadow or emboss, and lets the mouse through wherever it
// is meant to be transparent. A layer with a mask keeps its finished picture in Buffer and
// renders it again only when DirtyCount says it is stale. Every layer owns its buffer and mask.
// Nothing is thrown back into Qt: a failed paint or a form's failed property write is shown as a
// message once the event loop runs again (CatchAtQtBoundary). The layer's events are signals;
// a slot that listens to them runs its work through CatchAtQtBoundary too, since nothing may be
// thrown through a signal's delivery.
// User-interface thread only: painting, mouse and timer all run from the event loop, so nothing
// is locked.
#pragma once

#include "kit/Channels.h"
#include "platform/CustomControl.h"

#include <QPainter>

namespace Layers {
Q_NAMESPACE

enum TTextFX : int { tfxNone, tfxShadow, tfxEmboss };
Q_ENUM_NS(TTextFX)

enum TLayerRegion : int { lrNone, lrElliptic, lrRoundRect };
Q_ENUM_NS(TLayerRegion)

// Alignment of a child control inside its parent's client area (less offsets and Outer).
enum TAlign : int { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

enum TMouseButton : int { mbLeft, mbRight, mbMiddle };
Q_ENUM_NS(TMouseButton)

} // namespace Layers

using Layers::TAlign;
using Layers::TLayerRegion;
using Layers::TMouseButton;
using Layers::TTextFX;
using enum Layers::TTextFX;
using enum Layers::TLayerRegion;
using enum Layers::TAlign;
using enum Layers::TMouseButton;

class TLayer : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Layers::TTextFX CaptionFX READ CaptionFX WRITE SetCaptionFX)
    Q_PROPERTY(Channels::TAligns CaptionAlign READ CaptionAlign WRITE SetCaptionAlign)
    Q_PROPERTY(int CaptionShiftX READ CaptionShiftX WRITE SetCaptionShiftX)
    Q_PROPERTY(int CaptionShiftY READ CaptionShiftY WRITE SetCaptionShiftY)
    Q_PROPERTY(bool CaptionShift READ CaptionShift WRITE SetCaptionShift)
    Q_PROPERTY(int OffsetLeft READ OffsetLeft WRITE SetOffsetLeft)
    Q_PROPERTY(int OffsetTop READ OffsetTop WRITE SetOffsetTop)
    Q_PROPERTY(int OffsetRight READ OffsetRight WRITE SetOffsetRight)
    Q_PROPERTY(int OffsetBottom READ OffsetBottom WRITE SetOffsetBottom)
    Q_PROPERTY(QString MaskResource READ MaskResource WRITE WriteMaskResource)
    Q_PROPERTY(Channels::TAligns MaskAlign READ MaskAlign WRITE SetMaskAlign)
    Q_PROPERTY(int Outer READ Outer WRITE SetOuter)
    Q_PROPERTY(int RRectRgn READ RRectRgn WRITE SetRRectRgn)
    Q_PROPERTY(Layers::TLayerRegion LayerRegion READ LayerRegion WRITE SetLayerRegion)
    Q_PROPERTY(Layers::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)
public:
    explicit TLayer(QWidget* parent = nullptr);
    ~TLayer() override;

    // --- published properties
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TTextFX CaptionFX() const { return FCaptionFX; }
    void SetCaptionFX(TTextFX Value);
    TTextAlign CaptionAlign() const { return FCaptionAlign; }
    void SetCaptionAlign(TTextAlign Value);
    int CaptionShiftX() const { return FCaptionShiftX; }
    void SetCaptionShiftX(int Value) { FCaptionShiftX = Value; }
    int CaptionShiftY() const { return FCaptionShiftY; }
    void SetCaptionShiftY(int Value) { FCaptionShiftY = Value; }
    bool CaptionShift() const { return FCaptionShift; }
    void SetCaptionShift(bool Value) { FCaptionShift = Value; }
    int Offset(int Index) const { return FOffsets[Index]; }
    void SetOffset(int Index, int Value);
    int OffsetLeft() const { return FOffsets[0]; }
    void SetOffsetLeft(int Value) { SetOffset(0, Value); }
    int OffsetTop() const { return FOffsets[1]; }
    void SetOffsetTop(int Value) { SetOffset(1, Value); }
    int OffsetRight() const { return FOffsets[2]; }
    void SetOffsetRight(int Value) { SetOffset(2, Value); }
    int OffsetBottom() const { return FOffsets[3]; }
    void SetOffsetBottom(int Value) { SetOffset(3, Value); }
    // The layer keeps its own copy of the mask.
    TChannel* Mask() const { return FMask.get(); }
    void SetMask(const TChannel* Value);
    // Reads the mask from a "Data" stream file or resource; EChannelError passes. A form's
    // write of the property goes through WriteMaskResource, which shows the error instead.
    QString MaskResource() const { return FMaskResource; }
    void SetMaskResource(const QString& Path);
    TChannelAlign MaskAlign() const { return FMaskAlign; }
    void SetMaskAlign(TChannelAlign Value);
    int Outer() const { return FOuter; }
    void SetOuter(int Value);
    int RRectRgn() const { return FRRectRgn; }
    void SetRRectRgn(int Value) { FRRectRgn = Value; }
    TLayerRegion LayerRegion() const { return FLayerRegion; }
    void SetLayerRegion(TLayerRegion Value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    // clNone: the layer fills nothing. Setting a colour clears ParentColor.
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The caption's colour; follows the parent layer's until set.
    TColor FontColor() const;
    void SetFontColor(TColor Value);

    // --- the rest of the interface
    TRGBChannel* Buffer() const { return FBuffer.get(); }
    int DirtyCount() const { return FDirtyCount; }
    QRect ClientRect() const { return rect(); }
    QRect ContentRect() const;
    QRect ExpandByOffsets(const QRect& R) const;
    bool IsSeeThrough() const;

    // The one way a layer asks to be redrawn; also marks the see-through layers above it.
    void UpdateLayer(bool InvalidateSelf);
    // Paints Layer into Canvas with its top-left corner at Offset; Rect is in the canvas's
    // coordinates.
    static void PaintLayerAt(TLayer* Layer, QPainter& Canvas, const QRect& Rect, bool WithChildren,
                             TPoint Offset);
    // Aligns the child controls again (after a change of size, offsets, Outer, ...).
    void Realign();
    void NotifyDesigner() {}

    int HitTest(const QPoint& clientPos) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;

signals:
    // The layer's events, each with the layer as its sender; x and y are client coordinates.
    // The mouse entered or left the layer or one of its child controls.
    void mouseEnter(TLayer* sender);
    void mouseLeave(TLayer* sender);
    // A left press and release on the layer, released inside it (not after a double click).
    void clicked(TLayer* sender);
    // The second press of a double click (followed by mouseDown).
    void doubleClicked(TLayer* sender);
    void mouseDown(TLayer* sender, TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Any release of a press that began on the layer, wherever the mouse is.
    void mouseUp(TLayer* sender, TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(TLayer* sender, Qt::KeyboardModifiers shift, int x, int y);

protected:
    // The five operations of the drawing pipeline.
    virtual bool ExcludeBackground(QRect& R);
    virtual bool ExcludeFill(QRect& R);
    virtual void DrawContent(QPainter& Canvas, const QRect& ClipRect, const QRect& Content);
    virtual void ApplyMask(QPainter& Canvas, const QRect& ClipRect, const QRect& Content);
    virtual bool UsesBuffer();

    // Child alignment within R (client coordinates).
    virtual void AlignControls(QRect R);

    // Mouse messages as the window system sends them; the base implementations emit the
    // signals (mouseDown, clicked then mouseUp, doubleClicked then mouseDown).
    virtual void WMLButtonDown(QMouseEvent* e);
    virtual void WMLButtonUp(QMouseEvent* e);
    virtual void WMLButtonDblClk(QMouseEvent* e);
    virtual void MouseDown(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // The mask value under a point of the mask's place R, or -1 when the point is outside the
    // mask's pixels. A tiled place repeats the mask.
    static int MaskValueAt(const TChannel& mask, const QRect& R, QPoint p, bool tiled);

    // Restores a painter's state on every way out of a scope.
    class SavedState {
    public:
        explicit SavedState(QPainter& p, bool active = true) : p_(p), active_(active) {
            if (active_) p_.save();
        }
        ~SavedState() {
            if (active_) p_.restore();
        }
        SavedState(const SavedState&) = delete;
        SavedState& operator=(const SavedState&) = delete;

    private:
        QPainter& p_;
        bool active_;
    };

    void MaskChanged();
    // Whether the left button went down on this layer and is still down.
    bool LeftButtonHeld() const { return FLeftDown; }

    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

    // The same failure of a paint comes back at every paint until it is mended: it is shown
    // once, after the paint (a modal box inside a paint would paint again, and fail again).
    void ReportPaintFailure(const QString& Text);

private:
    // The property writes that Qt makes for forms: no exception may pass back into Qt.
    void WriteMaskResource(const QString& Path);

    // What event and changeEvent do for a layer, run inside the Qt boundary.
    void LayerEvent(QEvent* e);
    void LayerChangeEvent(QEvent* e);

    static void PaintBuffered(TLayer* Layer, QPainter& Canvas, const QRect& R);
    static void RenderLayer(TLayer* Layer, QPainter& Canvas, const QRect& ClipRect);
    static void PaintBackground(TLayer* Layer, QPainter& Canvas, const QRect& ClipRect);
    static void PaintControlAt(QWidget* Control, QPainter& Canvas, const QRect& Rect,
                               TPoint Offset);
    void DrawCaption(QPainter& Canvas, const QRect& Content);
    // The cascade of an update over the see-through layers above, for a change over Area (in
    // the top-level window's coordinates).
    void UpdateAbove(const QRect& Area);
    static void UpdateLayersAbove(QWidget* Container, QWidget* Stop, const QRect* Area);
    static void UpdateOverlapping(TLayer* M, const QRect* Area);
    QRect WindowRect() const;
    void ParentColorChanged();
    void FontColorChanged();
    void ApplyRegion();

    std::unique_ptr<TRGBChannel> FBuffer;
    int FDirtyCount = 0;
    TTextFX FCaptionFX = tfxNone;
    TTextAlign FCaptionAlign = aCenter;
    int FCaptionShiftX = 0, FCaptionShiftY = 0;
    bool FCaptionShift = false;
    int FOuter = 0;
    int FOffsets[4] = {0, 0, 0, 0};
    std::unique_ptr<TChannel> FMask;
    TChannelAlign FMaskAlign = aFrame;
    TLayerRegion FLayerRegion = lrNone;
    int FRRectRgn = 0;

    QString FCaption;
    QString FMaskResource;
    TAlign FAlign = alNone;
    TColor FColor = clWindow;
    bool FParentColor = true;
    TColor FFontColor = clWindowText;
    bool FParentFontColor = true;
    // A left press (single or double) on this layer that has not been released yet; only a
    // single press leads to clicked.
    bool FLeftDown = false;
    bool FClickedLeft = false;
    bool FAligning = false;
    // The text of the failure the last paint reported; empty once a paint succeeds.
    QString FPaintFailure;
};

// Reads a channel's "Data" stream from a file or a resource; EChannelError when it cannot be
// opened or is damaged. A resource is decoded once and copied at every later read.
void LoadChannelData(TChannel& Channel, const QString& Path);
