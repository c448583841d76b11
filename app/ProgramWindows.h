// The program: the session model and its four windows, made in their order and kept for the
// whole run: the control panel, the pattern window, the name dialog and the about box. The
// panel and the pattern window are views of the one session and know nothing of each other;
// the name dialog and the about box are given to the panel. The program entry, the tests and
// the benchmarks make them the same way. User-interface thread only.
#pragma once

#include "app/AboutBox.h"
#include "app/ConfigNameDialog.h"
#include "app/ControlPanel.h"
#include "app/PatternSession.h"
#include "app/PatternWindow.h"

#include <QSize>

struct ProgramWindows {
    ProgramWindows();
    // The screen size, read once at start-up: the picture and the figures' field derive from
    // it for the whole run.
    static QSize screenSize();

    PatternSession session;
    ControlPanel panel;
    PatternWindow patternWindow;
    ConfigNameDialog nameDialog;
    AboutBox aboutBox;
};
