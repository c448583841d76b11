/*
 * Clears the style bit after TTrackBar has filled in the parameters, and recreates the window when
 * the flag changes.
 */
#include "kit/PlainTrackBar.h"

PlainTrackBar::PlainTrackBar(QWidget* parent) : TTrackBar(parent) {}

void PlainTrackBar::CreateParams(TCreateParams& params) {
    TTrackBar::CreateParams(params);
    if (!enableSelRange_) params.Style &= ~TBS_ENABLESELRANGE;
}

void PlainTrackBar::SetEnableSelRange(bool v) {
    if (v == enableSelRange_) return;
    enableSelRange_ = v;
    RecreateWnd();
}
