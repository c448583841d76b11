#include "app/UnitAbout.h"

#include "app/ModalResult.h"

#include <QLabel>
#include <QPushButton>

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(351, 263);
    auto* version = new QLabel(QStringLiteral("Версия 1.2"), this);
    version->move(144, 132);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(127, 205, 110, 41);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

int TFormAbout::ShowModal() {
    exec();
    return mrOk;
}
