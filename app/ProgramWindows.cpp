/*
 * Builds the windows around one session and hands the panel getters that create each dialog on
 * first call, whoever asks first.
 */
#include "app/ProgramWindows.h"

#include <QGuiApplication>
#include <QScreen>

QSize ProgramWindows::screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the session still gets a usable size.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

ProgramWindows::ProgramWindows(Dialogs dialogs)
    : session(screenSize()), panel(session), patternWindow(session) {
    panel.setDialogs([this] { return &nameDialog(); }, [this] { return &aboutBox(); });
    patternWindow.setScreenSource(&panel);
    if (dialogs == Dialogs::Now)
        makeDialogs();
    else
        QObject::connect(&panel, &ControlPanel::firstPaintDone, &panel, [this] { makeDialogs(); });
}

ProgramWindows::~ProgramWindows() = default;

ConfigNameDialog& ProgramWindows::nameDialog() {
    // Declared after panel, the dialog is destroyed before the panel it was given.
    if (!m_nameDialog) m_nameDialog = std::make_unique<ConfigNameDialog>(&panel);
    return *m_nameDialog;
}

AboutBox& ProgramWindows::aboutBox() {
    if (!m_aboutBox) m_aboutBox = std::make_unique<AboutBox>(&panel);
    return *m_aboutBox;
}

void ProgramWindows::makeDialogs() {
    // A dialog the panel already asked for is kept.
    nameDialog();
    aboutBox();
}
