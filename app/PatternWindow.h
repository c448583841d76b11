// PatternWindow: the window the kaleidoscope is shown in during a listening session, a view of
// the session model. It shows the session's picture and forwards its keys to the session. It is
// made hidden at start-up; when the session starts it shows itself modally (showModal returns
// when the window has closed), and closing it in any way ends the session.
//
// The screen always shows exactly the picture: a paint copies the requested part of the picture
// (only the top-left part shows in a window smaller than the screen, anything beyond the
// picture is black), and after every frame showChanges brings at once the part the engine
// changed to the screen: the tiles the figures touched. Where the display shares the
// picture's memory (the session's SharedPicture, on X11), the window paints on the screen
// itself: the display server is asked to copy those tiles from the picture, with no copy of
// ours, no backing store and no wait for the server (the session waits, if the server is late,
// before the picture changes again); every paint the window system asks for is done the same
// way. Elsewhere the window system is given the bounds of the tiles (one rectangle: a region of
// many would be a new allocation every frame), and only those tiles are copied into its backing
// store (the rest of the bounds holds the picture already). The window is opaque
// (nothing is erased before a paint), stays on top and hides the mouse pointer. It follows the
// session's "Весь экран": with no border and maximised it covers the whole screen (full screen, so
// the desktop's panels do not show); sizeable, it is an ordinary framed window.
//
// Its keys: Esc ends the session, Space asks for the next random pattern, Up and Down step the
// sensitivity, Right and Left the recording level, the digits 1..6 select a figure and F1..F10 a
// symmetry (clearing the trail); the panel shows what they did through the session. Keys are read
// from the main keyboard; keypad digits do nothing, and Shift, Ctrl and Alt are not looked at.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <array>

class QEventLoop;
class PatternSession;

enum TBorderStyle { bsNone, bsSizeable };
enum TWindowState { wsNormal, wsMaximized };

class PatternWindow : public QWidget {
    Q_OBJECT
public:
    // The session outlives the window.
    explicit PatternWindow(PatternSession& session, QWidget* parent = nullptr);

    // The window whose screen the pattern goes on (the panel: a user who moved it to a
    // projector gets the pattern there); without one, the primary screen. It outlives this one.
    void setScreenSource(const QWidget* window) { m_screenSource = window; }
    ~PatternWindow() override;

    TBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle value);
    TWindowState windowState() const { return m_windowState; }
    void setWindowState(TWindowState value);

    // Shows the window for a session and returns when it has closed.
    void showModal();

    // Showing for a session: the pointer hidden.
    void onShow();
    // Copies the part region of the picture to the window, one rectangle at a time (not the
    // region's bounds).
    void paintPicture(const QRegion& region);
    // Copies the rectangles rects[0..count) of the picture to the window.
    void paintPicture(const QRect* rects, int count);
    // The session's end.
    void onClose();
    // One key of a session; key is a main-keyboard key (Qt::Key), shift is not looked at.
    void onKeyDown(int key, Qt::KeyboardModifiers shift);

    // Brings what the engine changed since the last call to the screen before it returns.
    void showChanges();

    // The main-keyboard key of a key press: the digit keys by their place on the keyboard
    // (whatever Shift makes of them), 0 for the keypad's digits.
    static int mainKeyboardKey(const QKeyEvent& e);

    // The session's picture, the screen's size.
    const QImage& picture() const;
    // Whether the window shows the picture from the display's shared memory.
    bool paintsOnScreen() const { return m_onScreen; }

    // Bounds of the window when it is not maximised.
    static constexpr QRect kRestoredBounds{259, 95, 696, 480};

protected:
    // None while the window paints on the screen itself.
    QPaintEngine* paintEngine() const override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The window's backing store when it is an image the picture's rows can be copied into
    // as they are; nullptr otherwise.
    QImage* storeImage();
    // Asks the display server to copy rects of the picture to the window, black beyond it.
    void putPicture(const QRect* rects, int count);
    // Runs the session's event loop until the window closes.
    void runModal();
    // "Весь экран" checked: no border, maximised; unchecked: sizeable, the state as it was.
    void followFullScreen();
    // Asks the window manager again to keep the shown window above all others.
    void keepAbove();

    PatternSession& m_session;
    TBorderStyle m_borderStyle = bsSizeable;
    TWindowState m_windowState = wsMaximized;
    QEventLoop* m_modalLoop = nullptr;
    const QWidget* m_screenSource = nullptr;
    bool m_onScreen = false;
    // Shown for a session and not yet painted: the stay-on-top request is still to be repeated.
    bool m_keepAboveOnPaint = false;
    // The tiles a frame changed, kept for every frame (taking them from the engine allocates
    // nothing), and while the frame's repaint of their bounds runs, how many there are.
    static constexpr int kChangedRectsMax = 1024;
    std::array<QRect, kChangedRectsMax> m_changedRects;
    int m_changedCount = 0;
    QRect m_changedBounds;
};
