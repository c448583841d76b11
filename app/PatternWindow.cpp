#include "app/PatternWindow.h"

#include "app/ControlPanel.h"
#include "app/ProgramIcon.h"
#include "platform/WindowSystem.h"
#include "sound/WaveCmp.h"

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

QImage BlackPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// Keyboard codes of the digit row (1..9, then 0) as X11 and Wayland report them alike: the
// digits' place on the keyboard, whatever the layout or Shift makes of the key.
constexpr quint32 kDigitRowFirstCode = 10;
constexpr quint32 kDigitRowLastCode = 19;

} // namespace

// The engine's constructor sets the start values of the pattern (sensitivity, empty trail,
// colour walk); the picture is made first, as the engine draws on it from the start.
PatternWindow::PatternWindow(ControlPanel& panel_, QSize screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Picture(BlackPicture(screen)),
      PictureRect(0, 0, screen.width(), screen.height()), Engine(panel_, Picture), panel(panel_) {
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
}

PatternWindow::~PatternWindow() = default;

void PatternWindow::setBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, Value == bsNone);
    if (visible) show(); // changing the flags hides a shown window
}

void PatternWindow::setWindowState(TWindowState Value) {
    FWindowState = Value;
}

void PatternWindow::showModal() {
    setWindowModality(Qt::ApplicationModal);
    // The pattern goes on the screen that shows the panel (a user who moved the panel to a
    // projector gets the pattern there).
    QScreen* shownOn = panel.screen() ? panel.screen() : QGuiApplication::primaryScreen();
    if (shownOn && screen() != shownOn && !isVisible()) setScreen(shownOn);
    const QRect whole = shownOn ? shownOn->geometry() : PictureRect;
    const QRect restored = kRestoredBounds.translated(whole.topLeft());
    // A borderless maximised window would leave the desktop's panels in view: without a border
    // the window takes the whole screen. Its bounds are the screen's too, for a display that
    // has no window manager to carry out the full-screen state.
    if (FWindowState == wsMaximized && FBorderStyle == bsNone) {
        setGeometry(whole);
        showFullScreen();
    } else {
        if (geometry() == whole || !whole.intersects(geometry())) setGeometry(restored);
        if (FWindowState == wsMaximized)
            showMaximized();
        else
            showNormal();
    }
    keepAbove();
    RunModal();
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

void PatternWindow::RunModal() {
    BringForward(this);
    QEventLoop loop;
    FModalLoop = &loop;
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
}

void PatternWindow::onShow() {
    setCursor(Qt::BlankCursor);
    Engine.FormShow();
}

void PatternWindow::paintPicture(const QRect& rect) {
    QPainter painter(this);
    const QRect inside = rect & PictureRect;
    if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), Picture, inside);
    // A window larger than the screen shows black beyond the picture.
    if (inside != rect) {
        const QRegion beyond = QRegion(rect) - PictureRect;
        for (const QRect& r : beyond) painter.fillRect(r, Qt::black);
    }
}

void PatternWindow::onClose() {
    Engine.Running = false;
    panel.CaptureStopped = true;
    TWaveChannel& channel = *panel.waveChannel;
    // A device that never opened has nothing to stop: its failure was reported at the open.
    if (channel.WaveIn() != 0) {
        channel.ResetIn();
        channel.StopIn();
        channel.CloseIn();
    }
    panel.Backlog() = 0;
}

void PatternWindow::showChanges() {
    if (!isVisible()) return;
    // The engine's bounds of what it erased and drew: never larger than the whole picture, so
    // copying them is never dearer than copying the whole.
    const QRect changed = Engine.TakeChangedRect() & rect();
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

void PatternWindow::onKeyDown(int Key, Qt::KeyboardModifiers) {
    TConfigRecord& config = panel.CurrentConfig;
    switch (Key) {
    case Qt::Key_Escape:
        Engine.Running = false;
        close();
        return;
    case Qt::Key_Space:
        if (panel.AlternationOn()) panel.AlternationTicks() = config.PatternTime * 30;
        return;
    case Qt::Key_Up:
        if (panel.sensitivitySlider->Position() < panel.sensitivitySlider->Max())
            panel.sensitivitySlider->SetPosition(panel.sensitivitySlider->Position() + 1);
        return;
    case Qt::Key_Down:
        if (panel.sensitivitySlider->Position() > panel.sensitivitySlider->Min())
            panel.sensitivitySlider->SetPosition(panel.sensitivitySlider->Position() - 1);
        return;
    case Qt::Key_Right:
        if (panel.levelSlider->Position() < panel.levelSlider->Max())
            panel.levelSlider->SetPosition(panel.levelSlider->Position() + panel.LevelStep);
        return;
    case Qt::Key_Left:
        if (panel.levelSlider->Position() > panel.levelSlider->Min() + panel.LevelStep)
            panel.levelSlider->SetPosition(panel.levelSlider->Position() - panel.LevelStep);
        return;
    default:
        break;
    }
    if (Key >= Qt::Key_1 && Key <= Qt::Key_6) {
        const TFigureKind kind = Key - Qt::Key_1;
        panel.CurrentFigureButton->SetDown(false);
        panel.CurrentFigureButton = panel.FigureButtons[kind];
        panel.CurrentFigureButton->SetDown(true);
        Engine.SelectFigure(kind);
        panel.updateFigureControls();
        config.FigureKind = kind;
    } else if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) {
        const int32_t order = Key - Qt::Key_F1 + 1;
        panel.CurrentSymmetryButton->SetDown(false);
        panel.CurrentSymmetryButton = panel.SymmetryButtons[order];
        panel.CurrentSymmetryButton->SetDown(true);
        Engine.SetSymmetry(order);
        config.Symmetry = order;
        Engine.ClearTrail();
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
    if (FModalLoop) FModalLoop->quit();
}

void PatternWindow::keyPressEvent(QKeyEvent* e) {
    onKeyDown(mainKeyboardKey(*e), e->modifiers());
    // A key may have changed the picture (a cleared trail) between frames.
    showChanges();
}
