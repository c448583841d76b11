#include "app/UnitCnfName.h"

#include "app/ModalResult.h"
#include "platform/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>

TFormCnfName::TFormCnfName(QWidget* parent) : QDialog(parent), Edit1(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Имя конфигурации"));
    setFixedSize(334, 37);
    Edit1->setGeometry(12, 8, 137, 21);
    Edit1->setMaxLength(20);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(160, 5, 61, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setGeometry(236, 5, 85, 25);
    connect(ok, &QPushButton::clicked, this, &TFormCnfName::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TFormCnfName::ShowModal() {
    Edit1->setFocus();
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TFormCnfName::BitBtn1Click() {
    if (Edit1->text().isEmpty()) {
        ShowMessage(
            QStringLiteral("Отсутствует название конфигурации.\rВведите название конфигурации"));
        return;
    }
    accept();
}
