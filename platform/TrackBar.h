// TTrackBar: the trackbar of the panel, a QSlider with the trackbar's properties (Min, Max,
// Position, Frequency, tick marks and style, a selection range) and its window style. Tick marks,
// tick style and orientation may be set through these properties or on the slider itself.
// The style is computed by CreateParams when the control's "window" is created (when it is
// first shown or its style is asked for); RecreateWnd builds it again (the settings live in the
// fields and survive), and RecreateCount tells how often that happened. With TBS_ENABLESELRANGE in
// the style the channel is drawn as a band with the selection range between markers. A change of
// the position is the slider's valueChanged signal. User-interface thread only.
#pragma once

#include <QSlider>

namespace TrackBars {
Q_NAMESPACE

enum TTickMark : int { tmBottomRight, tmTopLeft, tmBoth };
Q_ENUM_NS(TTickMark)
enum TTickStyle : int { tsNone, tsAuto, tsManual };
Q_ENUM_NS(TTickStyle)
enum TTrackBarOrientation : int { trHorizontal, trVertical };
Q_ENUM_NS(TTrackBarOrientation)

} // namespace TrackBars

using TrackBars::TTickMark;
using TrackBars::TTickStyle;
using TrackBars::TTrackBarOrientation;
using enum TrackBars::TTickMark;
using enum TrackBars::TTickStyle;
using enum TrackBars::TTrackBarOrientation;

class TTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(int SelEnd READ SelEnd WRITE SetSelEnd)
    Q_PROPERTY(TrackBars::TTickMark TickMarks READ TickMarks WRITE SetTickMarks)
    Q_PROPERTY(TrackBars::TTickStyle TickStyle READ TickStyle WRITE SetTickStyle)
    Q_PROPERTY(TrackBars::TTrackBarOrientation Orientation READ Orientation WRITE SetOrientation)
public:
    static constexpr unsigned TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_TOP = 0x4, TBS_BOTH = 0x8,
                              TBS_NOTICKS = 0x10, TBS_ENABLESELRANGE = 0x20;

    struct TCreateParams {
        unsigned Style = 0;
    };

    explicit TTrackBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    void SetMin(int v) { setMinimum(v); }
    int Max() const { return maximum(); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    void SetPosition(int v) { setValue(v); }
    int Frequency() const { return tickInterval(); }
    void SetFrequency(int v);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark v);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle v);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation v);
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int v);

    // The style of the window (created now if it does not exist yet).
    unsigned Style() {
        HandleNeeded();
        return style_;
    }
    bool HandleAllocated() const { return created_; }
    void HandleNeeded();
    // How often an existing window was created anew.
    int RecreateCount() const { return recreateCount_; }

protected:
    virtual void CreateParams(TCreateParams& params);
    // Builds an existing window again from CreateParams and repaints; without a window,
    // nothing (the next creation uses the new parameters).
    void RecreateWnd();
    void showEvent(QShowEvent* ev) override;
    void paintEvent(QPaintEvent* ev) override;

private:
    void ApplyStyle();
    // Tick position and orientation set on the slider itself (a form's "tickPosition" or
    // "orientation") since the window was last made become the trackbar's own settings, so
    // that making the window does not undo them.
    void AdoptSliderSettings();

    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    TTrackBarOrientation orientation_ = trHorizontal;
    int selStart_ = 0, selEnd_ = 0;
    unsigned style_ = 0;
    int recreateCount_ = 0;
    bool created_ = false;
    // What ApplyStyle last gave the slider (at first the slider's own defaults).
    QSlider::TickPosition appliedTicks_ = QSlider::NoTicks;
    Qt::Orientation appliedOrientation_ = Qt::Horizontal;
};
