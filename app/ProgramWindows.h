// The program's four windows, made in their order and kept for the whole run: the main window,
// the pattern window (which owns the picture and the engine), the name dialog and the about
// box. The program entry and the tests make them the same way. User-interface thread only.
#pragma once

#include "app/AboutBox.h"
#include "app/ConfigNameDialog.h"
#include "app/ControlPanel.h"
#include "app/PatternWindow.h"

struct ProgramWindows {
    ProgramWindows();
    ControlPanel panel;
    PatternWindow patternWindow;
    ConfigNameDialog nameDialog;
    AboutBox aboutBox;
};
