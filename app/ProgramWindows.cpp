/*
 * Sizes the session from the primary screen, or 1024x768 without one, builds the windows around it
 * and links them once all exist.
 */
#include "app/ProgramWindows.h"

#include <QGuiApplication>
#include <QScreen>

QSize ProgramWindows::screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

ProgramWindows::ProgramWindows()
    : session(screenSize()), panel(session), patternWindow(session), nameDialog(&panel),
      aboutBox(&panel) {
    panel.setDialogs(&nameDialog, &aboutBox);
    patternWindow.setScreenSource(&panel);
}
