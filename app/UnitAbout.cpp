/*
 * Builds the about box as a frameless blue ellipse and shows it modally, centred over its owner's
 * window, until its button accepts it.
 */
#include "app/UnitAbout.h"

#include "ui_UnitAbout.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

TFormAbout::TFormAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TFormAbout>()) {
    ui->setupUi(this);
    Image1 = ui->Image1;
    Label1 = ui->Label1;
    ButtonLayer1 = ui->ButtonLayer1;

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
    Label1->setFont(bold);
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    // Fits the label to the bold font set above, so it must follow setFont.
    Label1->adjustSize();

    ButtonLayer1->OnMouseUp = [this](QObject* Sender, TMouseButton Button,
                                     Qt::KeyboardModifiers Shift, int X,
                                     int Y) { ButtonLayer1MouseUp(Sender, Button, Shift, X, Y); };
    FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TFormAbout::~TFormAbout() = default;

void TFormAbout::FormCreate() {
    // The ellipse is cut from the current size, so this runs after setupUi; a later resize would
    // not update the mask.
    FRegion = QRegion(0, 0, width(), height(), QRegion::Ellipse);
    setMask(FRegion);
}

void TFormAbout::ButtonLayer1MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    accept();
}

int TFormAbout::ShowModal() {
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->frameGeometry();
        // Recomputed at each showing, as the owner may have moved. A 300 by 200 box over a centre
        // at (500, 400) goes to (350, 300).
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}
