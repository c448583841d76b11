// PlainTrackBar: the panel's trackbar, a TTrackBar whose window is created without the selection
// range style unless EnableSelRange asks for it, so no selection band is drawn by default.
// Changing EnableSelRange recreates the window. User-interface thread only.
#pragma once

#include "platform/TrackBar.h"

class PlainTrackBar : public TTrackBar {
    Q_OBJECT
    Q_PROPERTY(bool EnableSelRange READ EnableSelRange WRITE SetEnableSelRange)
public:
    explicit PlainTrackBar(QWidget* parent = nullptr);

    bool EnableSelRange() const { return enableSelRange_; }
    void SetEnableSelRange(bool v);

protected:
    void CreateParams(TCreateParams& params) override;

private:
    bool enableSelRange_ = false;
};
