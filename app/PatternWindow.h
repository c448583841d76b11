// PatternWindow: the window the kaleidoscope is shown in during a listening session. It owns the
// screen-sized off-screen Picture and the engine that draws on it (Engine), both for the whole
// run. It is made hidden at start-up and shown modally by Start (showModal returns when the
// window has closed); closing it in any way ends the session (onClose).
//
// The screen always shows exactly the picture: a paint copies the requested part of the picture
// (only the top-left part shows in a window smaller than the screen, anything beyond the
// picture is black), and after every frame showChanges copies at once, synchronously, the part
// the engine changed. The window is opaque (nothing is erased before a paint), stays on top and
// hides the mouse pointer. With no border and maximised it covers the whole screen (full screen,
// so the desktop's panels do not show); sizeable, it is an ordinary framed window.
//
// Its keys (onKeyDown) steer the session through the main window: they press the main
// window's kind and symmetry buttons, move its two trackbars and write its working
// configuration, as the panel's own controls do. Keys are read from the main keyboard; keypad
// digits do nothing, and Shift, Ctrl and Alt are not looked at.
// User-interface thread only.
#pragma once

#include "engine/PatternEngine.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class QEventLoop;
class ControlPanel;

enum TBorderStyle { bsNone, bsSizeable };
enum TWindowState { wsNormal, wsMaximized };

class PatternWindow : public QWidget {
    Q_OBJECT
public:
    // screen: the screen size the main window read at its creation. panel outlives the window.
    PatternWindow(ControlPanel& panel, QSize screen, QWidget* parent = nullptr);
    ~PatternWindow() override;

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void setBorderStyle(TBorderStyle Value);
    TWindowState WindowState() const { return FWindowState; }
    void setWindowState(TWindowState Value);

    // Shows the window for a session and returns when it has closed.
    void showModal();

    // Showing for a session: the pointer hidden, the picture black, the engine running.
    void onShow();
    // Copies the part rect of the picture to the window.
    void paintPicture(const QRect& rect);
    // The session's end: the engine stopped, the capture stopped and closed, no frame pending.
    void onClose();
    // One key of a session; Key is a main-keyboard key (Qt::Key), Shift is not looked at.
    void onKeyDown(int Key, Qt::KeyboardModifiers Shift);

    // Brings what the engine changed since the last call to the screen before it returns.
    void showChanges();

    // The main-keyboard key of a key press: the digit keys by their place on the keyboard
    // (whatever Shift makes of them), 0 for the keypad's digits.
    static int mainKeyboardKey(const QKeyEvent& e);

    QImage Picture; // Format_RGB32, the screen's size
    const QRect PictureRect;
    TPatternEngine Engine;

    // Bounds of the window when it is not maximised.
    static constexpr QRect kRestoredBounds{259, 95, 696, 480};

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Runs the session's event loop until the window closes.
    void RunModal();
    // Asks the window manager again to keep the shown window above all others.
    void keepAbove();

    ControlPanel& panel;
    TBorderStyle FBorderStyle = bsSizeable;
    TWindowState FWindowState = wsMaximized;
    QEventLoop* FModalLoop = nullptr;
};
