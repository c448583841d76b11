// TFormPattern: the window the kaleidoscope is shown in. It owns the screen-sized off-screen
// Picture and the engine that draws on it (Engine), both for the whole run, and copies the
// picture to the screen on every repaint (only the top-left part shows in a window smaller than
// the screen). The main window sets its border style and window state (full-screen option) and
// reaches the engine through Engine. It is created hidden and is shown for a listening session.
// User-interface thread only.
#pragma once

#include "engine/PatternEngine.h"
#include "engine/PatternHost.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

enum TBorderStyle { bsNone, bsSizeable };
enum TWindowState { wsNormal, wsMaximized };

class TFormPattern : public QWidget {
    Q_OBJECT
public:
    // screen: the screen size the main window read at its creation.
    TFormPattern(TPatternHost& host, QSize screen, QWidget* parent = nullptr);

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);

    // Showing for a session: the pointer hidden, the picture black, the engine running.
    void FormShow();
    void FormPaint();

    QImage Picture; // Format_RGB32, the screen's size
    const QRect PictureRect;
    TPatternEngine Engine;

    // Bounds of the window when it is not maximised.
    static constexpr QRect kRestoredBounds{259, 95, 696, 480};

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    TBorderStyle FBorderStyle = bsSizeable;
    TWindowState FWindowState = wsMaximized;
};
