// A push or radio button drawn from two palette glyphs (up and down), blended at a level that
// fades between GlyphInactive and GlyphActive on the one shared THitTimer as the mouse enters
// and leaves. The button owns its glyphs. A glyph read from a resource may come with art for
// two device pixels a point beside it ("name@2x.dat" and its coverage "name_mask@2x.dat"); on
// such a screen the button paints that art straight onto the window, so its rim is smooth, and
// its window region takes in every point the art covers, so the region's steps do not cut it.
// The art is read only where a screen needs it: when the glyph is set, if the button's screen
// is such a one (a damaged stream raising EChannelError then), else once the button is shown or
// painted on one. User-interface thread only.
#pragma once

#include "kit/HitTimer.h"
#include "kit/Layer.h"

#include <QImage>

#include <cstdint>

class TButtonLayer : public TLayer, public FadeTarget {
    Q_OBJECT
    Q_PROPERTY(bool FadeActive READ FadeActive WRITE SetFadeActive)
    Q_PROPERTY(bool FadeInactive READ FadeInactive WRITE SetFadeInactive)
    Q_PROPERTY(QString GlyphUpResource READ GlyphUpResource WRITE WriteGlyphUpResource)
    Q_PROPERTY(QString GlyphDnResource READ GlyphDnResource WRITE WriteGlyphDnResource)
    Q_PROPERTY(int GlyphActive READ GlyphActive WRITE SetGlyphActive)
    Q_PROPERTY(int GlyphInactive READ GlyphInactive WRITE SetGlyphInactive)
    Q_PROPERTY(bool RadioButton READ RadioButton WRITE SetRadioButton)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool PressShiftsCaption READ PressShiftsCaption WRITE SetPressShiftsCaption)
public:
    explicit TButtonLayer(QWidget* parent = nullptr);
    ~TButtonLayer() override;

    bool FadeActive() const { return FFadeActive; }
    void SetFadeActive(bool Value) { FFadeActive = Value; }
    bool FadeInactive() const { return FFadeInactive; }
    void SetFadeInactive(bool Value) { FFadeInactive = Value; }
    TChannel* GlyphUp() const { return FGlyphUp.get(); }
    void SetGlyphUp(const TChannel* Value);
    TChannel* GlyphDn() const { return FGlyphDn.get(); }
    void SetGlyphDn(const TChannel* Value);
    // Read the glyphs from "Data" stream files or resources; EChannelError passes. A form's
    // writes of the properties show the error instead (WriteGlyphUpResource, ...).
    QString GlyphUpResource() const { return FGlyphUpResource; }
    void SetGlyphUpResource(const QString& Path);
    QString GlyphDnResource() const { return FGlyphDnResource; }
    void SetGlyphDnResource(const QString& Path);
    int GlyphActive() const { return FGlyphLevels[0]; }
    void SetGlyphActive(int Value) { SetGlyphLevelIndex(0, uint8_t(Value)); }
    int GlyphInactive() const { return FGlyphLevels[1]; }
    void SetGlyphInactive(int Value) { SetGlyphLevelIndex(1, uint8_t(Value)); }
    bool RadioButton() const { return FRadioButton; }
    void SetRadioButton(bool Value) { FRadioButton = Value; }
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool PressShiftsCaption() const { return FPressShiftsCaption; }
    void SetPressShiftsCaption(bool Value) { FPressShiftsCaption = Value; }

    TChannel* CurrentGlyph() const { return FCurrentGlyph; }
    uint8_t GlyphLevel() const { return FGlyphLevel; }
    // Whether the present glyph is painted from its art for two device pixels a point.
    bool PaintsScaledGlyph() const;
    void SetGlyphLevel(uint8_t Value);

    // One step of a fade on the hit timer: the level Quarters fourths of the way from
    // GlyphInactive to GlyphActive, truncated toward zero.
    void FadeTo(int Quarters) override;

    int HitTest(const QPoint& clientPos) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;

protected:
    void DrawContent(QPainter& Canvas, const QRect& ClipRect, const QRect& Content) override;
    void ApplyMask(QPainter& Canvas, const QRect& ClipRect, const QRect& Content) override;
    bool UsesBuffer() override;
    void WMLButtonDown(QMouseEvent* e) override;
    void WMLButtonUp(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The property writes that Qt makes for forms: no exception may pass back into Qt.
    void WriteGlyphUpResource(const QString& Path);
    void WriteGlyphDnResource(const QString& Path);
    void SetGlyphLevelIndex(int Index, uint8_t Value);
    void GlyphChanged();
    void GlyphUpChanged();

    // A glyph's art at two device pixels a point: used only while it is twice the glyph's size.
    struct ScaledArt {
        std::unique_ptr<TChannel> Glyph = std::make_unique<TChannel>(false);
        std::unique_ptr<TChannel> Mask = std::make_unique<TChannel>(true);
        QImage Picture; // made from both when first painted
        QString Unread; // the glyph's resource, whose art is read once a screen needs it
    };
    // Whether the layer's screen has two device pixels a point or more, so the art is painted.
    bool NeedsScaledArt() const;
    // Drops the art and takes Path's, read at once when Now (EChannelError passes), else when
    // first asked for on a screen that needs it.
    static void LoadScaledArt(ScaledArt& Art, const QString& Path, bool Now);
    static void ReadScaledArt(ScaledArt& Art);
    ScaledArt* CurrentArt() const;
    const QImage& ScaledPicture(ScaledArt& Art);
    // The region the layer was given, joined with the points the scaled art covers while it is
    // painted; the given region again when it is not.
    void FitRegionToArt();

    TChannel* FCurrentGlyph;
    std::unique_ptr<TChannel> FGlyphUp;
    std::unique_ptr<TChannel> FGlyphDn;
    std::unique_ptr<TChannel> FNoGlyph;
    std::unique_ptr<ScaledArt> FArtUp = std::make_unique<ScaledArt>();
    std::unique_ptr<ScaledArt> FArtDn = std::make_unique<ScaledArt>();
    uint8_t FGlyphLevel = 64;
    uint8_t FGlyphLevels[2] = {255, 64};
    bool FFadeActive = false;
    bool FFadeInactive = true;
    bool FRadioButton = false;
    bool FDown = false;
    bool FPressShiftsCaption = false;
    QString FGlyphUpResource, FGlyphDnResource;
    QRegion FGivenRegion, FFittedRegion;
};
