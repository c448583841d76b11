/*
 * Adds tick, orientation and selection properties to a QSlider and paints the channel itself. The
 * properties become style bits in CreateParams(), and ApplyStyle() turns those bits into the
 * slider's own settings. This first happens when the bar is shown or painted; afterwards a changed
 * tick or orientation property goes through RecreateWnd() to apply them again. Settings made
 * directly on the QSlider are taken back into the properties before each application, so the two
 * sets agree.
 */
#include "platform/TrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 10);
    setTickInterval(1);
    setPageStep(2);
    setFocusPolicy(Qt::StrongFocus);
}

// created_ makes this a one-time step. Properties set before it are only stored, then applied
// together here.
void TTrackBar::HandleNeeded() {
    if (created_) return;
    ApplyStyle();
    created_ = true;
}

void TTrackBar::showEvent(QShowEvent* ev) {
    HandleNeeded();
    QSlider::showEvent(ev);
}

void TTrackBar::CreateParams(TCreateParams& params) {
    // The library trackbar always asks for the selection range.
    params.Style = TBS_ENABLESELRANGE;
    if (orientation_ == trVertical) params.Style |= TBS_VERT;
    switch (tickMarks_) {
    case tmTopLeft:
        params.Style |= TBS_TOP;
        break;
    case tmBoth:
        params.Style |= TBS_BOTH;
        break;
    default:
        break;
    }
    // A tick style that is neither of these sets no bit, and ApplyStyle() then still shows ticks.
    if (tickStyle_ == tsNone)
        params.Style |= TBS_NOTICKS;
    else if (tickStyle_ == tsAuto)
        params.Style |= TBS_AUTOTICKS;
}

// Compares the slider with what ApplyStyle() last left there: a difference means that QSlider's
// own setters were used since. Without this step the next application would undo such a change.
void TTrackBar::AdoptSliderSettings() {
    if (tickPosition() != appliedTicks_) {
        if (tickPosition() == QSlider::NoTicks) {
            // tickMarks_ is left alone, so the side is remembered for when ticks are shown again.
            tickStyle_ = tsNone;
        } else {
            tickMarks_ = tickPosition() == QSlider::TicksAbove   ? tmTopLeft
                         : tickPosition() == QSlider::TicksBelow ? tmBottomRight
                                                                 : tmBoth;
            // Asking the slider for a tick position implies visible ticks, so only tsNone has to
            // give way.
            if (tickStyle_ == tsNone) tickStyle_ = tsAuto;
        }
    }
    if (orientation() != appliedOrientation_)
        orientation_ = orientation() == Qt::Vertical ? trVertical : trHorizontal;
}

void TTrackBar::ApplyStyle() {
    AdoptSliderSettings();
    TCreateParams params;
    CreateParams(params);
    style_ = params.Style;
    setOrientation(style_ & TBS_VERT ? Qt::Vertical : Qt::Horizontal);
    // Tested first because CreateParams() sets the side bits even with tsNone. Below is the case
    // without a side bit.
    if (style_ & TBS_NOTICKS)
        setTickPosition(QSlider::NoTicks);
    else if (style_ & TBS_BOTH)
        setTickPosition(QSlider::TicksBothSides);
    else if (style_ & TBS_TOP)
        setTickPosition(QSlider::TicksAbove);
    else
        setTickPosition(QSlider::TicksBelow);
    // Recorded last, as the reference for the next AdoptSliderSettings().
    appliedTicks_ = tickPosition();
    appliedOrientation_ = orientation();
}

void TTrackBar::RecreateWnd() {
    if (!created_) return;
    ApplyStyle();
    ++recreateCount_;
    update();
}

void TTrackBar::SetFrequency(int v) {
    // The interval is no style bit, so it goes straight to the slider without a new application.
    setTickInterval(v);
}

void TTrackBar::SetTickMarks(TTickMark v) {
    if (v == tickMarks_) return;
    tickMarks_ = v;
    RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle v) {
    if (v == tickStyle_) return;
    tickStyle_ = v;
    RecreateWnd();
}

void TTrackBar::SetOrientation(TTrackBarOrientation v) {
    if (v == orientation_) return;
    orientation_ = v;
    RecreateWnd();
}

void TTrackBar::SetSelStart(int v) {
    if (v == selStart_) return;
    selStart_ = v;
    update();
}

void TTrackBar::SetSelEnd(int v) {
    if (v == selEnd_) return;
    selEnd_ = v;
    update();
}

void TTrackBar::paintEvent(QPaintEvent*) {
    // Covers a paint that comes without a show event; style_ must be set before it is read below.
    HandleNeeded();
    // The channel as a plain sunken strip (the style's own groove would fill the part before
    // the handle in the highlight colour, which reads as a selection); with TBS_ENABLESELRANGE
    // a wide white band with the selection in the highlight colour and a marker at each end;
    // then the handle and the ticks over it.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QPainter p(this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int span =
        horizontal ? groove.width() - handle.width() : groove.height() - handle.height();
    // Gives the pixel of the handle's centre for a value. With a groove from 0 to 110 pixels, a
    // handle of 10 and the range 0..10, span is 100 and value 3 lands at 5 + 30 = 35.
    auto at = [&](int v) {
        const int off =
            QStyle::sliderPositionFromValue(minimum(), maximum(), v, span, opt.upsideDown);
        return (horizontal ? groove.left() + handle.width() / 2
                           : groove.top() + handle.height() / 2) +
               off;
    };
    const QPoint c = groove.center();
    const bool selection = style_ & TBS_ENABLESELRANGE;
    const int thick = selection ? 9 : 4;
    QRect band = horizontal ? QRect(groove.left(), c.y() - thick / 2, groove.width(), thick)
                            : QRect(c.x() - thick / 2, groove.top(), thick, groove.height());
    p.fillRect(band, palette().base());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(band.topLeft(), horizontal ? band.topRight() : band.bottomLeft());
    p.drawLine(band.topLeft(), horizontal ? band.bottomLeft() : band.topRight());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(band.bottomLeft(), band.bottomRight());
    p.drawLine(band.topRight(), band.bottomRight());
    // The two ends may be set in either order; equal ends mean no selection.
    const int lo = std::min(selStart_, selEnd_), hi = std::max(selStart_, selEnd_);
    if (selection && hi > lo) {
        const int a = at(lo), b = at(hi);
        // An upside-down scale puts the higher value at the smaller pixel, hence min and abs: ends
        // at 85 and 35 give a start of 35 and a length of 51, both end pixels included. Across the
        // band, 2 + 5 + 2 fills its 9 pixels.
        QRect sel = horizontal ? QRect(std::min(a, b), band.top() + 2, std::abs(b - a) + 1, 5)
                               : QRect(band.left() + 2, std::min(a, b), 5, std::abs(b - a) + 1);
        p.fillRect(sel, palette().highlight());
        p.setPen(palette().color(QPalette::WindowText));
        for (int m : {a, b}) {
            if (horizontal)
                p.drawLine(m, band.top() - 3, m, band.top() - 1);
            else
                p.drawLine(band.left() - 3, m, band.left() - 1, m);
        }
    }
    // Ended before p2 opens, since a widget takes one active painter at a time.
    p.end();
    // The groove is left out, or the style would paint its own over the band.
    opt.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
    QPainter p2(this);
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p2, this);
}
