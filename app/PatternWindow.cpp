#include "app/PatternWindow.h"

#include "app/PatternSession.h"
#include "app/ProgramIcon.h"
#include "platform/WindowSystem.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

// Keyboard codes of the digit row (1..9, then 0) as X11 and Wayland report them alike: the
// digits' place on the keyboard, whatever the layout or Shift makes of the key.
constexpr quint32 kDigitRowFirstCode = 10;
constexpr quint32 kDigitRowLastCode = 19;

} // namespace

PatternWindow::PatternWindow(PatternSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_session(session) {
    setObjectName(QStringLiteral("patternWindow"));
    setWindowTitle(tr("Lumitone   (Для прекращения нажмите клавишу Esc)"));
    setWindowIcon(ProgramIcon());
    setGeometry(kRestoredBounds);
    // The picture covers the whole window: nothing is erased before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Closing the pattern ends a session, never the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setFocusPolicy(Qt::StrongFocus);
    followFullScreen();
    connect(&m_session, &PatternSession::started, this, &PatternWindow::showModal);
    connect(&m_session, &PatternSession::frameDrawn, this, &PatternWindow::showChanges);
    connect(&m_session, &PatternSession::settingChanged, this, [this](PatternSession::Setting s) {
        if (s == PatternSession::FullScreen) followFullScreen();
    });
}

PatternWindow::~PatternWindow() = default;

const QImage& PatternWindow::picture() const {
    return m_session.Picture;
}

void PatternWindow::setBorderStyle(TBorderStyle value) {
    if (value == m_borderStyle) return;
    m_borderStyle = value;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, value == bsNone);
    if (visible) show(); // changing the flags hides a shown window
}

void PatternWindow::setWindowState(TWindowState value) {
    m_windowState = value;
}

void PatternWindow::followFullScreen() {
    if (m_session.value(PatternSession::FullScreen)) {
        setBorderStyle(bsNone);
        setWindowState(wsMaximized);
    } else {
        setBorderStyle(bsSizeable);
    }
}

void PatternWindow::showModal() {
    setWindowModality(Qt::ApplicationModal);
    // The pattern goes on the screen that shows the screen source (the panel: a user who
    // moved it to a projector gets the pattern there).
    QScreen* shownOn = m_screenSource && m_screenSource->screen()
                           ? m_screenSource->screen()
                           : QGuiApplication::primaryScreen();
    if (shownOn && screen() != shownOn && !isVisible()) setScreen(shownOn);
    const QRect whole = shownOn ? shownOn->geometry() : picture().rect();
    const QRect restored = kRestoredBounds.translated(whole.topLeft());
    // A borderless maximised window would leave the desktop's panels in view: without a border
    // the window takes the whole screen. Its bounds are the screen's too, for a display that
    // has no window manager to carry out the full-screen state.
    if (m_windowState == wsMaximized && m_borderStyle == bsNone) {
        setGeometry(whole);
        showFullScreen();
    } else {
        if (geometry() == whole || !whole.intersects(geometry())) setGeometry(restored);
        if (m_windowState == wsMaximized)
            showMaximized();
        else
            showNormal();
    }
    keepAbove();
    runModal();
}

// Some window managers (xfwm4) keep windows that are "always on top" above a full-screen one
// unless it is on top as well, and drop the request made before the window was shown: it is
// made again once the window is up. Where the window system keeps no such state (Wayland), a
// full-screen window is above all others anyway.
void PatternWindow::keepAbove() {
    QWindow* window = windowHandle();
    if (!window || OnWayland() || !(windowFlags() & Qt::WindowStaysOnTopHint)) return;
    window->setFlag(Qt::WindowStaysOnTopHint, false);
    window->setFlag(Qt::WindowStaysOnTopHint, true);
}

void PatternWindow::runModal() {
    BringForward(this);
    QEventLoop loop;
    m_modalLoop = &loop;
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void PatternWindow::onShow() {
    setCursor(Qt::BlankCursor);
}

void PatternWindow::paintPicture(const QRect& rect) {
    QPainter painter(this);
    const QRect whole = picture().rect();
    const QRect inside = rect & whole;
    if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), picture(), inside);
    // A window larger than the screen shows black beyond the picture.
    if (inside != rect) {
        const QRegion beyond = QRegion(rect) - whole;
        for (const QRect& r : beyond) painter.fillRect(r, Qt::black);
    }
}

void PatternWindow::onClose() {
    m_session.endSession();
}

void PatternWindow::showChanges() {
    if (!isVisible()) return;
    // The engine's bounds of what it erased and drew: never larger than the whole picture, so
    // copying them is never dearer than copying the whole.
    const QRect changed = m_session.Engine.TakeChangedRect() & rect();
    if (!changed.isEmpty()) repaint(changed);
}

int PatternWindow::mainKeyboardKey(const QKeyEvent& e) {
    const int key = e.key();
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (e.modifiers() & Qt::KeypadModifier) return digit ? 0 : key;
    if (digit) return key;
    const quint32 code = e.nativeScanCode();
    if (code >= kDigitRowFirstCode && code <= kDigitRowLastCode)
        return code == kDigitRowLastCode ? Qt::Key_0
                                         : Qt::Key_1 + static_cast<int>(code - kDigitRowFirstCode);
    return key;
}

void PatternWindow::onKeyDown(int key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_Escape:
        m_session.Engine.Running = false;
        close();
        return;
    case Qt::Key_Space:
        m_session.nextPatternNow();
        return;
    case Qt::Key_Up:
        m_session.stepSensitivity(+1);
        return;
    case Qt::Key_Down:
        m_session.stepSensitivity(-1);
        return;
    case Qt::Key_Right:
        m_session.stepLevel(+1);
        return;
    case Qt::Key_Left:
        m_session.stepLevel(-1);
        return;
    default:
        break;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_6) {
        m_session.selectFigure(key - Qt::Key_1);
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        m_session.selectSymmetry(key - Qt::Key_F1 + 1);
        m_session.clearTrail();
    }
}

void PatternWindow::paintEvent(QPaintEvent* e) {
    paintPicture(e->rect());
}

void PatternWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) onShow();
}

void PatternWindow::closeEvent(QCloseEvent* e) {
    // Only a shown window has a session to end.
    if (isVisible()) onClose();
    e->accept();
    if (m_modalLoop) m_modalLoop->quit();
}

void PatternWindow::keyPressEvent(QKeyEvent* e) {
    onKeyDown(mainKeyboardKey(*e), e->modifiers());
    // A key may have changed the picture (a cleared trail) between frames.
    showChanges();
}
