#include "app/AboutBox.h"

#include "ui_AboutBox.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::AboutBox>()) {
    ui->setupUi(this);
    picture = ui->picture;
    versionLabel = ui->versionLabel;
    okButton = ui->okButton;

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);
    QPalette blue = palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    setPalette(blue);
    setAutoFillBackground(true);

    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(12);
    bold.setBold(true);
    versionLabel->setFont(bold);
    QPalette black = versionLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    versionLabel->setPalette(black);
    versionLabel->setAttribute(Qt::WA_TranslucentBackground);
    versionLabel->adjustSize();

    okButton->OnMouseUp = [this](QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift,
                                 int X, int Y) { onOkReleased(Sender, Button, Shift, X, Y); };
    makeRegion();
}

AboutBox::~AboutBox() = default;

void AboutBox::makeRegion() {
    m_region = QRegion(0, 0, width(), height(), QRegion::Ellipse);
    setMask(m_region);
}

void AboutBox::onOkReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    accept();
}

int AboutBox::showModal() {
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->frameGeometry();
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}
