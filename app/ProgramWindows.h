// The program: the session model and its four windows, kept for the whole run: the control
// panel, the pattern window, the name dialog and the about box. The panel and the pattern window
// are views of the one session and know nothing of each other; the name dialog and the about
// box are given to the panel. The program entry, the tests and the benchmarks make them the same
// way; the program entry has the two dialogs made once the panel's first picture is on the
// screen, as nothing needs them before, and either is made at once if it is asked for sooner.
// User-interface thread only.
#pragma once

#include "app/AboutBox.h"
#include "app/ConfigNameDialog.h"
#include "app/ControlPanel.h"
#include "app/PatternSession.h"
#include "app/PatternWindow.h"

#include <QSize>

#include <memory>

class ProgramWindows {
public:
    // When the name dialog and the about box are made: with the other windows, or after the
    // panel's first paint.
    enum class Dialogs { Now, AfterFirstPaint };

    explicit ProgramWindows(Dialogs dialogs = Dialogs::Now);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The screen size, read once at start-up: the picture and the figures' field derive from
    // it for the whole run.
    static QSize screenSize();

    PatternSession session;
    ControlPanel panel;
    PatternWindow patternWindow;

    // The dialogs, each made when first asked for if it is not made yet.
    ConfigNameDialog& nameDialog();
    AboutBox& aboutBox();
    bool dialogsMade() const { return m_nameDialog && m_aboutBox; }

private:
    void makeDialogs();

    std::unique_ptr<ConfigNameDialog> m_nameDialog;
    std::unique_ptr<AboutBox> m_aboutBox;
};
