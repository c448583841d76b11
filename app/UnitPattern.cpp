#include "app/UnitPattern.h"

#include "app/ProgramIcon.h"

#include <QPainter>
#include <QShowEvent>

namespace {

QImage BlackPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

} // namespace

// The engine's constructor sets the start values of the pattern (sensitivity, empty trail,
// colour walk); the picture is made first, as the engine draws on it from the start.
TFormPattern::TFormPattern(TPatternHost& host, QSize screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Picture(BlackPicture(screen)),
      PictureRect(0, 0, screen.width(), screen.height()), Engine(host, Picture) {
    setObjectName(QStringLiteral("FormPattern"));
    setWindowTitle(QStringLiteral("Lumitone   (Для прекращения нажмите клавишу Esc)"));
    setWindowIcon(ProgramIcon());
    setGeometry(kRestoredBounds);
    // The picture covers the whole window: nothing is erased before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowState(Qt::WindowMaximized);
}

void TFormPattern::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, Value == bsNone);
    if (visible) show(); // changing the flags hides a shown window
}

void TFormPattern::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    setWindowState(Value == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TFormPattern::FormShow() {
    setCursor(Qt::BlankCursor);
    Engine.FormShow();
}

void TFormPattern::FormPaint() {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Picture, PictureRect);
}

void TFormPattern::paintEvent(QPaintEvent*) {
    FormPaint();
}

void TFormPattern::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) FormShow();
}
