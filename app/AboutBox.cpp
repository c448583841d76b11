#include "app/AboutBox.h"

#include "ui_AboutBox.h"

#include "platform/WindowSystem.h"

#include <QFont>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

// On Wayland a program cannot place its own top-level windows: the box is a pop-up of the
// panel there, which the compositor places where the program asks, relative to the panel.
Qt::WindowFlags AboutFlags() {
    return (OnWayland() ? Qt::Popup : Qt::Dialog) | Qt::FramelessWindowHint;
}

} // namespace

AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner, AboutFlags()), ui(std::make_unique<Ui::AboutBox>()) {
    ui->setupUi(this);
    // A name for the window lists; the box shows no caption.
    setWindowTitle(tr("О программе"));
    picture = ui->picture;
    versionLabel = ui->versionLabel;
    okButton = ui->okButton;

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);
    QPalette blue = palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    setPalette(blue);
    // The box paints its ellipse itself, smooth at the screen's own pixel density; around it
    // the window is clear, so its corners show what lies beneath wherever windows can be
    // translucent. The picture is painted inside the ellipse rather than by its label, whose
    // rectangle would cover the corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    picture->setVisible(false);

    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(12);
    bold.setBold(true);
    versionLabel->setFont(bold);
    QPalette black = versionLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    versionLabel->setPalette(black);
    versionLabel->setAttribute(Qt::WA_TranslucentBackground);
    versionLabel->adjustSize();

    connect(okButton, &TLayer::mouseUp, this, &AboutBox::onOkReleased);
    makeRegion();
}

AboutBox::~AboutBox() = default;

// The region is the window's shape where the window system clips windows (X11 without a
// compositor), and the only part that takes the mouse everywhere.
void AboutBox::makeRegion() {
    m_region = QRegion(0, 0, width(), height(), QRegion::Ellipse);
    setMask(m_region);
}

void AboutBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half pixel beyond the region, so that every pixel the region lets through is covered.
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(ellipse);
    // The picture inside the ellipse, its edge blended as smoothly as the fill's.
    const qreal dpr = devicePixelRatioF();
    QImage art(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(ellipse);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(picture->geometry().topLeft(), picture->pixmap());
    }
    painter.drawImage(QPoint(0, 0), art);
}

void AboutBox::onOkReleased() {
    CatchAtQtBoundary([this] { accept(); });
}

int AboutBox::showModal() {
    if (QWidget* owner = parentWidget()) {
        // Over the middle of the owner's contents, its caption left out.
        const QRect o = owner->window()->geometry();
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}
