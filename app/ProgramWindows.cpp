#include "app/ProgramWindows.h"

ProgramWindows::ProgramWindows()
    : patternWindow(panel, panel.ScreenSize), nameDialog(&panel), aboutBox(&panel) {
    panel.setWindows(&patternWindow, &nameDialog, &aboutBox);
}
