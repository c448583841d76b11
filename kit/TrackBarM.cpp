/*
 * Drops TBS_ENABLESELRANGE from the window style at creation, so changing the flag recreates the
 * window to apply it.
 */
#include "kit/TrackBarM.h"

TTrackBarM::TTrackBarM(QWidget* parent) : TTrackBar(parent) {}

void TTrackBarM::CreateParams(TCreateParams& params) {
    TTrackBar::CreateParams(params);
    if (!enableSelRange_) params.Style &= ~TBS_ENABLESELRANGE;
}

void TTrackBarM::SetEnableSelRange(bool v) {
    if (v == enableSelRange_) return;
    enableSelRange_ = v;
    RecreateWnd();
}
