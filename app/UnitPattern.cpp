#include "app/UnitPattern.h"

#include "app/ProgramIcon.h"
#include "app/Unit1.h"
#include "sound/WaveCapture.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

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
TFormPattern::TFormPattern(TForm1& Form1_, QSize screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Picture(BlackPicture(screen)),
      PictureRect(0, 0, screen.width(), screen.height()), Engine(Form1_, Picture), Form1(Form1_) {
    setObjectName(QStringLiteral("FormPattern"));
    setWindowTitle(QStringLiteral("Lumitone   (Для прекращения нажмите клавишу Esc)"));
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

TFormPattern::~TFormPattern() = default;

void TFormPattern::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, Value == bsNone);
    if (visible) show(); // changing the flags hides a shown window
}

void TFormPattern::SetWindowState(TWindowState Value) {
    FWindowState = Value;
}

void TFormPattern::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect whole = shownOn ? shownOn->geometry() : PictureRect;
    // A borderless maximised window would leave the desktop's panels in view: without a border
    // the window takes the whole screen. Its bounds are the screen's too, for a display that
    // has no window manager to carry out the full-screen state.
    if (FWindowState == wsMaximized && FBorderStyle == bsNone) {
        setGeometry(whole);
        showFullScreen();
    } else {
        if (geometry() == whole) setGeometry(kRestoredBounds);
        if (FWindowState == wsMaximized)
            showMaximized();
        else
            showNormal();
    }
    RunModal();
}

void TFormPattern::RunModal() {
    raise();
    activateWindow();
    QEventLoop loop;
    FModalLoop = &loop;
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
}

void TFormPattern::FormShow() {
    setCursor(Qt::BlankCursor);
    Engine.FormShow();
}

void TFormPattern::FormPaint(const QRect& rect) {
    QPainter painter(this);
    const QRect inside = rect & PictureRect;
    if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), Picture, inside);
    // A window larger than the screen shows black beyond the picture.
    if (inside != rect) {
        const QRegion beyond = QRegion(rect) - PictureRect;
        for (const QRect& r : beyond) painter.fillRect(r, Qt::black);
    }
}

void TFormPattern::FormClose() {
    Engine.Running = false;
    Form1.CaptureStopped = true;
    // A device that never opened has nothing to stop: its failure was reported at the open.
    Form1.Capture->stop();
    Form1.Backlog() = 0;
}

void TFormPattern::ShowChanges() {
    if (!isVisible()) return;
    // The engine's bounds of what it erased and drew: never larger than the whole picture, so
    // copying them is never dearer than copying the whole.
    const QRect changed = Engine.TakeChangedRect() & rect();
    if (!changed.isEmpty()) repaint(changed);
}

int TFormPattern::MainKeyboardKey(const QKeyEvent& e) {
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

void TFormPattern::FormKeyDown(int Key, Qt::KeyboardModifiers) {
    TConfigRecord& config = Form1.CurrentConfig;
    switch (Key) {
    case Qt::Key_Escape:
        Engine.Running = false;
        close();
        return;
    case Qt::Key_Space:
        if (Form1.AlternationOn()) Form1.AlternationTicks() = config.PatternTime * 30;
        return;
    case Qt::Key_Up:
        if (Form1.TrackBarM1->Position() < Form1.TrackBarM1->Max())
            Form1.TrackBarM1->SetPosition(Form1.TrackBarM1->Position() + 1);
        return;
    case Qt::Key_Down:
        if (Form1.TrackBarM1->Position() > Form1.TrackBarM1->Min())
            Form1.TrackBarM1->SetPosition(Form1.TrackBarM1->Position() - 1);
        return;
    case Qt::Key_Right:
        if (Form1.TrackBarM2->Position() < Form1.TrackBarM2->Max())
            Form1.TrackBarM2->SetPosition(Form1.TrackBarM2->Position() + Form1.LevelStep);
        return;
    case Qt::Key_Left:
        if (Form1.TrackBarM2->Position() > Form1.TrackBarM2->Min() + Form1.LevelStep)
            Form1.TrackBarM2->SetPosition(Form1.TrackBarM2->Position() - Form1.LevelStep);
        return;
    default:
        break;
    }
    if (Key >= Qt::Key_1 && Key <= Qt::Key_6) {
        const TFigureKind kind = Key - Qt::Key_1;
        Form1.CurrentFigureButton->SetDown(false);
        Form1.CurrentFigureButton = Form1.FigureButtons[kind];
        Form1.CurrentFigureButton->SetDown(true);
        Engine.SelectFigure(kind);
        Form1.UpdateFigureControls();
        config.FigureKind = kind;
    } else if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) {
        const int32_t order = Key - Qt::Key_F1 + 1;
        Form1.CurrentSymmetryButton->SetDown(false);
        Form1.CurrentSymmetryButton = Form1.SymmetryButtons[order];
        Form1.CurrentSymmetryButton->SetDown(true);
        Engine.SetSymmetry(order);
        config.Symmetry = order;
        Engine.ClearTrail();
    }
}

void TFormPattern::paintEvent(QPaintEvent* e) {
    FormPaint(e->rect());
}

void TFormPattern::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFormPattern::closeEvent(QCloseEvent* e) {
    // Only a shown window has a session to end.
    if (isVisible()) FormClose();
    e->accept();
    if (FModalLoop) FModalLoop->quit();
}

void TFormPattern::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(MainKeyboardKey(*e), e->modifiers());
    // A key may have changed the picture (a cleared trail) between frames.
    ShowChanges();
}
